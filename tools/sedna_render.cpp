// sedna-render: renders audio files through the plug-in, offline.
#include <JuceHeader.h>

#include "ParameterHelp.h"
#include "PartialFiles.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "RenderSession.h"

#include <cstdio>
#include <iostream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

void printHelp() { std::cout << renderUsage() << "parameters (ID, range, name):\n" << parameterList(); }

// Warnings come first and are printed even for a failed render, since they may explain the error
// that follows. The quiet option drops the notes and the closing line but not warnings or errors.
void printResult (const JobResult& result, bool quiet)
{
    for (const auto& warning : result.warnings)
        std::cerr << "sedna-render: warning: " << warning << std::endl;
    if (! result.ok)
    {
        std::cerr << "sedna-render: error: " << result.error << std::endl;
        return;
    }
    if (quiet)
        return;
    // What was done goes to the standard output (a log of the run); progress, warnings and errors to the error stream.
    for (const auto& note : result.notes)
        std::cout << note << "\n";
    // The lower bound of 1e-6 keeps a render with no measured CPU time from dividing by zero.
    // Example: 14 s of audio rendered in 0.5 s of CPU time prints 28.0x real time.
    std::cout << "rendered " << juce::String (result.seconds, 2) << " s in " << juce::String (result.cpuSeconds, 2)
              << " s (" << juce::String (result.seconds / std::max (1e-6, result.cpuSeconds), 1)
              << "x real time), latency " << result.latency << " samples compensated" << std::endl;
}

// Needs at least one input, as front() on an empty vector is undefined. Inputs after the first are
// ignored here.
JobPaths singlePaths (const RenderOptions& options)
{
    JobPaths paths;
    paths.input = userPath (options.inputs.front());
    paths.output = userPath (options.output);
    paths.delta = userPath (options.deltaFile);
    paths.report = userPath (options.reportFile);
    paths.resonances = userPath (options.resonancesFile);
    paths.learn = userPath (options.learnFile);
    paths.saveState = userPath (options.saveStateFile);
    paths.state = userPath (options.stateFile);
    paths.profile = userPath (options.profileFile);
    return paths;
}

// Returns the process exit code: 0 for a finished render, 1 when the outputs are refused or the
// render fails. The outputs are checked before the thread starts, so a refusal costs no rendering
// time.
int runSingle (const RenderOptions& options)
{
    const auto paths = singlePaths (options);
    try
    {
        checkJobOutputs (options, paths, { paths.input.file });
    }
    catch (const RenderError& e)
    {
        std::cerr << "sedna-render: error: " << e.message << std::endl;
        return 1;
    }

    // The render runs beside the main thread, which shows its progress on a terminal.
    std::atomic<float> progress { 0.0f };
    // Set after result has been assigned, so the main thread never takes a half-written result for
    // a finished one. The thread captures these locals by reference, which is why the function
    // must join it before returning.
    std::atomic<bool> done { false };
    JobResult result;
    std::thread render ([&] {
        result = renderJob (options, paths, progress);
        done.store (true);
    });
    // With the error stream sent to a file or pipe there is no progress line, which keeps carriage
    // returns and escape codes out of logs.
    const bool live = ! options.quiet && ::isatty (STDERR_FILENO);
    while (! done.load())
    {
        // The end of the render is noticed at the next poll, about 50 ms late at most. The second
        // look at done after the sleep avoids drawing one more progress line for a render that has
        // just ended.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (live && ! done.load())
            std::cerr << "\rrendering " << (int) (100.0f * progress.load()) << " %" << std::flush;
    }
    render.join();
    if (live)
        std::cerr << "\r\033[K" << std::flush;
    printResult (result, options.quiet);
    return result.ok ? 0 : 1;
}

