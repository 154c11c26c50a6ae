/*
 * Runs the command-line renderer on WAV files made in a temporary folder, or on the demo, and
 * judges it by its exit code, its messages and the files it leaves. The first tests read the
 * rendered audio back and compare it with the input, window by window or sample by sample. The
 * failure table then pairs one fault per run with the demand that no output remains. The
 * command-line suite works differently: it takes a snapshot of the folder before and after each
 * run, started inside that folder, and the difference must be exactly the files the case names.
 */
#include "AudioFiles.h"
#include "CaseNames.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace
{

// Each channel gets its own seed (7, 8, 9 and so on), so the channels differ and a swapped or
// doubled channel shows up in a comparison per channel.
testaudio::Audio noiseClip (int channels, double sampleRate, int length)
{
    testaudio::Audio audio;
    audio.sampleRate = sampleRate;
    for (int c = 0; c < channels; ++c)
        audio.channels.push_back (testsignals::whiteNoise (length, 0.3f, (std::uint32_t) c + 7));
    return audio;
}

// The output guard turns non-finite samples into silence, so "finite" alone proves
// nothing: every 50 ms stretch where the demo plays must stay audible in the output.
TEST (Renderer, RendersTheDemoAudiblyThroughoutAtTheSameLength)
{
    testaudio::TempFolder temp;
    const auto out = temp.file ("demo-out.wav");
    ASSERT_EQ (testaudio::runRenderer ({ KAVO_DEMO_FILE, out.getFullPathName().toStdString() }), 0);

    const auto input = testaudio::readFile (juce::File (KAVO_DEMO_FILE));
    const auto output = testaudio::readFile (out);
    // Channel count and length have to match before the loops below, which index the output with
    // the input's bounds.
    ASSERT_EQ (output.channels.size(), input.channels.size());
    ASSERT_EQ (output.length(), input.length());
    EXPECT_EQ (output.sampleRate, input.sampleRate);

    // 50 ms is 2400 samples at 48 kHz. The loop takes whole windows only, so a shorter rest at the
    // end of the file is not measured.
    const int window = (int) (0.05 * input.sampleRate);
    int playingWindows = 0;
    for (size_t c = 0; c < input.channels.size(); ++c)
        for (int start = 0; start + window <= (int) input.length(); start += window)
        {
            // Both are sums of squares over the window, not means, which is why the quiet limit
            // below is multiplied by the window length: a mean square of 1e-6 is -60 dB.
            double in = 0.0, outEnergy = 0.0;
            for (int i = start; i < start + window; ++i)
            {
                in += (double) input.channels[c][(size_t) i] * input.channels[c][(size_t) i];
                outEnergy += (double) output.channels[c][(size_t) i] * output.channels[c][(size_t) i];
            }
            if (in < 1e-6 * window)
                continue; // the demo is quiet here (below -60 dBFS)
            ++playingWindows;
            // A factor of 1e-3 in energy is 30 dB, so the processing may change the level freely
            // as long as no playing window falls 30 dB or more below its input.
            ASSERT_GT (outEnergy, 1e-3 * in) << "channel " << c << ", silenced from sample " << start;
        }
    // Without this count the test would pass on a demo whose windows were all skipped as quiet.
    // Windows are counted per channel, so in a stereo file 50 ms of playing adds two.
    EXPECT_GT (playingWindows, 100);
}

// Bypassed, the plug-in outputs its input delayed by the reported latency; the
// renderer compensates that latency, so the file comes back sample for sample.
TEST (Renderer, CompensatesTheLatencyOfEitherMode)
{
    testaudio::TempFolder temp;
    // Mono and stereo, both latency modes and two block sizes are crossed, eight runs in all,
    // since the delay to be removed may depend on the mode but the result must not depend on any
    // of them.
    for (const bool mono : { true, false })
        for (const char* lowLatency : { "0", "1" })
            for (const char* block : { "512", "100" })
            {
                SCOPED_TRACE (std::string ("mono ") + (mono ? "yes" : "no") + ", lowLatency " + lowLatency + ", block "
                              + block);
                const auto in = temp.file ("in.wav");
                const auto out = temp.file ("out.wav");
                out.deleteFile(); // from the case before: the renderer never replaces a file without --force
                // 30000 samples are 58 blocks of 512 and a rest of 304, so that size also tests a
                // last block that is not full; with 100 the blocks come out even.
                const auto clip = noiseClip (mono ? 1 : 2, 44100.0, 30000);
                testaudio::writeWav (in, clip);
                ASSERT_EQ (testaudio::runRenderer (
                               { in.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--set",
                                 std::string ("lowLatency=") + lowLatency, "--set", "bypass=1", "--block", block }),
                           0);
                const auto rendered = testaudio::readFile (out);
                ASSERT_EQ (rendered.channels.size(), clip.channels.size());
                // An equal length means that the delay was neither left as extra samples nor taken
                // off the end.
                ASSERT_EQ (rendered.length(), clip.length());
                EXPECT_EQ (rendered.sampleRate, 44100.0);
                // Every 97th sample is enough: in white noise a shift by even one sample puts
                // nearly all of them outside the tolerance. 97 shares no factor with 512 or 100,
                // so the checks fall on changing positions within the blocks.
                for (size_t c = 0; c < clip.channels.size(); ++c)
                    for (size_t i = 0; i < clip.length(); i += 97)
                        ASSERT_NEAR (rendered.channels[c][i], clip.channels[c][i], 1e-6f)
                            << "channel " << c << " sample " << i;
            }
}

// One faulty run. The defaults describe a good input and a writable output, so a row names just
// the one thing that is wrong with it.
struct BadRun
{
    const char* what;
    // Appended after the input and output names.
    std::vector<std::string> extraArgs;
    enum Input
    {
        validInput,
        missingInput,
        textInput,
        threeChannelInput
    } input = validInput;
    // Puts the output in a folder that is never created, so that opening it has to fail.
    bool outputInMissingFolder = false;
};

TEST (Renderer, BadInputFailsWithOneErrorLineAndNoOutput)
{
    const BadRun cases[] = {
        { "missing input", {}, BadRun::missingInput },
        { "not an audio file", {}, BadRun::textInput },
        { "three channels", {}, BadRun::threeChannelInput },
        { "unknown parameter", { "--set", "loudness=1" } },
        { "value above range", { "--set", "lift=150 %" } },
        { "value below range", { "--set", "ceiling=-13" } },
        { "not a number", { "--set", "gain=loud" } },
        { "family index outside the table", { "--set", "family=8" } },
        { "bool that is not 0 or 1", { "--set", "bypass=2" } },
        { "malformed assignment", { "--set", "lift" } },
        { "unknown option", { "--fast" } },
        { "bad block size", { "--block", "0" } },
        { "unwritable output", {}, BadRun::validInput, true },
    };

    // Each case gets a new temporary folder, so the checks for leftovers see the files of this run
    // alone.
    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.what);
        testaudio::TempFolder temp;
        auto in = temp.file ("in.wav");
        // missingInput has no branch here: the name is still passed to the renderer, but no file
        // is written under it.
        if (bad.input == BadRun::validInput)
            testaudio::writeWav (in, noiseClip (2, 48000.0, 4800));
        else if (bad.input == BadRun::textInput)
            in.replaceWithText ("this is not audio");
        else if (bad.input == BadRun::threeChannelInput)
            testaudio::writeWav (in, noiseClip (3, 48000.0, 4800));

        const auto out =
            bad.outputInMissingFolder ? temp.file ("missing").getChildFile ("out.wav") : temp.file ("out.wav");
        std::vector<std::string> args { in.getFullPathName().toStdString(), out.getFullPathName().toStdString() };
        args.insert (args.end(), bad.extraArgs.begin(), bad.extraArgs.end());

        std::string errorText;
        // Any exit code but 0 is accepted, as the table mixes refused options with files that fail
        // during the work; the command-line suite below checks the exact codes.
        EXPECT_NE (testaudio::runRenderer (args, &errorText), 0);
        EXPECT_NE (errorText.find ("error:"), std::string::npos) << errorText;
        EXPECT_FALSE (out.exists());
        // The search covers the temporary folder itself, where the output would have been written
        // in every case but the one with the missing folder.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*.part"), 0) << "no partial file left";
    }
}

