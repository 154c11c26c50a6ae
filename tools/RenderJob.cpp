/*
 * Renders one audio file through a processor of its own and writes the outputs the user asked for.
 * renderJob wraps a RenderRun, which opens the input, sets up the processor, feeds it block by
 * block and gathers measurements in a RenderAnalysis on the way. The side files are drawn from the
 * processor and those measurements after the last block, and everything is committed in one step
 * at the end. checkJobOutputs is a pass of its own that judges the paths without rendering. A
 * RenderError raised during a render becomes the error text of the JobResult.
 */
#include "RenderJob.h"

#include "DspMath.h"
#include "InputFile.h"
#include "ParameterHelp.h"
#include "PluginProcessor.h"
#include "ProfileFiles.h"
#include "RenderAnalysis.h"
#include "RenderReport.h"
#include "RenderSession.h"

#include <cmath>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

void setParameter (SednaProcessor& processor, const std::string& id, float normalised)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

// The family goes first and its coupling is applied at once, so that later
// settings override the family's values.
void applySettings (SednaProcessor& processor, const RenderOptions& options)
{
    // All texts are converted before the first parameter moves, so each conversion sees the
    // processor as it was on entry, whatever the order of the settings. An id given twice keeps
    // both entries, and the later one stands.
    std::vector<std::pair<std::string, float>> checked;
    for (const auto& [id, text] : options.settings)
        checked.emplace_back (id, normalisedValueFor (processor, id, text));

    for (const auto& [id, value] : checked)
        if (id == "family")
            setParameter (processor, id, value);
    processor.applyPendingFamilyNow();
    // Zero or more means a family is still waiting. The settings below rely on its values being in
    // place already, so the run does not go on.
    if (processor.pendingFamily.load() >= 0)
        fail ("the family change did not apply");

    for (const auto& [id, value] : checked)
        if (id != "family")
            setParameter (processor, id, value);
}

