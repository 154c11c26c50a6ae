// The renderer's batch form: many inputs into one folder, several at once.
#include "AudioFiles.h"
#include "CaseNames.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Channel c is seeded with seed + c, so the two channels of a stereo file differ. Callers space
// their seeds for this: with i * 5, file 1 uses seeds 5 and 6 and file 2 starts at 10, so no two
// channels share a seed.
testaudio::Audio noise (int channels, int length, std::uint32_t seed)
{
    testaudio::Audio audio;
    audio.sampleRate = 44100.0;
    for (int c = 0; c < channels; ++c)
        audio.channels.push_back (testsignals::whiteNoise (length, 0.3f, seed + (std::uint32_t) c));
    return audio;
}

// Each job has a processor of its own: a batch output is the very file a single render makes.
TEST (RendererBatch, RendersEveryInputIntoTheFolderAsASingleRenderWould)
{
    testaudio::TempFolder temp;
    // The folder has to exist before the run: the renderer refuses a missing --out-dir rather than
    // making it, as the outDirMissing scene below expects.
    const auto outDir = temp.file ("out");
    outDir.createDirectory();
    std::vector<std::string> args;
    const char* names[] = { "cello", "viola", "flute", "horn" };
    for (int i = 0; i < 4; ++i)
    {
        const auto in = temp.file (juce::String (names[i]) + ".wav");
        // Channel count, length and seed all vary with i, from mono, 20000 frames and seed 0 to
        // stereo, 29000 frames and seed 15. Audio or state that leaked from one job into another
        // would therefore change the bytes compared below.
        testaudio::writeWav (in, noise (1 + i % 2, 20000 + 3000 * i, (std::uint32_t) i * 5));
        args.push_back (path (in));
    }
    // Four inputs over three jobs: they cannot all run at once, so a job slot has to be used a
    // second time.
    args.insert (args.end(),
                 { "--out-dir", path (outDir), "--suffix", "-clean", "--jobs", "3", "--set", "lowLatency=0" });
    std::string text;
    ASSERT_EQ (testaudio::runCommand (
                   [&] {
                       // runCommand gets the whole command line, so the tool's path goes in front;
                       // runRenderer below takes the arguments alone.
                       auto c = args;
                       c.insert (c.begin(), KAVO_RENDER_TOOL);
                       return c;
                   }(),
                   &text),
               0)
        << text;

    for (const char* name : names)
    {
        SCOPED_TRACE (name);
        // The single render is kept beside the inputs, not in outDir, where it would upset the
        // count of four at the end.
        const auto single = temp.file (juce::String (name) + "-single.wav");
        ASSERT_EQ (testaudio::runRenderer (
                       { path (temp.file (juce::String (name) + ".wav")), path (single), "--set", "lowLatency=0" }),
                   0);
        juce::MemoryBlock batchBytes, singleBytes;
        // Both loads are asserted because two blocks left empty by missing files would compare
        // equal.
        ASSERT_TRUE (outDir.getChildFile (juce::String (name) + "-clean.wav").loadFileAsData (batchBytes));
        ASSERT_TRUE (single.loadFileAsData (singleBytes));
        EXPECT_TRUE (batchBytes == singleBytes) << "the batch render differs from the single render";
        EXPECT_NE (text.find (path (temp.file (juce::String (name) + ".wav"))), std::string::npos) << "a summary row";
    }
    EXPECT_NE (text.find ("mean cut"), std::string::npos) << text;
    EXPECT_NE (text.find ("time cut"), std::string::npos) << text;
    // Folders are counted too: four outputs and nothing more, so a temporary file or folder left
    // behind would make it five.
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4) << "no partial files left";
}

