// sedna-render: renders an audio file through the plug-in, offline.
#include <JuceHeader.h>

#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "WavWriter.h"
#include "RenderSession.h"
#include "InputFile.h"
#include "PartialFiles.h"

#include <cmath>
#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

bool parseNumber (const std::string& text, double& value)
{
    const auto t = juce::String (text).trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    char* end = nullptr;
    value = std::strtod (t.toRawUTF8(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (value);
}

// Checks "id=value" against the parameter and returns the normalised value.
float normalisedValueFor (SednaProcessor& processor, const std::string& id, const std::string& text)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
        fail ("unknown parameter '" + id + "'");

    double value = 0.0;
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto t = juce::String (text).toLowerCase();
        if (t == "1" || t == "true" || t == "on")
            return 1.0f;
        if (t == "0" || t == "false" || t == "off")
            return 0.0f;
        fail ("bad value '" + text + "' for " + id + ": expected 0 or 1");
    }
    if (! parseNumber (text, value))
        fail ("bad value '" + text + "' for " + id + ": not a number");

    const auto& range = parameter->getNormalisableRange();
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        if (value != std::floor (value) || value < 0 || value >= choice->choices.size())
            fail ("bad value '" + text + "' for " + id + ": expected an index from 0 to "
                  + std::to_string (choice->choices.size() - 1));
    }
    else if (value < range.start || value > range.end)
    {
        fail ("value " + text + " for " + id + " is outside its range " + juce::String (range.start).toStdString()
              + " ... " + juce::String (range.end).toStdString());
    }
    return range.convertTo0to1 ((float) value);
}

void setParameter (SednaProcessor& processor, const std::string& id, float normalised)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

// The family goes first and its coupling runs on the message loop, so that
// later settings override the family's values.
void applySettings (SednaProcessor& processor, const RenderOptions& options)
{
    std::vector<std::pair<std::string, float>> checked;
    for (const auto& [id, text] : options.settings)
        checked.emplace_back (id, normalisedValueFor (processor, id, text));

    for (const auto& [id, value] : checked)
        if (id == "family")
            setParameter (processor, id, value);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    while (processor.pendingFamily.load() >= 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    for (const auto& [id, value] : checked)
        if (id != "family")
            setParameter (processor, id, value);
}

std::unique_ptr<juce::AudioFormatWriter> createFloatWavWriter (const juce::File& file, double sampleRate, int channels)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        fail ("cannot write '" + file.getFullPathName().toStdString() + "'");
    auto writer = createWavWriter (std::move (stream), sampleRate, channels, 32);
    if (writer == nullptr)
        fail ("cannot write a WAV file to '" + file.getFullPathName().toStdString() + "'");
    return writer;
}

struct RenderSummary
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    int latency = 0;
};

void printProgress (juce::int64 done, juce::int64 total)
{
    std::cerr << "\rrendering " << (int) (100 * done / std::max<juce::int64> (1, total)) << " %" << std::flush;
}

// Feeds the file plus `latency` samples of silence and drops the first `latency`
// output samples, so that the output lines up with the input.
RenderSummary render (SednaProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                      const RenderOptions& options)
{
    const int channels = (int) reader.numChannels;
    const juce::int64 length = reader.lengthInSamples;
    const int latency = processor.getLatencySamples();
    const bool showProgress = ! options.quiet && length > (juce::int64) (5.0 * reader.sampleRate);

    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;
    juce::int64 readPos = 0, toDrop = latency, written = 0, lastProgress = -1;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (written < length)
    {
        const int n = options.blockSize;
        buffer.clear();
        const auto available = std::min<juce::int64> (n, std::max<juce::int64> (0, length - readPos));
        if (available > 0)
            reader.read (&buffer, 0, (int) available, readPos, true, channels > 1);
        readPos += n;

        processor.processBlock (buffer, midi);

        const int skip = (int) std::min<juce::int64> (toDrop, n);
        toDrop -= skip;
        const int keep = (int) std::min<juce::int64> (n - skip, length - written);
        if (keep > 0 && ! writer.writeFromAudioSampleBuffer (buffer, skip, keep))
            fail ("writing the output failed");
        written += std::max (0, keep);

        if (showProgress && written * 20 / length != lastProgress)
        {
            lastProgress = written * 20 / length;
            printProgress (written, length);
        }
    }
    if (showProgress)
        std::cerr << "\r" << std::string (20, ' ') << "\r";

    return { (double) length / reader.sampleRate, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, latency };
}