juce::AudioProcessor::BusesLayout layoutFor (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

// State first, then the --set values over it, then a profile file over the state's profile.
// The first block after preparation adopts whatever profile was installed here.
std::unique_ptr<SednaProcessor> createProcessor (const RenderOptions& options, const JobPaths& paths,
                                                 const juce::AudioFormatReader& reader)
{
    std::unique_ptr<SednaProcessor> processor (dynamic_cast<SednaProcessor*> (createPluginFilter()));
    if (! processor->setBusesLayout (layoutFor ((int) reader.numChannels)))
        fail ("the plug-in refused a " + std::to_string (reader.numChannels) + "-channel layout");

    if (paths.state.isSet())
        restoreStateFile (*processor, paths.state.file, paths.state.shown);
    applySettings (*processor, options);
    if (paths.profile.isSet())
        loadProfileFromFile (*processor, paths.profile.file, paths.profile.shown);

    // prepareToPlay does not record its arguments in the base class; this call does, so that
    // getSampleRate and getBlockSize already answer correctly inside it.
    processor->setRateAndBufferSizeDetails (reader.sampleRate, options.blockSize);
    processor->prepareToPlay (reader.sampleRate, options.blockSize);
    return processor;
}

// Takes the processor's output block by block, drops the first `delay` samples
// and keeps `length` samples: the stream then lines up with the input.
struct AlignedOutput
{
    // May be null when nothing is to be written. The counting below goes on regardless, which lets
    // a run that only learns reach done().
    AudioOutput* file = nullptr;
    juce::int64 toDrop = 0, length = 0, written = 0;

    // Returns the first sample kept and how many, so that the caller can measure them.
    std::pair<int, int> take (const juce::AudioBuffer<float>& block, int numSamples)
    {
        const int skip = (int) std::min<juce::int64> (toDrop, numSamples);
        toDrop -= skip;
        // What is left of the block after the skip, cut off at the samples still wanted. Once
        // `length` is reached this is zero and further calls keep nothing.
        const int keep = (int) std::max<juce::int64> (0, std::min<juce::int64> (numSamples - skip, length - written));
        if (file != nullptr)
            file->write (block, skip, keep);
        written += keep;
        return { skip, keep };
    }
    bool done() const { return written >= length; }
};

struct RenderRun
{
    const RenderOptions& options;
    const JobPaths& paths;
    std::atomic<float>& progress;
    // Filled in as the run goes, so a failed job still carries the warnings and figures gathered
    // before the failure.
    JobResult& result;
    RenderAnalysis analysis {};

    void run()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto input = openInputFile (formats, paths.input.file, paths.input.shown);
        if (input.truncated())
            result.warnings.push_back (truncationWarning (input, paths.input.shown));
        auto& reader = *input.reader;
        const int channels = (int) reader.numChannels;

        // Created before the audio outputs are opened, so a layout or setting that is refused
        // stops the run while no output is open yet.
        auto processor = createProcessor (options, paths, reader);
        auto output = openAudioOutput (paths.output, reader);
        auto delta = openAudioOutput (paths.delta, reader);
        if (paths.learn.isSet())
            startLearning (*processor, channels);

        render (*processor, reader, output.get(), delta.get());
        const auto resonances = findResonances (analysis, 16);

        // Every output is finished in its partial file first, then all are moved into place
        // together: a failure or a stop by a signal leaves none of them.
        std::vector<std::unique_ptr<PartialFile>> sideFiles;
        // Has to come before writeResonances: it stops the learning, and the bands listed there
        // are read from the profile that results.
        writeSessionFiles (*processor, channels, sideFiles);
        writeResonances (*processor, resonances, sideFiles);
        if (paths.report.isSet())
        {
            const ReportFacts facts { paths.input.file.getFileName().toStdString(), result.seconds, reader.sampleRate,
                                      result.latency };
            const auto png = encodeReport (paths.report, drawReport (*processor, analysis, facts));
            sideFiles.push_back (partialWith (paths.report, png.getData(), png.getSize()));
        }
        // These are borrowed pointers. sideFiles, output and delta own the files and must live
        // until the commit is over.
        std::vector<PartialFile*> all;
        for (auto& file : sideFiles)
            all.push_back (file.get());
        for (auto* audio : { output.get(), delta.get() })
            if (audio != nullptr)
            {
                audio->finish();
                all.push_back (&audio->file());
            }
        commitTogether (all, options.force);
        processor->releaseResources();
        result.ok = true;
    }

    static std::unique_ptr<PartialFile> partialWith (const UserPath& path, const void* data, size_t size)
    {
        auto file = std::make_unique<PartialFile> (path);
        file->write (data, size);
        return file;
    }

    void writeSessionFiles (SednaProcessor& processor, int channels, std::vector<std::unique_ptr<PartialFile>>& files)
    {
        if (paths.learn.isSet())
        {
            stopLearning (processor, channels);
            const auto saved = learntProfilePath (paths.learn);
            const auto name = saved.file.getFileNameWithoutExtension();
            const auto text = profileFileElement (processor.readProfile(), name).toString();
            files.push_back (partialWith (saved, text.toRawUTF8(), text.getNumBytesAsUTF8()));
            // Done before the state is captured below, so that with --save-state the processor
            // already holds the profile under its new name.
            processor.setProfileName (name);
            result.notes.push_back ("profile saved to " + saved.shown);
        }
        if (paths.saveState.isSet())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            files.push_back (partialWith (paths.saveState, state.getData(), state.getSize()));
        }
    }

    void writeResonances (SednaProcessor& processor, const std::vector<Resonance>& resonances,
                          std::vector<std::unique_ptr<PartialFile>>& files)
    {
        if (! paths.resonances.isSet())
            return;
        std::vector<ProfileBand> learnt;
        if (paths.learn.isSet())
            learnt = strongestBands (processor.readProfile(), 8);
        const auto* learntBands = paths.learn.isSet() ? &learnt : nullptr;
        const auto json = resonancesJson (paths.input.shown, resonances, learntBands);
        files.push_back (partialWith (paths.resonances, json.data(), json.size()));
        result.notes.push_back ("resonances cut in " + paths.input.shown + " (also in " + paths.resonances.shown
                                + "):\n" + resonanceTable (resonances, learntBands));
    }

    std::unique_ptr<AudioOutput> openAudioOutput (const UserPath& path, const juce::AudioFormatReader& reader)
    {
        if (! path.isSet())
            return nullptr;
        const auto format = outputFormatFor (path);
        return std::make_unique<AudioOutput> (path, format, sampleFormatFor (format, options.bits), reader.sampleRate,
                                              (int) reader.numChannels);
    }

    // Feeds the file plus `latency` samples of silence and drops the first `latency`
    // output samples, so that the output lines up with the input; the delta likewise.
    void render (SednaProcessor& processor, juce::AudioFormatReader& reader, AudioOutput* output, AudioOutput* delta)
    {
        const int channels = (int) reader.numChannels;
        const juce::int64 length = reader.lengthInSamples;
        const int n = options.blockSize;
        result.latency = processor.getLatencySamples();
        result.seconds = (double) length / reader.sampleRate;

        juce::AudioBuffer<float> buffer (channels, n);
        juce::MidiBuffer midi;
        analysis.prepare (reader.sampleRate, processor.engine.numBins, processor.engine.fftSize, length);
        const bool spectra = paths.report.isSet();
        AlignedOutput aligned { output, result.latency, length };
        juce::AudioBuffer<float> deltaBuffer (channels, n);
        AlignedOutput alignedDelta { delta, processor.engine.deltaTapDelay(), length };
        // The engine is lent raw pointers into deltaBuffer, so the tap has to be cleared again
        // before this function returns and the buffer goes away.
        if (delta != nullptr)
            processor.engine.deltaTap = deltaBuffer.getArrayOfWritePointers();
        float peakIn = 0.0f, peakOut = 0.0f;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // The loop is driven by the samples kept, not by those read. With 1000 input samples,
        // blocks of 512 and a latency of 700 it reads 512, then 488, then nothing twice. The
        // output drops 512, then drops 188 and keeps 324, then keeps 512, then the last 164, which
        // makes 1000 after four blocks.
        for (juce::int64 readPos = 0; ! aligned.done(); readPos += n)
        {
            // processBlock leaves its output in this buffer, so it is cleared each time. The rest
            // of a short last block and the blocks after the end are then silence.
            buffer.clear();
            const auto available = std::min<juce::int64> (n, std::max<juce::int64> (0, length - readPos));
            if (available > 0)
            {
                reader.read (&buffer, 0, (int) available, readPos, true, channels > 1);
                peakIn = std::max (peakIn, buffer.getMagnitude (0, (int) available));
                if (spectra)
                    analysis.addInput (buffer, 0, (int) available);
            }

            processor.processBlock (buffer, midi);
            // Must follow processBlock, since it reads the cut the engine has just made. Only
            // samples shared with the input are counted: 488 for the second block of the example
            // above, then 0.
            analysis.addCut (processor.engine, readPos, (int) std::max<juce::int64> (0, available));

            alignedDelta.take (deltaBuffer, n);
            const auto [first, kept] = aligned.take (buffer, n);
            if (kept > 0)
                peakOut = std::max (peakOut, buffer.getMagnitude (first, kept));
            if (spectra && kept > 0)
                analysis.addOutput (buffer, first, kept);
            // Stays at 0 while the latency is being dropped and reaches 1 with the block that
            // completes the output.
            progress.store ((float) aligned.written / (float) std::max<juce::int64> (1, length));
        }

        processor.engine.deltaTap = nullptr;
        // This is elapsed time on the clock from before the first block to after the last, with
        // file reading, writing and analysis included.
        result.cpuSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        result.peakInDb = kavofr::toDb (peakIn);
        result.peakOutDb = kavofr::toDb (peakOut);
        result.meanCutDb = analysis.meanCutWhileCuttingDb();
        result.cutShare = analysis.cutTimeShare();
    }
};

} // namespace

