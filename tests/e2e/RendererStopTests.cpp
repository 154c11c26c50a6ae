// The renderer stopped from outside: by any signal that ends it, or killed outright and
// run again. No partial file outlives a run, and a run's outputs appear together or not at all.
#include "AudioFiles.h"
#include "CaseNames.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

void writeSteady (const juce::File& file, int seconds)
{
    testaudio::Audio clip;
    clip.sampleRate = 48000.0;
    clip.channels.assign (2, std::vector<float> ((size_t) (48000 * seconds), 0.1f));
    testaudio::writeWav (file, clip, 16);
}

// The renderer started with `args`, quiet, without a core file (and ignoring `ignored`).
pid_t startRenderer (const std::vector<std::string>& args, int ignored = 0)
{
    std::vector<std::string> command { KAVO_RENDER_TOOL };
    command.insert (command.end(), args.begin(), args.end());
    command.push_back ("--quiet");
    const pid_t child = fork();
    if (child == 0)
    {
        const rlimit noCore { 0, 0 };
        setrlimit (RLIMIT_CORE, &noCore);
        // Whatever this test runner was started ignoring, the renderer starts with the defaults.
        for (const int s : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU })
            signal (s, SIG_DFL);
        if (ignored != 0)
            signal (ignored, SIG_IGN); // kept across exec, as nohup does for SIGHUP
        std::vector<char*> argv;
        for (auto& a : command)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        execv (argv[0], argv.data());
        _exit (127);
    }
    return child;
}

int partialFiles (const juce::File& folder) { return folder.getNumberOfChildFiles (juce::File::findFiles, "*.part"); }

bool waitForPartialFile (const juce::File& folder)
{
    for (int i = 0; i < 4000; ++i)
    {
        if (partialFiles (folder) > 0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

int waitFor (pid_t child)
{
    int status = 0;
    waitpid (child, &status, 0);
    return status;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVO_UNDER_ASAN 1
#endif
#endif

struct StopSignal
{
    const char* what;
    int signalNumber;
    bool fault = false; // handed on to the handler before ours: AddressSanitizer's reports and aborts

    int endsWith() const
    {
#ifdef KAVO_UNDER_ASAN
        if (fault)
            return SIGABRT;
#endif
        return signalNumber;
    }
};

void PrintTo (const StopSignal& s, std::ostream* os) { *os << s.what; }

class RendererStop : public ::testing::TestWithParam<StopSignal>
{
};

// A batch with every side output, stopped while several files are being written.
TEST_P (RendererStop, ASignalThatEndsABatchLeavesNoPartialFileAndNoOutput)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    const auto outDir = temp.file ("out");
    outDir.createDirectory();
    std::vector<std::string> args;
    for (const char* name : { "a", "b", "c" })
    {
        writeSteady (temp.file (juce::String (name) + ".wav"), 40);
        args.push_back (path (temp.file (juce::String (name) + ".wav")));
    }
    args.insert (args.end(), { "--out-dir", path (outDir), "--jobs", "3", "--block", "32", "--report", "--delta",
                               "--resonances", "--learn" });
    const pid_t child = startRenderer (args);
    ASSERT_GT (child, 0);
    const bool started = waitForPartialFile (outDir);
    kill (child, c.signalNumber);
    const int status = waitFor (child);

    EXPECT_TRUE (started) << "no partial file appeared";
    ASSERT_TRUE (WIFSIGNALED (status)) << "the batch finished before the signal";
    EXPECT_EQ (WTERMSIG (status), c.endsWith());
    EXPECT_EQ (partialFiles (outDir), 0);
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFiles), 0) << "an output of an unfinished render";
}

INSTANTIATE_TEST_SUITE_P (Signals, RendererStop,
                          ::testing::Values (StopSignal { "SIGINT", SIGINT }, StopSignal { "SIGTERM", SIGTERM },
                                             StopSignal { "SIGHUP", SIGHUP }, StopSignal { "SIGQUIT", SIGQUIT },
                                             StopSignal { "SIGPIPE", SIGPIPE }, StopSignal { "SIGUSR1", SIGUSR1 },
                                             StopSignal { "SIGALRM", SIGALRM }, StopSignal { "SIGXCPU", SIGXCPU },
                                             StopSignal { "SIGABRT sent", SIGABRT },
                                             StopSignal { "SIGSEGV sent", SIGSEGV, true }),
                          testnames::Printed());

// A signal the renderer was started ignoring (SIGHUP under nohup, SIGINT and SIGQUIT for a
// shell's background job) neither stops it nor costs a file.
TEST (RendererStopIgnored, ASignalTheCallerIgnoresLeavesTheRenderToFinish)
{
    for (const int signalNumber : { SIGHUP, SIGINT, SIGQUIT })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        testaudio::TempFolder temp;
        const auto in = temp.file ("in.wav");
        writeSteady (in, 6);
        const auto out = temp.file ("out.wav");
        const pid_t child = startRenderer ({ path (in), path (out), "--block", "32" }, signalNumber);
        ASSERT_GT (child, 0);
        ASSERT_TRUE (waitForPartialFile (temp.folder)) << "the render never started";
        kill (child, signalNumber);
        const int status = waitFor (child);

        ASSERT_TRUE (WIFEXITED (status)) << "stopped by the ignored signal";
        EXPECT_EQ (WEXITSTATUS (status), 0);
        EXPECT_EQ (testaudio::readFile (out).length(), 6u * 48000u);
        EXPECT_EQ (partialFiles (temp.folder), 0);
    }
}

