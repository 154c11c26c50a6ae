#include "RenderOptions.h"

#include <algorithm>
#include <charconv>

namespace
{
bool parseInt (const std::string& text, int& value)
{
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Options that take a file in either form, and where it goes.
std::string* valueSlot (RenderOptions& o, const std::string& flag)
{
    if (flag == "--state")
        return &o.stateFile;
    if (flag == "--profile")
        return &o.profileFile;
    if (flag == "--save-state")
        return &o.saveStateFile;
    if (flag == "--out-dir")
        return &o.outDir;
    if (flag == "--suffix")
        return &o.suffix;
    if (flag == "--format")
        return &o.format;
    if (flag == "--bits")
        return &o.bits;
    return nullptr;
}

// Options that take a file in the single-file form and none in batch form.
struct PerInputOption
{
    const char* flag;
    std::string RenderOptions::*file;
    bool RenderOptions::*perInput;
};

constexpr PerInputOption perInputOptions[] = {
    { "--learn", &RenderOptions::learnFile, &RenderOptions::learn },
    { "--report", &RenderOptions::reportFile, &RenderOptions::report },
    { "--delta", &RenderOptions::deltaFile, &RenderOptions::delta },
    { "--resonances", &RenderOptions::resonancesFile, &RenderOptions::resonances },
};

const PerInputOption* perInputOption (const std::string& flag)
{
    for (const auto& o : perInputOptions)
        if (flag == o.flag)
            return &o;
    return nullptr;
}

std::string checkBatchValues (const RenderOptions& o)
{
    if (o.format != "" && o.format != "wav" && o.format != "flac" && o.format != "aiff")
        return "--format expects wav, flac or aiff, got '" + o.format + "'";
    if (o.suffix.find ('/') != std::string::npos)
        return "--suffix must not hold a '/'";
    if (! o.saveStateFile.empty())
        return "--save-state writes one file and takes one input, not --out-dir";
    if (o.inputs.empty())
        return "expected at least one INPUT before --out-dir";
    return {};
}
} // namespace

const char* renderUsage()
{
    return "usage: sedna-render INPUT OUTPUT [options]\n"
           "       sedna-render INPUT --learn OUT.sdnp [options]\n"
           "       sedna-render INPUT... --out-dir DIR [options]\n"
           "  Renders audio files (WAV, AIFF or FLAC; mono or stereo) through Kavo - Sedna into\n"
           "  time-aligned files of the same length. OUTPUT's extension (.wav, .flac, .aif, .aiff)\n"
           "  chooses its format. An existing file is never replaced without --force, the input never.\n"
           "options:\n"
           "  --set ID=VALUE       set a parameter (repeatable) as its value box takes it, with or\n"
           "                       without the unit: --set focusHi=5k, --set lift=\"30 %\", --set bypass=on;\n"
           "                       the list is below\n"
           "  --bits 16|24|32f     output sample format (default 32f for WAV and AIFF, 24 for FLAC)\n"
           "  --force              replace existing output files (never a write-protected one)\n"
           "  --block N            block size in samples (default 512)\n"
           "  --state FILE         restore a session state first; --set values apply on top of it\n"
           "  --profile FILE.sdnp  load an instrument profile before rendering (replaces the state's)\n"
           "  --save-state FILE    write the session state after rendering\n"
           "  --learn OUT.sdnp     learn a profile over the whole input and save it as a profile\n"
           "                       file named after OUT; OUTPUT may then be left out\n"
           "  --report FILE.png    a picture of what was done: spectra in and out, the cut over time\n"
           "  --delta FILE         what the resonance cut removed, time-aligned with the input\n"
           "  --resonances FILE.json  the strongest resonances cut, also listed on the terminal\n"
           "  --quiet              no progress or summary\n"
           "  --help               this text\n"
           "batch (INPUT... --out-dir DIR): each input becomes DIR/<name><suffix>.<ext>\n"
           "  --suffix TEXT        added to each name (default -sedna)\n"
           "  --format wav|flac|aiff  the outputs' format (default wav)\n"
           "  --jobs N             files rendered at once, 1 to 256 (default: one per core)\n"
           "  --learn, --report, --delta and --resonances then take no value and write\n"
           "  <name><suffix>.sdnp, .png, -delta.<ext> and -resonances.json beside each output.\n";
}

ParseResult parseRenderOptions (const std::vector<std::string>& args)
{
    ParseResult result;
    RenderOptions options;
    std::vector<std::string> positional;
    const bool batch = std::find (args.begin(), args.end(), "--out-dir") != args.end();

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        auto next = [&] (std::string& into) {
            if (i + 1 >= args.size())
            {
                result.error = "option " + arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };

        if (arg == "--help" || arg == "-h")
        {
            result.helpRequested = true;
            return result;
        }
        if (arg == "--quiet" || arg == "--force")
        {
            (arg == "--quiet" ? options.quiet : options.force) = true;
            continue;
        }
        if (arg == "--set")
        {
            std::string assignment;
            if (! next (assignment))
                return result;
            const auto eq = assignment.find ('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == assignment.size())
            {
                result.error = "--set expects ID=VALUE, got '" + assignment + "'";
                return result;
            }
            options.settings.emplace_back (assignment.substr (0, eq), assignment.substr (eq + 1));
            continue;
        }
        if (arg == "--block" || arg == "--jobs")
        {
            std::string text;
            if (! next (text))
                return result;
            const bool block = arg == "--block";
            int& value = block ? options.blockSize : options.jobs;
            const int limit = block ? 65536 : maxJobs;
            if (! parseInt (text, value) || value < 1 || value > limit)
            {
                result.error = arg + " expects a number from 1 to " + std::to_string (limit) + ", got '" + text + "'";
                return result;
            }
            continue;
        }
        if (auto* o = perInputOption (arg))
        {
            if (batch)
                options.*(o->perInput) = true;
            else if (! next (options.*(o->file)))
                return result;
            continue;
        }
        if (auto* slot = valueSlot (options, arg))
        {
            if (! next (*slot))
                return result;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-')
        {
            result.error = "unknown option " + arg;
            return result;
        }
        positional.push_back (arg);
    }

    if (options.bits != "" && options.bits != "16" && options.bits != "24" && options.bits != "32f")
    {
        result.error = "--bits expects 16, 24 or 32f, got '" + options.bits + "'";
        return result;
    }

    if (batch)
    {
        options.inputs = positional;
        result.error = checkBatchValues (options);
        if (result.error.empty())
            result.options = options;
        return result;
    }
    if (! options.format.empty() || options.jobs != 0)
    {
        result.error = std::string (options.format.empty() ? "--jobs" : "--format") + " needs --out-dir";
        return result;
    }

    const bool learnOnly = positional.size() == 1 && ! options.learnFile.empty();
    if (positional.size() != 2 && ! learnOnly)
    {
        result.error = positional.size() > 2 ? "several inputs need --out-dir DIR" : "expected INPUT and OUTPUT files";
        return result;
    }
    options.inputs = { positional[0] };
    if (! learnOnly)
        options.output = positional[1];
    result.options = options;
    return result;
}