UserPath learntProfilePath (const UserPath& requested)
{
    const juce::String shown (requested.shown);
    // The dot counts only after the last slash. "takes/bass.wav" becomes "takes/bass.sdnp", while
    // "my.takes/bass" has its dot at 2 and its slash at 8 and becomes "my.takes/bass.sdnp".
    // Without either, both searches give -1 and the extension is added.
    const bool hasExtension = shown.lastIndexOfChar ('.') > shown.lastIndexOfChar ('/');
    const auto base = hasExtension ? shown.upToLastOccurrenceOf (".", false, false) : shown;
    return { (base + ".sdnp").toStdString(), requested.file.withFileExtension ("sdnp") };
}

std::vector<UserPath> jobOutputs (const JobPaths& paths)
{
    std::vector<UserPath> outputs;
    for (const auto* path : { &paths.output, &paths.saveState, &paths.delta, &paths.report, &paths.resonances })
        if (path->isSet())
            outputs.push_back (*path);
    // Lists the name writeSessionFiles will really use, so the checks apply to that file and not
    // to the one typed.
    if (paths.learn.isSet())
        outputs.push_back (learntProfilePath (paths.learn));
    return outputs;
}

void checkJobOutputs (const RenderOptions& options, const JobPaths& paths, std::vector<juce::File> inputs)
{
    // Whatever the run reads is an input, never written, --force or not.
    for (const auto* read : { &paths.state, &paths.profile })
        if (read->isSet())
            inputs.push_back (read->file);

    if (! options.batch() && paths.output.file.isDirectory())
        fail ("cannot write " + paths.output.shown + ": it is a folder; to render into it, use --out-dir");
    // The returned formats are dropped. The calls are made here so that an extension or --bits
    // value that cannot be used shows up before any rendering.
    if (paths.output.isSet())
        sampleFormatFor (outputFormatFor (paths.output), options.bits);
    if (paths.delta.isSet())
        sampleFormatFor (outputFormatFor (paths.delta), options.bits);

    const auto outputs = jobOutputs (paths);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        // The audio output is first in the list only when it is set. In a run that only learns,
        // entry 0 is a side output and must not count as the single output.
        const bool singleOutput = ! options.batch() && i == 0 && paths.output.isSet();
        checkOutputPath (outputs[i], inputs, options.force, singleOutput);
        for (size_t j = 0; j < i; ++j)
            if (outputsCollide (outputs[i].file, outputs[j].file))
                fail ("cannot write " + outputs[i].shown + ": two outputs of the run are that file");
    }
    // A loop of its own, so that no leftover is deleted before every path has been checked.
    for (const auto& output : outputs)
        removeLeftoverPartial (output);
}

JobResult renderJob (const RenderOptions& options, const JobPaths& paths, std::atomic<float>& progress)
{
    JobResult result;
    result.input = paths.input.shown;
    try
    {
        RenderRun { options, paths, progress, result }.run();
    }
    catch (const RenderError& e)
    {
        result.ok = false;
        result.error = e.message;
    }
    return result;
}
