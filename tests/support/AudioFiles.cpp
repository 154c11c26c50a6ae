/*
 * Reads and writes whole audio files for the tests, and runs programs to collect their exit code
 * and text. runRenderer wraps its arguments in the tool's path and a quiet flag and goes through
 * runCommand, which merges the two output streams. runCommandApart forks by itself and sends each
 * stream to its own file in a TempFolder, read back once the child has ended.
 */
#include "AudioFiles.h"

#include "WavWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testaudio
{

Audio readFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    // An unreadable file gives no channels and a length of 0, with the default rate, and reports
    // no failure; the caller has to look.
    if (reader == nullptr)
        return audio;
    audio.sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return audio;
}

void writeWav (const juce::File& file, const Audio& audio, int bitsPerSample)
{
    // FileOutputStream appends to a file that exists, so the old content has to go first.
    file.deleteFile();
    auto writer = createWavWriter (std::make_unique<juce::FileOutputStream> (file), audio.sampleRate,
                                   (int) audio.channels.size(), bitsPerSample);
    if (writer == nullptr)
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return;
    }
    std::vector<const float*> pointers;
    for (const auto& c : audio.channels)
        pointers.push_back (c.data());
    // The length is that of channel 0, so every other channel must be at least as long.
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) audio.length());
}

int runCommand (const std::vector<std::string>& command, std::string* outputText)
{
    juce::StringArray arguments;
    for (const auto& a : command)
        arguments.add (juce::String (a));

    juce::ChildProcess child;
    if (! child.start (arguments, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
        return -1;
    // The output is read to its end before the wait: a child that fills the pipe would otherwise
    // block and never finish. The wait itself is limited to ten minutes.
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (600000);
    if (outputText != nullptr)
        *outputText = text.toStdString();
    return (int) child.getExitCode();
}

int runCommandApart (const std::vector<std::string>& command, std::string& standardOutput, std::string& standardError,
                     const juce::File& workingFolder)
{
    // The strings are built before the fork, because allocating in the child could hang on a heap
    // lock another thread held at that moment.
    const auto folder = workingFolder.getFullPathName().toStdString();
    TempFolder temp;
    const auto outFile = temp.file ("stdout").getFullPathName().toStdString();
    const auto errFile = temp.file ("stderr").getFullPathName().toStdString();
    std::vector<char*> argv;
    // The pointers lead into `command`, which must not be empty. execv does not search PATH, so
    // the first entry has to be a path; a relative one is resolved after the change of folder.
    for (const auto& a : command)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    // Between fork and exec only calls that are safe in a child of a threaded process.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        const int out = ::open (outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open (errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 means the redirection or the folder failed, 127 that the program did not start.
        // _exit leaves the parent's copied stdio buffers unflushed and its exit handlers unrun.
        if (out < 0 || err < 0 || ::dup2 (out, STDOUT_FILENO) < 0 || ::dup2 (err, STDERR_FILENO) < 0
            || (! folder.empty() && ::chdir (folder.c_str()) != 0))
            ::_exit (126);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    standardOutput = temp.file ("stdout").loadFileAsString().toStdString();
    standardError = temp.file ("stderr").loadFileAsString().toStdString();
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

int runRenderer (const std::vector<std::string>& args, std::string* errorText)
{
    std::vector<std::string> command { KAVO_RENDER_TOOL };
    command.insert (command.end(), args.begin(), args.end());
    command.push_back ("--quiet");
    return runCommand (command, errorText);
}

TempFolder::TempFolder()
    // A unique name: test processes run in parallel and would race for "the next free" one.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kavo-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder() { folder.deleteRecursively(); }

} // namespace testaudio