// 130 files at once, each writing its output and its delta: more partial files than a
// small table of them holds, every one of which a signal must remove. The files are long
// enough that none ends before the others have started; the signal comes long before.
TEST (RendererStopMany, ASignalRemovesEveryPartialFileOfHundredsBeingWritten)
{
    testaudio::TempFolder temp;
    const auto outDir = temp.file ("out");
    outDir.createDirectory();
    const auto take = temp.file ("take.wav");
    writeSteady (take, 60);
    std::vector<std::string> args;
    for (int i = 0; i < 130; ++i)
    {
        const auto name = path (temp.file ("take" + juce::String (i) + ".wav"));
        ASSERT_EQ (::link (path (take).c_str(), name.c_str()), 0); // one recording under many names
        args.push_back (name);
    }
    args.insert (args.end(), { "--out-dir", path (outDir), "--jobs", "130", "--block", "32", "--delta" });
    const pid_t child = startRenderer (args);
    ASSERT_GT (child, 0);
    int mostSeen = 0;
    for (int i = 0; i < 4000 && mostSeen <= 256; ++i)
    {
        mostSeen = std::max (mostSeen, partialFiles (outDir));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    kill (child, SIGTERM);
    const int status = waitFor (child);

    EXPECT_GT (mostSeen, 256) << "fewer partial files at once than the case needs: " << mostSeen;
    ASSERT_TRUE (WIFSIGNALED (status)) << "the batch finished before the signal";
    EXPECT_EQ (WTERMSIG (status), SIGTERM);
    EXPECT_EQ (partialFiles (outDir), 0);
}

// The run's five outputs, watched from the moment the first appears: a signal sent then
// must find the others on their way (and let them arrive) or none there at all.
TEST (RendererCommit, ASignalAsTheFirstOutputAppearsLeavesAllOfThemOrNone)
{
    for (const int signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        testaudio::TempFolder temp;
        const auto in = temp.file ("in.wav");
        writeSteady (in, 6);
        const juce::File outputs[] = { temp.file ("out.wav"), temp.file ("out.state"), temp.file ("out.json"),
                                       temp.file ("out.png"), temp.file ("out.sdnp"),  temp.file ("delta.wav") };
        const pid_t child = startRenderer ({ path (in), path (outputs[0]), "--save-state", path (outputs[1]),
                                             "--resonances", path (outputs[2]), "--report", path (outputs[3]),
                                             "--learn", path (outputs[4]), "--delta", path (outputs[5]) });
        ASSERT_GT (child, 0);
        const auto present = [&] {
            return (int) std::count_if (std::begin (outputs), std::end (outputs),
                                        [] (const juce::File& f) { return f.exists(); });
        };
        int status = 0;
        bool exited = false;
        while (! exited && present() == 0)
            exited = waitpid (child, &status, WNOHANG) == child;
        if (! exited)
        {
            kill (child, signalNumber);
            status = waitFor (child);
        }

        EXPECT_TRUE (present() == 0 || present() == (int) std::size (outputs))
            << present() << " of the outputs were left";
        EXPECT_EQ (partialFiles (temp.folder), 0);
        EXPECT_TRUE ((WIFSIGNALED (status) && WTERMSIG (status) == signalNumber)
                     || (WIFEXITED (status) && WEXITSTATUS (status) == 0));
    }
}

// A run killed outright (no handler sees SIGKILL) leaves its partial files; the next run
// of the same outputs removes them, also for a file that then fails.
TEST (RendererCommit, ARunRemovesThePartialFilesAKilledRunOfTheSameOutputsLeft)
{
    testaudio::TempFolder temp;
    const auto outDir = temp.file ("out");
    outDir.createDirectory();
    std::vector<std::string> args;
    for (const char* name : { "a", "b" })
    {
        writeSteady (temp.file (juce::String (name) + ".wav"), 40);
        args.push_back (path (temp.file (juce::String (name) + ".wav")));
    }
    args.insert (args.end(), { "--out-dir", path (outDir), "--jobs", "2", "--block", "32", "--delta" });
    const pid_t child = startRenderer (args);
    ASSERT_GT (child, 0);
    ASSERT_TRUE (waitForPartialFile (outDir));
    kill (child, SIGKILL);
    waitFor (child);
    ASSERT_GT (partialFiles (outDir), 0) << "the killed run left nothing to clean up";

    temp.file ("b.wav").deleteFile(); // b now fails before it is rendered
    args.insert (args.end(), { "--block", "512" });
    std::string text;
    EXPECT_EQ (testaudio::runRenderer (args, &text), 1) << text;
    EXPECT_NE (text.find ("cannot read " + path (temp.file ("b.wav"))), std::string::npos) << text;
    EXPECT_EQ (partialFiles (outDir), 0);
    EXPECT_TRUE (outDir.getChildFile ("a-sedna.wav").existsAsFile());
}

// A profile another run saves under the same name while this one renders is not replaced
// without --force (and none of this run's outputs appears); with it, it is.
TEST (RendererCommit, AFileThatAppearsDuringTheRenderIsReplacedOnlyWithForce)
{
    for (const bool force : { false, true })
    {
        SCOPED_TRACE (force ? "--force" : "without --force");
        testaudio::TempFolder temp;
        const auto in = temp.file ("in.wav");
        writeSteady (in, 20);
        const auto out = temp.file ("out.wav");
        const auto profile = temp.file ("V.sdnp");
        std::vector<std::string> args { path (in), path (out), "--learn", path (profile), "--block", "32" };
        if (force)
            args.push_back ("--force");
        const pid_t child = startRenderer (args);
        ASSERT_GT (child, 0);
        ASSERT_TRUE (waitForPartialFile (temp.folder)) << "the render never started";
        profile.replaceWithText ("another run's profile");
        const int status = waitFor (child);

        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), force ? 0 : 1);
        EXPECT_EQ (profile.loadFileAsString() == "another run's profile", ! force);
        EXPECT_EQ (out.existsAsFile(), force) << "the outputs go together or not at all";
        EXPECT_EQ (partialFiles (temp.folder), 0);
    }
}

