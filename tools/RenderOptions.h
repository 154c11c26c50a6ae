#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Command line of sedna-render.
struct RenderOptions
{
    std::string input;
    std::string output;
    int blockSize = 512;
    std::vector<std::pair<std::string, std::string>> settings; // --set id=value, in order
    std::string stateFile;      // --state FILE: session state to restore first
    std::string profileFile;    // --profile FILE.sdnp: profile to load first
    std::string saveStateFile;  // --save-state FILE: session state to write after rendering
    std::string learnFile;      // --learn OUT.sdnp: learn over the whole input and save the profile
    bool quiet = false;
};

struct ParseResult
{
    std::optional<RenderOptions> options;
    std::string error;      // set when parsing failed
    bool helpRequested = false;
};

ParseResult parseRenderOptions (const std::vector<std::string>& args);
const char* renderUsage();