// What each input of a batch writes, all in the output folder and named after the input.
JobPaths batchPaths (const RenderOptions& options, const UserPath& outDir, const std::string& input)
{
    JobPaths paths;
    paths.input = userPath (input);
    // The input's own extension is dropped: "take.wav" with the suffix "-x" becomes "take-x", and
    // its report "take-x.png". Inputs that differ only in folder or extension therefore get the
    // same output name, which runBatch detects and refuses.
    const auto name = paths.input.file.getFileNameWithoutExtension().toStdString() + options.suffix;
    // Anything other than "flac" or "aiff", an empty format included, falls through to WAV.
    const std::string extension = extensionOf (options.format == "flac"   ? OutputFormat::flac
                                               : options.format == "aiff" ? OutputFormat::aiff
                                                                          : OutputFormat::wav);
    paths.output = childPath (outDir, name + "." + extension);
    if (options.delta)
        paths.delta = childPath (outDir, name + "-delta." + extension);
    if (options.report)
        paths.report = childPath (outDir, name + ".png");
    if (options.resonances)
        paths.resonances = childPath (outDir, name + "-resonances.json");
    if (options.learn)
        paths.learn = childPath (outDir, name + ".sdnp");
    // These two paths do not depend on the input, so all jobs of the batch share them. saveState
    // is not set here and keeps its default.
    paths.state = userPath (options.stateFile);
    paths.profile = userPath (options.profileFile);
    return paths;
}

// The order of the tests decides the message: a missing folder is not a directory either, so
// existence has to be tested first for the user to see the real cause.
void checkOutputFolder (const UserPath& folder)
{
    if (! folder.file.exists())
        fail ("cannot write into " + folder.shown + ": no such folder");
    if (! folder.file.isDirectory())
        fail ("cannot write into " + folder.shown + ": it is not a folder");
    if (writeProtected (folder.file))
        fail ("cannot write into " + folder.shown + ": permission denied");
}

// Pads but does not shorten: text longer than width is kept whole and pushes the rest of its row
// to the right.
std::string column (const juce::String& text, int width, bool right = false)
{
    return (right ? text.paddedLeft (' ', width) : text.paddedRight (' ', width)).toStdString();
}

// On the standard output. "mean cut" is the cut's mean depth where and while it cut, "time
// cut" the share of the file's time anything was: at the defaults the deepest cut reaches the
// same cap in every file, these differ with what each file holds.
void printSummaryTable (const std::vector<JobResult>& results)
{
    // Starts at 4, the length of the heading "file", so short names do not make the column
    // narrower than its title.
    int nameWidth = 4;
    for (const auto& r : results)
        nameWidth = std::max (nameWidth, (int) r.input.size());
    std::cout << column ("file", nameWidth) << "  " << column ("length", 9, true) << "  " << column ("speed", 8, true)
              << "  " << column ("peak in", 9, true) << "  " << column ("peak out", 9, true) << "  "
              << column ("mean cut", 8, true) << "  " << column ("time cut", 8, true) << "  result\n";
    for (const auto& r : results)
    {
        // A failed file has no figures, so one blank column of 61 characters stands in for the
        // six: widths of 51 plus five gaps of 2. That keeps "failed" under the "result" heading. A
        // file without cuts shows "-" because there is no depth to average.
        std::cout << column (r.input, nameWidth) << "  ";
        if (r.ok)
            std::cout << column (juce::String (r.seconds, 2) + " s", 9, true) << "  "
                      << column (juce::String (r.seconds / std::max (1e-6, r.cpuSeconds), 1) + "x", 8, true) << "  "
                      << column (juce::String (r.peakInDb, 1) + " dB", 9, true) << "  "
                      << column (juce::String (r.peakOutDb, 1) + " dB", 9, true) << "  "
                      << column (r.cutShare > 0.0f ? juce::String (r.meanCutDb, 1) + " dB" : juce::String ("-"), 8,
                                 true)
                      << "  " << column (juce::String (juce::roundToInt (100.0f * r.cutShare)) + " %", 8, true)
                      << "  ok\n";
        else
            std::cout << column ("", 9 + 2 + 8 + 2 + 9 + 2 + 9 + 2 + 8 + 2 + 8) << "  failed\n";
    }
    std::cout << std::flush;
}

