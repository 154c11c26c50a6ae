#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The most files a batch renders at once (--jobs, and the default of one per core).
constexpr int maxJobs = 256;

// Command line of sedna-render. Paths are kept as the user typed them.
struct RenderOptions
{
    std::vector<std::string> inputs;
    std::string output; // the single-file form's OUTPUT (may be empty with --learn)
    std::string outDir; // batch form: --out-dir DIR
    std::string suffix = "-sedna";
    std::string format; // batch form: wav, flac or aiff (default wav)
    int jobs = 0;       // files at once; 0 means one per core
    std::string bits;   // "16", "24", "32f" or empty for the format's default
    bool force = false; // replace existing outputs
    int blockSize = 512;
    std::vector<std::pair<std::string, std::string>> settings; // --set id=value, in order
    std::string stateFile;                                     // --state FILE: session state to restore first
    std::string profileFile;                                   // --profile FILE.sdnp: profile to load first
    std::string saveStateFile;  // --save-state FILE: session state to write after rendering
    std::string learnFile;      // --learn OUT.sdnp: learn over the whole input and save the profile
    std::string reportFile;     // --report FILE.png
    std::string deltaFile;      // --delta FILE: what the resonance cut removed
    std::string resonancesFile; // --resonances FILE.json
    // In batch form --learn, --report, --delta and --resonances take no value: each
    // input gets its own file in the output folder, named after the input.
    bool learn = false, report = false, delta = false, resonances = false;
    bool quiet = false;

    bool batch() const { return ! outDir.empty(); }
};

struct ParseResult
{
    std::optional<RenderOptions> options;
    std::string error; // set when parsing failed
    bool helpRequested = false;
};

ParseResult parseRenderOptions (const std::vector<std::string>& args);
const char* renderUsage();