// Reports drawn on many workers at once are the reports one worker draws: the drawing
// shares the framework's fonts and image caches, which must never be touched by two at once.
TEST (RendererBatch, ManyFilesAtOnceWithEverySideOutputWriteWhatOneAtATimeWrites)
{
    testaudio::TempFolder temp;
    std::vector<std::string> inputs;
    // Sixteen inputs, alternately mono and stereo, from 12000 to 19500 frames: twice as many as
    // the larger job count, and of uneven length so that jobs do not end in step.
    for (int i = 0; i < 16; ++i)
    {
        const auto in = temp.file ("take" + juce::String (i) + ".wav");
        testaudio::writeWav (in, noise (1 + i % 2, 12000 + 500 * i, (std::uint32_t) i * 3));
        inputs.push_back (path (in));
    }
    // Keyed by the --jobs value, then by bare file name. The folder is left out of the key, since
    // the two runs write equal names into different folders.
    std::map<std::string, std::map<std::string, juce::MemoryBlock>> written;
    for (const char* jobs : { "1", "8" })
    {
        SCOPED_TRACE (std::string ("--jobs ") + jobs);
        const auto outDir = temp.file (juce::String ("out") + jobs);
        outDir.createDirectory();
        auto args = inputs;
        // The side outputs are given without paths here, so each is named after its input and
        // lands in the out-dir, where the loop below collects it.
        args.insert (args.end(),
                     { "--out-dir", path (outDir), "--jobs", jobs, "--report", "--delta", "--resonances", "--learn" });
        std::string text;
        ASSERT_EQ (testaudio::runRenderer (args, &text), 0) << text;
        for (const auto& f : outDir.findChildFiles (juce::File::findFiles, false, "*"))
            f.loadFileAsData (written[jobs][f.getFileName().toStdString()]);
    }
    EXPECT_EQ (written["1"].size(), 16u * 5u) << "an output, delta, report, resonance list and profile per file";
    // The loop below walks only the names of the one-job run, so a surplus file from the eight-job
    // run would go unseen without this check of the counts.
    ASSERT_EQ (written["8"].size(), written["1"].size());
    for (const auto& [name, data] : written["1"])
        EXPECT_TRUE (written["8"][name] == data) << name << " differs when drawn beside others";
}

TEST (RendererBatch, FormatOptionChoosesTheOutputsFormat)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("take.wav");
    testaudio::writeWav (in, noise (2, 9000, 3));
    // The out-dir is the input's own folder; the default suffix "-sedna" keeps the output's name
    // apart from the input's.
    ASSERT_EQ (testaudio::runRenderer ({ path (in), "--out-dir", path (temp.folder), "--format", "flac" }), 0);
    const auto rendered = testaudio::readFile (temp.file ("take-sedna.flac"));
    EXPECT_FALSE (temp.file ("take-sedna.wav").exists());
    EXPECT_EQ (rendered.length(), 9000u);
    EXPECT_EQ (rendered.channels.size(), 2u);
}

// With the suffix "-delta", x-delta.wav's output is x.wav's delta: the second input is
// refused before any render, and the delta stays the first input's, whichever render would
// end first.
TEST (RendererBatch, AnOutputThatIsAnotherInputsSideOutputIsRefusedBeforeAnyRender)
{
    testaudio::TempFolder temp;
    temp.file ("in").createDirectory();
    const auto outDir = temp.file ("out");
    outDir.createDirectory();
    // The two inputs differ in length and channel count, so the shape of the file under the
    // contested name tells which input it came from.
    testaudio::writeWav (temp.file ("in/x.wav"), noise (2, 6000, 1));
    testaudio::writeWav (temp.file ("in/x-delta.wav"), noise (1, 3000, 2));
    std::string text;
    // The exit code is 1 although x.wav renders in full: one refused input is enough to fail the
    // batch.
    EXPECT_EQ (testaudio::runRenderer ({ path (temp.file ("in/x.wav")), path (temp.file ("in/x-delta.wav")),
                                         "--out-dir", path (outDir), "--suffix", "-delta", "--delta", "--jobs", "2" },
                                       &text),
               1);
    // x.wav's output is x-delta.wav and its delta x-delta-delta.wav; x-delta.wav plus the suffix
    // gives that same second name.
    const auto shared = outDir.getChildFile ("x-delta-delta.wav");
    EXPECT_EQ (text, "sedna-render: error: cannot write " + path (shared) + ": it is an output of another input, "
                         + path (temp.file ("in/x.wav")) + "\n");
    const auto delta = testaudio::readFile (shared);
    EXPECT_EQ (delta.length(), 6000u);
    EXPECT_EQ (delta.channels.size(), 2u) << "the delta of x.wav";
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFiles), 2) << "x.wav's output and delta, nothing else";
}