// Renders every input, `jobs` at a time, each with a processor of its own. The main
// thread only reports: progress per file and overall, each file's errors as it ends.
int runBatch (const RenderOptions& options)
{
    const auto outDir = userPath (options.outDir);
    try
    {
        // A bad folder would fail all inputs alike, so it ends the run here instead of being
        // reported per file.
        checkOutputFolder (outDir);
    }
    catch (const RenderError& e)
    {
        std::cerr << "sedna-render: error: " << e.message << std::endl;
        return 1;
    }

    const size_t count = options.inputs.size();
    std::vector<juce::File> inputFiles;
    std::vector<JobPaths> paths;
    // All inputs are gathered before the first check, because checkJobOutputs below is given the
    // complete list and not just the job's own input.
    for (const auto& input : options.inputs)
    {
        paths.push_back (batchPaths (options, outDir, input));
        inputFiles.push_back (paths.back().input.file);
    }

    // Checked up front: a file whose outputs are refused fails alone, before any render.
    // Each input claims every file it writes, so that no two renders meet in one.
    std::vector<JobResult> results (count);
    // Filled before the workers start and only read afterwards. This matters because vector<bool>
    // packs its elements into shared words, where concurrent writes to different elements would
    // race.
    std::vector<bool> runnable (count, true);
    // Maps a file name to the index of the input that claimed it. With a/x.wav and b/x.wav, the
    // first claims the output name and the second fails with "another input has the same name".
    std::map<juce::String, size_t> claimed;
    for (size_t i = 0; i < count; ++i)
    {
        results[i].input = paths[i].input.shown;
        try
        {
            // All names are looked up before any is claimed, so a job does not collide with itself
            // and one refused for a collision claims nothing.
            const auto outputs = jobOutputs (paths[i]);
            for (const auto& output : outputs)
                for (const auto& name : collisionNames (output.file))
                    if (const auto other = claimed.find (name); other != claimed.end())
                        fail ("cannot write " + output.shown + ": "
                              + (output.file == paths[other->second].output.file
                                     ? std::string ("another input has the same name")
                                     : "it is an output of another input, " + paths[other->second].input.shown));
            for (const auto& output : outputs)
                for (const auto& name : collisionNames (output.file))
                    claimed.emplace (name, i);
            // Runs after claiming, so an input refused here keeps its names, and a later input
            // wanting one of them is refused too.
            checkJobOutputs (options, paths[i], inputFiles);
        }
        catch (const RenderError& e)
        {
            results[i].error = e.message;
            runnable[i] = false;
        }
    }

    // Every job has at most six partial files at once, each in a slot the signal handler sees.
    static_assert (partialfiles::maxRegistered >= 6 * (size_t) maxJobs);
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // job.
    const int cores = (int) std::clamp (std::thread::hardware_concurrency(), 1u, (unsigned) maxJobs);
    // There are never more workers than files: 3 inputs on 8 cores without a jobs setting start 3
    // threads.
    const int jobs = (int) std::min<size_t> (count, (size_t) (options.jobs > 0 ? options.jobs : cores));
    std::vector<std::atomic<float>> progress (count);
    std::vector<std::atomic<int>> state (count); // 0 waiting, 1 running, 2 finished
    std::atomic<size_t> next { 0 };
    std::mutex finishedLock;
    std::condition_variable fileFinished;
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
        workers.emplace_back ([&] {
            // The atomic increment gives each index to exactly one worker, and a worker that draws
            // an index past the end stops. Long and short files thus balance themselves across the
            // threads.
            for (size_t i = next++; i < count; i = next++)
            {
                // A refused file skips the render but is still marked finished below; otherwise
                // the main thread would wait for it forever.
                if (runnable[i])
                {
                    state[i].store (1);
                    results[i] = renderJob (options, paths[i], progress[i]);
                }
                // The result is complete before state becomes 2, and the main thread reads it only
                // after seeing that 2. Changing state under the lock keeps the notification from
                // slipping in between the main thread's test and its going to sleep.
                const std::lock_guard<std::mutex> lock (finishedLock);
                state[i].store (2);
                fileFinished.notify_one();
            }
        });

    const bool live = ! options.quiet && ::isatty (STDERR_FILENO);
    std::vector<bool> reported (count, false);
    size_t finished = 0;
    while (finished < count)
    {
        {
            std::unique_lock<std::mutex> lock (finishedLock);
            // Wakes for a finished file not yet reported, or after 100 ms to refresh the progress.
            // The lock is released before printing, so a slow terminal does not hold up the
            // workers.
            fileFinished.wait_for (lock, std::chrono::milliseconds (100), [&] {
                for (size_t i = 0; i < count; ++i)
                    if (state[i].load() == 2 && ! reported[i])
                        return true;
                return false;
            });
        }
        float overall = 0.0f;
        std::string running;
        for (size_t i = 0; i < count; ++i)
        {
            // Read once per pass, so a file that finishes midway is treated consistently as
            // running and gets reported in the next pass.
            const int s = state[i].load();
            // Finished files count as 1 whatever their progress says, failed ones included. Of
            // four files, two finished, one half done and one waiting give 2.5 / 4, shown as 62 %.
            overall += s == 2 ? 1.0f : progress[i].load();
            if (s == 1)
                running += "  " + paths[i].input.file.getFileName().toStdString() + " "
                           + std::to_string ((int) (100.0f * progress[i].load())) + " %";
            if (s != 2 || reported[i])
                continue;
            reported[i] = true;
            ++finished;
            if (live)
                std::cerr << "\r\033[K";
            for (const auto& warning : results[i].warnings)
                std::cerr << "sedna-render: warning: " << warning << "\n";
            if (! results[i].ok)
                std::cerr << "sedna-render: error: " << results[i].error << "\n";
            else if (! options.quiet)
            {
                // The number counts files in the order they end, which need not be the order of
                // the inputs.
                std::cerr << "[" << finished << "/" << count << "] " << paths[i].output.shown << std::endl;
                for (const auto& note : results[i].notes)
                    std::cout << note << "\n";
                std::cout << std::flush;
            }
        }
        if (live)
            std::cerr << "\r\033[Koverall " << (int) (100.0f * overall / (float) count) << " %" << running
                      << std::flush;
    }
    // Everything is reported by now, but a worker may still be leaving its loop and using these
    // locals.
    for (auto& worker : workers)
        worker.join();
    if (live)
        std::cerr << "\r\033[K";

    if (! options.quiet)
        printSummaryTable (results);
    const auto failed = std::count_if (results.begin(), results.end(), [] (const JobResult& r) { return ! r.ok; });
    if (failed > 0 && ! options.quiet)
        std::cerr << failed << " of " << count << " files failed" << std::endl;
    return failed > 0 ? 1 : 0;
}

} // namespace

