#include "RenderSession.h"

#include "ProfileFiles.h"
#include "XmlChecks.h"

namespace
{
void runEmptyBlock (SednaProcessor& processor, int numChannels)
{
    juce::AudioBuffer<float> empty (numChannels, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
}
} // namespace

void fail (const std::string& message) { throw RenderError { message }; }

void restoreStateFile (SednaProcessor& processor, const juce::File& file, const std::string& shownPath)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile())
        fail ("cannot read " + shownPath + ": no such file");
    // The framework's envelope (a magic, a length and a closing zero) around at most the
    // largest document the state reader takes.
    if (file.getSize() > (juce::int64) maxXmlBytes + 9)
        fail ("cannot read " + shownPath + ": too large for a session state ("
              + juce::File::descriptionOfSizeInBytes (file.getSize()).toStdString() + "; a state is at most 1 MB)");
    if (! file.loadFileAsData (data))
        fail ("cannot read " + shownPath);

    const auto xml = SednaProcessor::readStateXml (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType().toString()))
        fail ("cannot read " + shownPath + ": not a Kavo - Sedna session state");

    processor.setStateInformation (data.getData(), (int) data.getSize());
}

void loadProfileFromFile (SednaProcessor& processor, const juce::File& file, const std::string& shownPath)
{
    if (! file.existsAsFile())
        fail ("cannot read " + shownPath + ": no such file");
    const auto loaded = loadProfileFile (file);
    if (! loaded)
        fail ("cannot read " + shownPath + ": not a profile file (a KavoSednaProfile element with 256 bands)");
    processor.installProfile (loaded->profile);
    processor.setProfileName (loaded->name);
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