// One row of the failure table: the scene picks what the test body sets up, the other fields what
// must come of it. A new scene needs a branch of its own in the body.
struct BatchFailure
{
    const char* what;
    enum Scene
    {
        missingInputAmongGood,
        outDirWriteProtected,
        outDirMissing,
        outDirIsAFile,
        existingOutput,
        sameName
    } scene;
    std::string expectedError; // "@" stands for the temporary folder
    // Counts only what this run wrote; the file that existingOutput puts there beforehand is
    // subtracted.
    int rendered;              // outputs expected in the out-dir
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BatchFailure.
void PrintTo (const BatchFailure& f, std::ostream* os) { *os << f.what; }

class RendererBatchFailure : public ::testing::TestWithParam<BatchFailure>
{
};

TEST_P (RendererBatchFailure, SaysSoInOneLineRendersTheRestAndExitsNonZero)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    auto outDir = temp.file ("out");
    outDir.createDirectory();
    std::vector<std::string> args;
    for (const char* name : { "a", "b", "c" })
    {
        const auto in = temp.file (juce::String (name) + ".wav");
        testaudio::writeWav (in, noise (2, 6000, 9));
        args.push_back (path (in));
    }
    // Placed between a and b, so that b and c show the batch going on after a failure.
    if (c.scene == BatchFailure::missingInputAmongGood)
        args.insert (args.begin() + 1, path (temp.file ("missing.wav")));
    // 0555 leaves the folder readable but closed to new files; write permission is given back at
    // the end of the test.
    if (c.scene == BatchFailure::outDirWriteProtected)
        ::chmod (path (outDir).c_str(), 0555);
    if (c.scene == BatchFailure::outDirMissing)
        outDir = temp.file ("none");
    // An input serves as the out-dir: the path exists, so the error must tell a file from a
    // missing folder.
    if (c.scene == BatchFailure::outDirIsAFile)
        outDir = temp.file ("a.wav");
    // This is the name b.wav renders to; without --force it has to be refused while a and c are
    // written.
    if (c.scene == BatchFailure::existingOutput)
        outDir.getChildFile ("b-sedna.wav").replaceWithText ("an earlier render");
    // A second a.wav from another folder, added last: the first keeps the name a-sedna.wav, and
    // three outputs remain.
    if (c.scene == BatchFailure::sameName)
    {
        temp.file ("more").createDirectory();
        testaudio::writeWav (temp.file ("more/a.wav"), noise (1, 3000, 4));
        args.push_back (path (temp.file ("more/a.wav")));
    }
    args.insert (args.end(), { "--out-dir", path (outDir), "--jobs", "2" });

    std::string text;
    EXPECT_EQ (testaudio::runRenderer (args, &text), 1);
    auto expected = c.expectedError;
    // The search starts from the front after each replacement, so the loop relies on a temporary
    // path without an '@'.
    for (auto at = expected.find ('@'); at != std::string::npos; at = expected.find ('@'))
        expected.replace (at, 1, path (temp.folder));
    // The whole text is compared, so a second message or a stray warning fails the test as well.
    EXPECT_EQ (text, "sedna-render: error: " + expected + "\n");
    const int outputs = outDir.isDirectory() ? outDir.getNumberOfChildFiles (juce::File::findFiles, "*-sedna.wav") : 0;
    // With existingOutput the folder holds a, the earlier b and c: 3 - 1 = 2 rendered.
    EXPECT_EQ (outputs - (c.scene == BatchFailure::existingOutput ? 1 : 0), c.rendered);
    ::chmod (path (outDir).c_str(), 0755);
}

// The three rows that expect 0 have an unusable out-dir, which stops the whole batch with one
// error instead of one per input. In the others a single input fails and the rest are rendered.
INSTANTIATE_TEST_SUITE_P (
    Batch, RendererBatchFailure,
    ::testing::Values (BatchFailure { "missing file among good ones", BatchFailure::missingInputAmongGood,
                                      "cannot read @/missing.wav: no such file", 3 },
                       BatchFailure { "write-protected out-dir", BatchFailure::outDirWriteProtected,
                                      "cannot write into @/out: permission denied", 0 },
                       BatchFailure { "missing out-dir", BatchFailure::outDirMissing,
                                      "cannot write into @/none: no such folder", 0 },
                       BatchFailure { "out-dir that is a file", BatchFailure::outDirIsAFile,
                                      "cannot write into @/a.wav: it is not a folder", 0 },
                       BatchFailure { "existing output among new ones", BatchFailure::existingOutput,
                                      "cannot write @/out/b-sedna.wav: the file exists (--force replaces it)", 2 },
                       BatchFailure { "two inputs of the same name", BatchFailure::sameName,
                                      "cannot write @/out/a-sedna.wav: another input has the same name", 3 }),
    testnames::Printed());

} // namespace
