/*
 * Turns the command-line words into a RenderOptions, an error text or a request for help.
 * parseRenderOptions first splits the words by optionTable into options with their values and
 * plain file names, then hands each option to applyOption. The two steps are needed because
 * --learn, --report, --delta and --resonances must have a file name in one form and must not in
 * the other, and --out-dir, which decides the form, may stand anywhere. The first error found is
 * the one reported, and the result gets its options only when there is none.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <charconv>

namespace
{
// The whole text has to be a number: "12x" stops at the x and fails, as do an empty text, a
// leading '+' or space, and a number too large for int.
bool parseInt (const std::string& text, int& value)
{
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Every option the renderer knows and what follows it. The table alone decides which word
// is an option's value, so a command line splits into options, values and files the same
// way wherever each option stands and whatever the form.
enum class Takes
{
    nothing,
    value,
    fileInSingleForm // a file with one input, nothing in batch form (each input gets its own)
};

// A rule with neither target is handled by name: --set, --block and --jobs in applyOption, the
// help words in the parser. Any other option that takes a value needs `text`, because applyOption
// writes through it unchecked.
struct OptionRule
{
    const char* name;
    Takes takes;
    std::string RenderOptions::*text = nullptr; // where its value goes
    bool RenderOptions::*flag = nullptr;        // what it sets given without a value
};

using O = RenderOptions;
constexpr OptionRule optionTable[] = {
    { "--help", Takes::nothing },
    { "-h", Takes::nothing },
    { "--quiet", Takes::nothing, nullptr, &O::quiet },
    { "--force", Takes::nothing, nullptr, &O::force },
    { "--set", Takes::value },
    { "--block", Takes::value },
    { "--jobs", Takes::value },
    { "--bits", Takes::value, &O::bits },
    { "--state", Takes::value, &O::stateFile },
    { "--profile", Takes::value, &O::profileFile },
    { "--save-state", Takes::value, &O::saveStateFile },
    { "--out-dir", Takes::value, &O::outDir },
    { "--suffix", Takes::value, &O::suffix },
    { "--format", Takes::value, &O::format },
    { "--learn", Takes::fileInSingleForm, &O::learnFile, &O::learn },
    { "--report", Takes::fileInSingleForm, &O::reportFile, &O::report },
    { "--delta", Takes::fileInSingleForm, &O::deltaFile, &O::delta },
    { "--resonances", Takes::fileInSingleForm, &O::resonancesFile, &O::resonances },
};

// Names must match in full, so "--bits=24" is not found and gets reported as unknown. The pointer
// leads into the static table and stays valid, so GivenOption can keep it.
const OptionRule* findOption (const std::string& word)
{
    for (const auto& o : optionTable)
        if (word == o.name)
            return &o;
    return nullptr;
}

// "-" alone is a file name; "-x" an option, known or not.
bool isOptionWord (const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// A value may begin with one '-' (the default suffix does), but an option's name or a word
// that begins with "--" is never taken as one: "--report --quiet" lacks the report's name.
bool canBeValue (const std::string& word) { return word.rfind ("--", 0) != 0 && findOption (word) == nullptr; }

struct GivenOption
{
    const OptionRule* rule;
    // No value at all and an empty one differ: --report alone is fine in batch form, while an
    // empty word after it is refused.
    std::optional<std::string> value;
};

// Puts one option in place; returns the error, if any.
std::string applyOption (RenderOptions& options, const GivenOption& given, bool batch)
{
    const auto& rule = *given.rule;
    const std::string name = rule.name;
    if (given.value && given.value->empty() && name != "--suffix")
        return "option " + name + " got an empty value";
    if (name == "--set")
    {
        const auto& assignment = *given.value;
        // The first '=' splits, so the value may hold more of them. "lift=30 %" gives "lift" and
        // "30 %"; "lift", "=30" and "lift=" are refused. Whether the parameter exists is not
        // checked here.
        const auto eq = assignment.find ('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == assignment.size())
            return "--set expects ID=VALUE, got '" + assignment + "'";
        options.settings.emplace_back (assignment.substr (0, eq), assignment.substr (eq + 1));
        return {};
    }
    if (name == "--block" || name == "--jobs")
    {
        const bool block = name == "--block";
        int& value = block ? options.blockSize : options.jobs;
        const int limit = block ? 65536 : maxJobs;
        // The parser has made sure that a value is present. The number goes straight into the
        // options, even one out of range, but after an error these options are not handed out.
        if (! parseInt (*given.value, value) || value < 1 || value > limit)
            return name + " expects a number from 1 to " + std::to_string (limit) + ", got '" + *given.value + "'";
        return {};
    }
    // Without this check an input could vanish: in "--out-dir out --report a.wav b.wav" the word
    // a.wav is taken as the report's value and would not be rendered.
    if (rule.takes == Takes::fileInSingleForm && batch && given.value)
        return "with --out-dir, " + name + " takes no file name: each input gets its own beside its output (got '"
               + *given.value + "')";
    if (rule.takes == Takes::fileInSingleForm && ! batch && ! given.value)
        return "option " + name + " needs a value";
    // For a file option the checks above leave two cases: a name in single form, stored as text,
    // and none in batch form, which sets the flag.
    if (given.value)
        options.*(rule.text) = *given.value;
    else if (rule.flag != nullptr)
        options.*(rule.flag) = true;
    return {};
}

std::string checkBatchValues (const RenderOptions& o)
{
    if (o.format != "" && o.format != "wav" && o.format != "flac" && o.format != "aiff")
        return "--format expects wav, flac or aiff, got '" + o.format + "'";
    // The suffix becomes part of a file name, and a slash would turn it into a folder.
    if (o.suffix.find ('/') != std::string::npos)
        return "--suffix must not hold a '/'";
    if (! o.saveStateFile.empty())
        return "--save-state writes one file and takes one input, not --out-dir";
    if (o.inputs.empty())
        return "expected at least one INPUT with --out-dir";
    return {};
}
} // namespace

// Written by hand apart from optionTable, so a new option, limit or default has to be entered here
// as well.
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
           "  --help, -h           this text\n"
           "  --                   what follows is files only (for a file named like an option)\n"
           "  An option's value is the next word, which may begin with one '-' (--suffix -take2) but not\n"
           "  with '--'. Given twice, an option's last value counts; --set values add up.\n"
           "batch (INPUT... --out-dir DIR): each input becomes DIR/<name><suffix>.<ext>\n"
           "  --suffix TEXT        added to each name (default -sedna)\n"
           "  --format wav|flac|aiff  the outputs' format (default wav)\n"
           "  --jobs N             files rendered at once, 1 to 256 (default: one per core)\n"
           "  --learn, --report, --delta and --resonances then take no value (a name after one is\n"
           "  refused) and write <name><suffix>.sdnp, .png, -delta.<ext> and -resonances.json beside\n"
           "  each output.\n";
}

ParseResult parseRenderOptions (const std::vector<std::string>& args)
{
    ParseResult result;
    std::vector<GivenOption> given;
    std::vector<std::string> positional;
    std::string error; // the first one; --help anywhere still wins over it
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& word = args[i];
        if (optionsEnded || ! isOptionWord (word))
        {
            positional.push_back (word);
            continue;
        }
        // Only the first "--" is dropped; after it every word is a file, a second "--" included.
        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }
        const auto* rule = findOption (word);
        if (rule == nullptr)
        {
            if (error.empty())
                error = "unknown option " + word + " (--help lists them; a file of that name goes after --)";
            continue;
        }
        result.helpRequested = result.helpRequested || word == "--help" || word == "-h";
        const bool valueFollows = rule->takes != Takes::nothing && i + 1 < args.size() && canBeValue (args[i + 1]);
        // Only options that need a value in both forms can be refused here. A file option without
        // one is kept and judged by applyOption once the form is known.
        if (rule->takes == Takes::value && ! valueFollows)
        {
            if (error.empty())
                error = "option " + word + " needs a value";
            continue;
        }
        // Advancing i consumes the value, so the loop does not also take it as a file name or an
        // option.
        given.push_back ({ rule, valueFollows ? std::optional<std::string> (args[++i]) : std::nullopt });
    }
    if (result.helpRequested)
        return result;
    result.error = error;

    // Decided over all options before any is applied, so "--learn --out-dir out" and "--out-dir
    // out --learn" mean the same.
    const bool batch = std::any_of (given.begin(), given.end(),
                                    [] (const GivenOption& g) { return g.rule->name == std::string ("--out-dir"); });
    RenderOptions options;
    std::string batchOnly; // the first option given that only batch form takes
    for (const auto& g : given)
    {
        // Options apply in the order given, so a later value replaces an earlier one. After an
        // error the rest are passed over.
        if (result.error.empty())
            result.error = applyOption (options, g, batch);
        const std::string name = g.rule->name;
        if (batchOnly.empty() && (name == "--suffix" || name == "--format" || name == "--jobs"))
            batchOnly = name;
    }
    if (result.error.empty() && std::find (positional.begin(), positional.end(), "") != positional.end())
        result.error = "expected a file name, got an empty word";
    if (result.error.empty() && options.bits != "" && options.bits != "16" && options.bits != "24"
        && options.bits != "32f")
        result.error = "--bits expects 16, 24 or 32f, got '" + options.bits + "'";
    if (! result.error.empty())
        return result;

    if (batch)
    {
        options.inputs = positional;
        result.error = checkBatchValues (options);
        if (result.error.empty())
            result.options = options;
        return result;
    }
    if (! batchOnly.empty())
    {
        result.error = batchOnly + " needs --out-dir";
        return result;
    }

    // With --learn the profile can be the only result, so one file name is enough. Two names are
    // still accepted, and then the audio is written as well. One name without --learn gets the
    // INPUT and OUTPUT message, three names get the one about --out-dir.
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
