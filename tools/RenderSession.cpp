/*
 * Readies a processor for a render from state and profile files, and starts and ends a LEARN pass
 * around it. Both loaders check their file before touching the processor, so a rejected file
 * leaves it unchanged. Failures leave as a thrown RenderError.
 */
#include "RenderSession.h"

#include "ProfileFiles.h"
#include "XmlChecks.h"

namespace
{
// With zero samples the processor runs its block handling without consuming any audio.
void runEmptyBlock (SednaProcessor& processor, int numChannels)
{
    juce::AudioBuffer<float> empty (numChannels, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
}

void checkReadable (const juce::File& file, const std::string& shownPath)
{
    if (file.isDirectory())
        fail ("cannot read " + shownPath + ": it is a folder");
    if (! file.existsAsFile())
        fail ("cannot read " + shownPath + ": no such file");
}
} // namespace

void fail (const std::string& message) { throw RenderError { message }; }

void restoreStateFile (SednaProcessor& processor, const juce::File& file, const std::string& shownPath)
{
    juce::MemoryBlock data;
    checkReadable (file, shownPath);
    // The framework's envelope (a magic, a length and a closing zero) around at most the
    // largest document the state reader takes. A file's size is checked before a byte of
    // it is read; a pipe's, as it is read.
    const auto reading = readWholeFile (file, maxXmlBytes + 9, data);
    // The size is named only when it is known; a pipe can report 0.
    if (reading == WholeFile::tooLarge)
        fail ("cannot read " + shownPath + ": too large for a session state ("
              + (file.getSize() > 0 ? juce::File::descriptionOfSizeInBytes (file.getSize()).toStdString() + "; " : "")
              + "a state is at most 1 MB)");
    if (reading != WholeFile::read)
        fail ("cannot read " + shownPath);

    // setStateInformation returns no result, so the data is parsed here first to catch a wrong
    // document.
    const auto xml = SednaProcessor::readStateXml (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType().toString()))
        fail ("cannot read " + shownPath + ": not a Kavo - Sedna session state");

    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void loadProfileFromFile (SednaProcessor& processor, const juce::File& file, const std::string& shownPath)
{
    checkReadable (file, shownPath);
    const auto loaded = loadProfileFile (file);
    if (! loaded)
        fail ("cannot read " + shownPath + ": not a profile file (a KavoSednaProfile element with 256 bands)");
    processor.installProfile (loaded->profile);
    processor.setProfileName (loaded->name);
}

void startLearning (SednaProcessor& processor, int numChannels)
{
    // The toggle is unconditional, so learning must not be running yet.
    processor.toggleLearn();
    runEmptyBlock (processor, numChannels);
}

void stopLearning (SednaProcessor& processor, int numChannels)
{
    // If learning has already ended, another toggle would start a new pass.
    if (processor.engine.learnRunning.load())
        processor.toggleLearn();
    runEmptyBlock (processor, numChannels);
    // The empty block should have cleared the flag; if it is still set, no finished profile can be
    // relied on.
    if (processor.engine.learnRunning.load())
        fail ("the LEARN pass did not finish");
}
