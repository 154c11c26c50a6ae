#include "RenderSession.h"

#include "ProfileFiles.h"

namespace
{
    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    void runEmptyBlock (SednaProcessor& processor, int numChannels)
    {
        juce::AudioBuffer<float> empty (numChannels, 0);
        juce::MidiBuffer midi;
        processor.processBlock (empty, midi);
    }
} // namespace

void fail (const std::string& message) { throw RenderError { message }; }

void restoreStateFile (SednaProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fail ("cannot read the session state '" + pathOf (file) + "'");

    const auto xml = SednaProcessor::readStateXml (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType().toString()))
        fail ("'" + pathOf (file) + "' is not a Kavo - Sedna session state");

    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void loadProfileFromFile (SednaProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        fail ("cannot read the profile '" + pathOf (file) + "': no such file");
    if (! loadProfileFile (processor, file))
        fail ("'" + pathOf (file) + "' is not a profile file (a KavoSednaProfile element with 256 bands)");
}

void startLearning (SednaProcessor& processor, int numChannels)
{
    processor.toggleLearn();
    runEmptyBlock (processor, numChannels);
}

void stopLearning (SednaProcessor& processor, int numChannels)
{
    if (processor.engine.learnRunning.load())
        processor.toggleLearn();
    runEmptyBlock (processor, numChannels);
    if (processor.engine.learnRunning.load())
        fail ("the LEARN pass did not finish");
}