int main (int argc, char** argv)
{
    const auto parsed = parseRenderOptions (std::vector<std::string> (argv + 1, argv + argc));
    // Lives until main returns, so it outlasts the render threads, which both run functions join.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (parsed.helpRequested)
    {
        printHelp();
        return 0;
    }
    // Exit code 2 means the command line was not understood; refused settings and failed renders
    // give 1.
    if (! parsed.options)
    {
        std::cerr << "sedna-render: error: " << parsed.error << std::endl;
        return 2;
    }
    try
    {
        checkSettings (parsed.options->settings);
    }
    catch (const RenderError& e)
    {
        std::cerr << "sedna-render: error: " << e.message << std::endl;
        return 1;
    }
    // Installed before either run function starts a render, so the handlers are in place when the
    // first partial file appears.
    partialfiles::installSignalHandlers();
    const int result = parsed.options->batch() ? runBatch (*parsed.options) : runSingle (*parsed.options);
    // The log of what was done is an output too (`> log.txt` on a full disk): its loss is an error.
    std::cout.flush();
    // A write error may surface only when buffers are emptied, so both layers are flushed and
    // tested: the C++ stream and the C stdout beneath it.
    if (! std::cout.good() || std::fflush (stdout) != 0 || std::ferror (stdout) != 0)
    {
        std::cerr << "sedna-render: error: the standard output could not be written: the log of the run is lost"
                  << std::endl;
        // Turns a success into 1 and leaves an existing failure code as it is.
        return std::max (result, 1);
    }
    return result;
}