// A command line as a user types it, run in the folder that holds its files, so that every
// name is given as typed (relative, with spaces, or like an option's).
struct CommandLine
{
    // Also the name under which the case is printed.
    const char* what;
    std::vector<std::string> args; // after "--quiet"
    int exitCode;                  // 2 for a command line refused as such
    std::set<std::string> written; // the files added, relative to the folder
    const char* error = nullptr;   // the whole error stream, without its newline; nothing when null
    bool help = false;             // the help text on the standard output
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CommandLine. Without it a failing case would be shown as raw bytes.
void PrintTo (const CommandLine& c, std::ostream* os) { *os << c.what; }

class RendererCommandLine : public ::testing::TestWithParam<CommandLine>
{
};

// Takes a snapshot of every file below the folder, subfolders included: the relative path, such as
// "out/a-sedna.wav", maps to the file's whole content. Folders are not entries themselves, so an
// empty "out" leaves no trace.
std::map<std::string, std::string> filesIn (const juce::File& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        // Binary mode keeps the bytes unchanged, as the snapshots are compared for equality.
        std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
        files[f.getRelativePathFrom (folder).toStdString()] = std::string (std::istreambuf_iterator<char> (in), {});
    }
    return files;
}

TEST_P (RendererCommandLine, ReadsAndWritesTheFilesItNamesOrRefusesInOneLine)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    // Every case starts from the same four short mono inputs, whether it uses them or not. Two
    // have awkward names: one reads like an option, the other holds a space.
    for (const char* name : { "a.wav", "b.wav", "--fast.wav", "my take.wav" })
        testaudio::writeWav (temp.file (name), noiseClip (1, 48000.0, 4800));
    temp.file ("out").createDirectory();
    // Taken after the inputs and the "out" folder are made, so that only what the renderer adds
    // counts as new.
    const auto before = filesIn (temp.folder);

    // With --quiet a run that succeeds must leave the error stream empty, which lets the check
    // below compare the whole stream instead of searching in it.
    std::vector<std::string> command { KAVO_RENDER_TOOL, "--quiet" };
    command.insert (command.end(), c.args.begin(), c.args.end());
    std::string out, err;
    // The last argument is the working folder. The names in the case are relative, so they would
    // not be found from anywhere else.
    EXPECT_EQ (testaudio::runCommandApart (command, out, err, temp.folder), c.exitCode) << err;
    EXPECT_EQ (err, c.error != nullptr ? std::string (c.error) + "\n" : std::string());
    // rfind with position 0 can match at the very start only, so this asks whether the output
    // begins with the usage line. The comparison works both ways: a case without help must not
    // print it.
    EXPECT_EQ (out.rfind ("usage: sedna-render", 0) == 0, c.help) << out;

    const auto after = filesIn (temp.folder);
    std::set<std::string> added;
    // A name not in the first snapshot is an added file; one that was there must hold the same
    // bytes, so an input that is overwritten fails the test even when the exit code is right.
    for (const auto& [name, content] : after)
        if (const auto old = before.find (name); old == before.end())
            added.insert (name);
        else
            EXPECT_TRUE (content == old->second) << name << " changed";
    // Comparing whole sets catches a missing output as well as a stray one, such as a partial file
    // left after an error.
    EXPECT_EQ (added, c.written);
}

