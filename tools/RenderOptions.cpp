#include "RenderOptions.h"

#include <charconv>

namespace
{
    bool parseInt (const std::string& text, int& value)
    {
        const auto* end = text.data() + text.size();
        const auto result = std::from_chars (text.data(), end, value);
        return result.ec == std::errc() && result.ptr == end;
    }

    // Options that take a value, and where it goes.
    std::string* valueSlot (RenderOptions& o, const std::string& flag)
    {
        if (flag == "--state") return &o.stateFile;
        if (flag == "--profile") return &o.profileFile;
        if (flag == "--save-state") return &o.saveStateFile;
        if (flag == "--learn") return &o.learnFile;
        return nullptr;
    }
} // namespace

const char* renderUsage()
{
    return "usage: sedna-render INPUT OUTPUT [options]\n"
           "  Renders an audio file (WAV, AIFF or FLAC; mono or stereo) through Kavo - Sedna\n"
           "  and writes a time-aligned 32-bit float WAV of the same length.\n"
           "options:\n"
           "  --set ID=VALUE       set a parameter to a plain value (repeatable), e.g. --set lift=0.8\n"
           "  --block N            block size in samples (default 512)\n"
           "  --state FILE         restore a session state first; --set values apply on top of it\n"
           "  --profile FILE.sdnp  load an instrument profile before rendering (replaces the state's)\n"
           "  --save-state FILE    write the session state after rendering\n"
           "  --learn OUT.sdnp     learn a profile over the whole input and save it as a profile\n"
           "                       file named after OUT\n"
           "  --quiet              no progress or summary\n"
           "  --help               this text\n";
}

ParseResult parseRenderOptions (const std::vector<std::string>& args)
{
    ParseResult result;
    RenderOptions options;
    std::vector<std::string> positional;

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
        if (arg == "--quiet")
        {
            options.quiet = true;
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
        if (arg == "--block")
        {
            std::string text;
            if (! next (text))
                return result;
            if (! parseInt (text, options.blockSize) || options.blockSize < 1 || options.blockSize > 65536)
            {
                result.error = "--block expects a block size from 1 to 65536, got '" + text + "'";
                return result;
            }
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

    if (positional.size() != 2)
    {
        result.error = "expected INPUT and OUTPUT files";
        return result;
    }
    options.input = positional[0];
    options.output = positional[1];
    result.options = options;
    return result;
}
