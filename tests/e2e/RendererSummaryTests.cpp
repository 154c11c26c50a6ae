// What the renderer tells the user: progress and warnings on the error stream, what was
// done (the summary, the resonance lists) on the standard output; the batch summary's figures.
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

bool holds (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

testaudio::Audio demo() { return testaudio::readFile (juce::File (KAVO_DEMO_FILE)); }

// A WAV of the demo's first half second whose header promises more than the file holds.
void writeTruncated (const juce::File& file)
{
    // Resizing each channel to the same 24000 samples gives half a second at 48 kHz.
    auto audio = demo();
    for (auto& channel : audio.channels)
        channel.resize (24000);
    testaudio::writeWav (file, audio);
    // The file is first written whole, so its header counts all 24000 samples per channel.
    // Dropping the last 4000 bytes afterwards leaves that count in place and only takes audio
    // away.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    file.replaceWithData (data.getData(), data.getSize() - 4000);
}

TEST (RendererStreams, ProgressAndWarningsGoToTheErrorStreamWhatWasDoneToTheStandardOutput)
{
    const struct
    {
        const char* what;
        bool batch;
    } cases[] = { { "one input", false }, { "a batch", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testaudio::TempFolder temp;
        const auto cut = temp.file ("cut.wav");
        writeTruncated (cut);
        std::vector<std::string> command { KAVO_RENDER_TOOL, path (cut) };
        // In batch form the demo is the second input and --resonances stands bare; with one input,
        // the output and the resonance file are both named.
        if (c.batch)
            command.insert (command.end(), { KAVO_DEMO_FILE, "--out-dir", path (temp.folder), "--resonances" });
        else
            command.insert (command.end(),
                            { path (temp.file ("out.wav")), "--resonances", path (temp.file ("r.json")) });

        std::string out, err;
        // A truncated input is a warning and not a failure, so the exit code must still be 0.
        ASSERT_EQ (testaudio::runCommandApart (command, out, err), 0) << out << err;

        EXPECT_TRUE (holds (err, "sedna-render: warning: " + path (cut) + " is truncated")) << err;
        EXPECT_FALSE (holds (out, "warning")) << out;
        EXPECT_TRUE (holds (out, "resonances cut in " + path (cut))) << out;
        EXPECT_FALSE (holds (err, "resonances cut in")) << err;
        if (c.batch)
        {
            EXPECT_TRUE (holds (out, "resonances cut in " KAVO_DEMO_FILE)) << out;
            EXPECT_TRUE (holds (out, "file ")) << "the summary table's header\n" << out;
            // The newline in front and the two spaces behind tell a table row from the "resonances
            // cut in" line, where the same path stands further along.
            for (const auto& input : { path (cut), std::string (KAVO_DEMO_FILE) })
                EXPECT_TRUE (holds (out, "\n" + input + "  ")) << "a summary row for " << input << "\n" << out;
            EXPECT_TRUE (holds (err, "[1/2] ") && holds (err, "[2/2] ")) << "progress per file\n" << err;
            EXPECT_FALSE (holds (out, "[1/2]")) << out;
            EXPECT_FALSE (holds (err, "result")) << "no table on the error stream\n" << err;
        }
        else
            EXPECT_TRUE (holds (out, "rendered ")) << out;
    }
}

// The log on the standard output is what `> log.txt` keeps: a full disk there is an error,
// not a run that looks whole.
TEST (RendererStreams, AStandardOutputThatCannotBeWrittenIsAnError)
{
    for (const bool batch : { false, true })
    {
        SCOPED_TRACE (batch ? "a batch" : "one input");
        testaudio::TempFolder temp;
        // The shell runs its script with the renderer as $0 and the remaining words as "$@",
        // quoted so that paths with spaces stay whole. exec puts the renderer in the shell's
        // place, so the exit code checked below is its own. /dev/full can be opened, but writes to
        // it fail as on a full disk.
        std::vector<std::string> command { "/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", KAVO_RENDER_TOOL,
                                           KAVO_DEMO_FILE };
        if (batch)
            command.insert (command.end(), { "--out-dir", path (temp.folder) });
        else
            command.push_back (path (temp.file ("out.wav")));
        std::string out, err;
        EXPECT_EQ (testaudio::runCommandApart (command, out, err), 1);
        EXPECT_TRUE (holds (err, "sedna-render: error: the standard output could not be written")) << err;
    }
}

struct SummaryRow
{
    std::optional<double> meanCutDb; // none where nothing was cut
    // -1 is no possible share, so a field left unfilled cannot pass for 0 %.
    double timeCutPercent = -1.0;
};

// The summary row of `input`: "... <mean> dB <share> % ok", or "... - <share> % ok".
std::optional<SummaryRow> summaryRow (const std::string& table, const std::string& input)
{
    std::istringstream lines (table);
    for (std::string line; std::getline (lines, line);)
    {
        std::istringstream words (line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back (word);
        // The size test must come first: it keeps front() off an empty line and the index size() -
        // 5 at 1 or more. The first word is compared with the whole path, so `input` must hold no
        // whitespace. Lines that fail here, such as the header, are passed over.
        if (w.size() < 6 || w.front() != input || w.back() != "ok" || w[w.size() - 2] != "%")
            continue;
        SummaryRow row;
        // Fields are counted from the end: in "... 1.8 dB 64 % ok" the share 64 is third from
        // last, "dB" fourth and the mean 1.8 fifth.
        row.timeCutPercent = std::stod (w[w.size() - 3]);
        if (w[w.size() - 4] == "dB")
            row.meanCutDb = std::stod (w[w.size() - 5]);
        else if (w[w.size() - 4] != "-")
            return std::nullopt;
        return row;
    }
    return std::nullopt;
}

// The demo, the demo followed by as long a silence, and silence: the cut's depth while it
// cuts is the demo's in both, the time it cuts halves, and silence is never cut.
TEST (RendererBatch, SummaryGivesTheMeanCutWhileCuttingAndTheShareOfTimeCut)
{
    testaudio::TempFolder temp;
    const auto input = demo();
    auto padded = input, silence = input;
    for (auto& channel : padded.channels)
        channel.resize (2 * channel.size(), 0.0f);
    for (auto& channel : silence.channels)
        std::fill (channel.begin(), channel.end(), 0.0f);
    testaudio::writeWav (temp.file ("demo.wav"), input);
    testaudio::writeWav (temp.file ("padded.wav"), padded);
    testaudio::writeWav (temp.file ("silence.wav"), silence);
    const auto outDir = temp.file ("out");
    ASSERT_TRUE (outDir.createDirectory());

    std::string out, err;
    ASSERT_EQ (
        testaudio::runCommandApart ({ KAVO_RENDER_TOOL, path (temp.file ("demo.wav")), path (temp.file ("padded.wav")),
                                      path (temp.file ("silence.wav")), "--out-dir", path (outDir) },
                                    out, err),
        0)
        << err;
    EXPECT_TRUE (holds (out, "mean cut") && holds (out, "time cut")) << out;
    EXPECT_FALSE (holds (out, "largest cut")) << "the cap, the same in every file\n" << out;

    const auto whole = summaryRow (out, path (temp.file ("demo.wav")));
    const auto half = summaryRow (out, path (temp.file ("padded.wav")));
    const auto none = summaryRow (out, path (temp.file ("silence.wav")));
    // The optionals are dereferenced below, so a missing row or mean has to end the test here.
    ASSERT_TRUE (whole && half && none) << out;
    ASSERT_TRUE (whole->meanCutDb && half->meanCutDb) << out;
    EXPECT_GT (*whole->meanCutDb, 0.5) << "deeper than the threshold it is counted from";
    // A mean taken over the whole file would halve in the padded one. With a mean above 0.5 dB
    // that is a shift of more than 0.25 dB, well outside the tolerance of 0.15.
    EXPECT_NEAR (*half->meanCutDb, *whole->meanCutDb, 0.15) << out;
    EXPECT_GT (whole->timeCutPercent, 50.0) << out;
    // The tolerance is two percentage points: a share of 80 % in the demo must come back as 38 to
    // 42 % in the padded file.
    EXPECT_NEAR (half->timeCutPercent, whole->timeCutPercent / 2.0, 2.0) << out;
    EXPECT_FALSE (none->meanCutDb.has_value()) << out;
    EXPECT_EQ (none->timeCutPercent, 0.0) << out;
}

} // namespace