// Two runs that learn into one profile, started together, many times over: one saves its
// profile, the other is refused for the run it met, and neither takes the other's fresh
// partial file for a killed run's leftover (removing it, or committing it as its own).
TEST (RendererCommit, TwoRunsOfOneOutputAtOnceLeaveOneRunsWholeFile)
{
    testaudio::TempFolder temp;
    const juce::File inputs[] = { temp.file ("a.wav"), temp.file ("b.wav") };
    juce::String learnt[2];
    for (int i = 0; i < 2; ++i)
    {
        testaudio::Audio clip;
        clip.sampleRate = 48000.0;
        clip.channels.push_back (testsignals::whiteNoise (48000, 0.2f + 0.2f * (float) i, (std::uint32_t) i + 5));
        testaudio::writeWav (inputs[i], clip, 16);
        const auto alone = temp.file ("alone" + juce::String (i) + ".sdnp");
        ASSERT_EQ (testaudio::runRenderer ({ path (inputs[i]), "--learn", path (alone) }), 0);
        learnt[i] = alone.loadFileAsString().replace ("alone" + juce::String (i), "V");
    }
    ASSERT_NE (learnt[0], learnt[1]);

    const auto profile = temp.file ("V.sdnp");
    const std::string refusals[] = {
        "sedna-render: error: cannot write " + path (profile) + ": another run is writing it\n",
        "sedna-render: error: cannot write " + path (profile) + ": the file exists (--force replaces it)\n"
    };
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        profile.deleteFile();
        int exitCodes[2] = {};
        std::string out[2], err[2];
        std::thread runs[2];
        for (int i = 0; i < 2; ++i)
            runs[i] = std::thread ([&, i] {
                exitCodes[i] = testaudio::runCommandApart (
                    { KAVO_RENDER_TOOL, path (inputs[i]), "--learn", path (profile), "--quiet" }, out[i], err[i]);
            });
        for (auto& r : runs)
            r.join();

        const int saved = exitCodes[0] == 0 ? 0 : 1;
        ASSERT_EQ (exitCodes[saved], 0) << err[saved];
        ASSERT_EQ (exitCodes[1 - saved], 1) << "both runs saved the profile";
        EXPECT_TRUE (err[1 - saved] == refusals[0] || err[1 - saved] == refusals[1]) << err[1 - saved];
        EXPECT_EQ (profile.loadFileAsString(), learnt[saved]) << "the profile is not the saving run's";
        EXPECT_EQ (partialFiles (temp.folder), 0);
    }
}

// A partial file that another run is writing (and holds locked) is that run's: never removed.
TEST (RendererCommit, APartialFileALiveRunHoldsIsLeftToItAndTheOutputRefused)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    writeSteady (in, 1);
    const auto partial = temp.file (".out.wav.part");
    partial.replaceWithText ("another run's render");
    const int handle = ::open (path (partial).c_str(), O_RDONLY);
    ASSERT_GE (handle, 0);
    ASSERT_EQ (::flock (handle, LOCK_EX | LOCK_NB), 0);

    std::string text;
    EXPECT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("out.wav")) }, &text), 1);
    EXPECT_EQ (text,
               "sedna-render: error: cannot write " + path (temp.file ("out.wav")) + ": another run is writing it\n");
    EXPECT_EQ (partial.loadFileAsString(), "another run's render");
    EXPECT_FALSE (temp.file ("out.wav").exists());
    ::close (handle);
}

} // namespace