juce::AudioProcessor::BusesLayout layoutFor (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

// Every file the run may write, resolved against the working directory.
struct RunFiles
{
    juce::File input, output, state, profile, saveState, learn;
};

RunFiles resolveFiles (const RenderOptions& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    auto resolve = [&cwd] (const std::string& path) { return path.empty() ? juce::File() : cwd.getChildFile (juce::String (path)); };
    return { resolve (options.input),     resolve (options.output),        resolve (options.stateFile),
             resolve (options.profileFile), resolve (options.saveStateFile), resolve (options.learnFile) };
}

void requireOutputFolders (const RunFiles& files)
{
    for (const auto& file : { files.output, files.saveState, files.learn })
        if (file != juce::File())
            requireFolderOf (file);
}

// State first, then the --set values over it, then a profile file over the state's profile.
// The first block after preparation adopts whatever profile was installed here.
std::unique_ptr<SednaProcessor> createProcessor (const RenderOptions& options, const RunFiles& files,
                                                 const juce::AudioFormatReader& reader)
{
    std::unique_ptr<SednaProcessor> processor (dynamic_cast<SednaProcessor*> (createPluginFilter()));
    if (! processor->setBusesLayout (layoutFor ((int) reader.numChannels)))
        fail ("the plug-in refused a " + std::to_string (reader.numChannels) + "-channel layout");

    if (files.state != juce::File())
        restoreStateFile (*processor, files.state);
    applySettings (*processor, options);
    if (files.profile != juce::File())
        loadProfileFromFile (*processor, files.profile);

    processor->setRateAndBufferSizeDetails (reader.sampleRate, options.blockSize);
    processor->prepareToPlay (reader.sampleRate, options.blockSize);
    return processor;
}

// After the last block: finishes the LEARN pass and writes the profile and the state,
// recording each file in `written`.
void writeSessionFiles (SednaProcessor& processor, const RunFiles& files, int channels, juce::Array<juce::File>& written)
{
    if (files.learn != juce::File())
    {
        stopLearning (processor, channels);
        writeLearntProfile (processor, files.learn);
        written.add (learntProfileFile (files.learn));
    }
    if (files.saveState != juce::File())
    {
        writeStateFile (processor, files.saveState);
        written.add (files.saveState);
    }
}

// Renders into a hidden sibling of the output; the output appears only when the
// profile and state files were written too, and nothing is left on failure.
RenderSummary renderAll (SednaProcessor& processor, juce::AudioFormatReader& reader, const RenderOptions& options,
                         const RunFiles& files)
{
    const int channels = (int) reader.numChannels;
    const auto partial = files.output.getSiblingFile ("." + files.output.getFileName() + ".part");
    juce::Array<juce::File> written;
    const int partialSlot = partialfiles::add (partial);
    try
    {
        written.add (partial);
        auto writer = createFloatWavWriter (partial, reader.sampleRate, channels);
        if (files.learn != juce::File())
            startLearning (processor, channels);
        const auto summary = render (processor, reader, *writer, options);
        writer.reset();

        writeSessionFiles (processor, files, channels, written);
        if (! partial.moveFileTo (files.output))
            fail ("cannot write '" + files.output.getFullPathName().toStdString() + "'");
        partialfiles::forget (partialSlot);
        return summary;
    }
    catch (...)
    {
        for (const auto& file : written)
            file.deleteFile();
        partialfiles::forget (partialSlot);
        throw;
    }
}

void printSummary (const RenderSummary& summary, const juce::File& output)
{
    std::cerr << "rendered " << juce::String (summary.seconds, 2) << " s in " << juce::String (summary.cpuSeconds, 2)
              << " s (" << juce::String (summary.seconds / std::max (1e-6, summary.cpuSeconds), 1)
              << "x real time), latency " << summary.latency << " samples compensated -> "
              << output.getFullPathName() << std::endl;
}

int run (const RenderOptions& options)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    const auto files = resolveFiles (options);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto input = openInputFile (formats, files.input, options.input);
    auto& reader = input.reader;
    if (input.truncated())
        std::cerr << "sedna-render: warning: " << truncationWarning (input, options.input) << std::endl;
    requireOutputFolders (files);

    auto processor = createProcessor (options, files, *reader);
    const auto summary = renderAll (*processor, *reader, options, files);
    processor->releaseResources();

    if (! options.quiet)
        printSummary (summary, files.output);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const auto parsed = parseRenderOptions (std::vector<std::string> (argv + 1, argv + argc));
    if (parsed.helpRequested)
    {
        std::cout << renderUsage();
        return 0;
    }
    if (! parsed.options)
    {
        std::cerr << "sedna-render: error: " << parsed.error << "\n" << renderUsage();
        return 2;
    }
    partialfiles::installSignalHandlers();
    try
    {
        return run (*parsed.options);
    }
    catch (const RenderError& e)
    {
        std::cerr << "sedna-render: error: " << e.message << std::endl;
        return 1;
    }
}