// Batch outputs are named from the input: "a.wav" with --out-dir out gives "out/a-sedna.wav", and
// --suffix -take2 makes it "out/a-take2.wav". In batch form a word right after --learn, --report,
// --delta or --resonances is read as that option's file name and refused, hence the "--" that ends
// the options in one case. Refusals exit with 2 and write nothing. The same input given twice
// exits with 1 instead, and the first output stays. Help wins even over an invalid value before
// it.
INSTANTIATE_TEST_SUITE_P (
    Typed, RendererCommandLine,
    ::testing::Values (
        CommandLine { "options before the input and output", { "--set", "lift=50", "a.wav", "o.wav" }, 0, { "o.wav" } },
        CommandLine { "a profile's name before the input", { "--learn", "V.sdnp", "a.wav" }, 0, { "V.sdnp" } },
        CommandLine { "a report's name between input and output",
                      { "a.wav", "--report", "r.png", "o.wav" },
                      0,
                      { "o.wav", "r.png" } },
        CommandLine { "batch side outputs after the folder",
                      { "a.wav", "b.wav", "--out-dir", "out", "--learn", "--delta" },
                      0,
                      { "out/a-sedna.wav", "out/a-sedna.sdnp", "out/a-sedna-delta.wav", "out/b-sedna.wav",
                        "out/b-sedna.sdnp", "out/b-sedna-delta.wav" } },
        CommandLine { "batch side outputs before the inputs, ended by --",
                      { "--out-dir", "out", "--learn", "--", "a.wav", "b.wav" },
                      0,
                      { "out/a-sedna.wav", "out/a-sedna.sdnp", "out/b-sedna.wav", "out/b-sedna.sdnp" } },
        CommandLine { "a profile's name in batch form",
                      { "a.wav", "b.wav", "--out-dir", "out", "--learn", "V.sdnp" },
                      2,
                      {},
                      "sedna-render: error: with --out-dir, --learn takes no file name: each input gets its own beside "
                      "its output (got 'V.sdnp')" },
        CommandLine {
            "a report's name in batch form",
            { "a.wav", "b.wav", "--report", "r.png", "--out-dir", "out" },
            2,
            {},
            "sedna-render: error: with --out-dir, --report takes no file name: each input gets its own beside "
            "its output (got 'r.png')" },
        CommandLine { "an existing recording after --delta in batch form",
                      { "a.wav", "--out-dir", "out", "--delta", "b.wav" },
                      2,
                      {},
                      "sedna-render: error: with --out-dir, --delta takes no file name: each input gets its own beside "
                      "its output (got 'b.wav')" },
        CommandLine { "the inputs right after --resonances in batch form",
                      { "--resonances", "a.wav", "b.wav", "--out-dir", "out" },
                      2,
                      {},
                      "sedna-render: error: with --out-dir, --resonances takes no file name: each input gets its own "
                      "beside its output (got 'a.wav')" },
        CommandLine { "a folder's name missing at the end",
                      { "a.wav", "b.wav", "--out-dir" },
                      2,
                      {},
                      "sedna-render: error: option --out-dir needs a value" },
        CommandLine { "an empty report name",
                      { "a.wav", "o.wav", "--report", "" },
                      2,
                      {},
                      "sedna-render: error: option --report got an empty value" },
        CommandLine { "an empty output name",
                      { "a.wav", "" },
                      2,
                      {},
                      "sedna-render: error: expected a file name, got an empty word" },
        CommandLine { "a suffix that begins with a minus",
                      { "a.wav", "--out-dir", "out", "--suffix", "-take2" },
                      0,
                      { "out/a-take2.wav" } },
        CommandLine { "an input named like an option, after --", { "--", "--fast.wav", "o.wav" }, 0, { "o.wav" } },
        CommandLine { "an input named like an option, before --",
                      { "--fast.wav", "o.wav" },
                      2,
                      {},
                      "sedna-render: error: unknown option --fast.wav (--help lists them; a file of that name goes "
                      "after --)" },
        CommandLine { "names with spaces",
                      { "my take.wav", "my out.wav", "--report", "my report.png" },
                      0,
                      { "my out.wav", "my report.png" } },
        CommandLine { "a name with a space in batch form",
                      { "my take.wav", "--out-dir", "out" },
                      0,
                      { "out/my take-sedna.wav" } },
        CommandLine { "a repeated folder, the last counts",
                      { "a.wav", "--out-dir", "none", "--out-dir", "out" },
                      0,
                      { "out/a-sedna.wav" } },
        CommandLine { "the same input twice in batch form",
                      { "a.wav", "a.wav", "--out-dir", "out" },
                      1,
                      { "out/a-sedna.wav" },
                      "sedna-render: error: cannot write out/a-sedna.wav: another input has the same name" },
        CommandLine {
            "help after a value it cannot take", { "a.wav", "o.wav", "--block", "0", "--help" }, 0, {}, nullptr, true },
        CommandLine { "help in batch form", { "a.wav", "--out-dir", "out", "-h" }, 0, {}, nullptr, true }),
    testnames::Printed());

} // namespace
