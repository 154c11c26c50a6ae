// sedna-host-check: loads a built plug-in bundle through JUCE's own hosting
// classes, the way a host would, and reports what the host sees as key=value lines.
#include <JuceHeader.h>

#include <cmath>
#include <iostream>

namespace
{

void report (const juce::String& key, const juce::String& value) { std::cout << key << "=" << value << std::endl; }

juce::AudioProcessorParameter* findByName (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// Processes a second of a 440 Hz sine in 512-sample blocks on every channel; returns the
// output peak, or -1 when not finite.
float processSine (juce::AudioPluginInstance& plugin, double sampleRate, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int t = 0;
    for (int block = 0; block < (int) sampleRate / 512; ++block)
    {
        for (int i = 0; i < 512; ++i, ++t)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (
                    c, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t / sampleRate));
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const float s = buffer.getSample (c, i);
                if (! std::isfinite (s))
                    return -1.0f;
                peak = std::max (peak, std::abs (s));
            }
    }
    return peak;
}

// Runs the message loop (and `step`) until `done` holds, for at most five seconds.
template <typename Done, typename Step>
void waitFor (Done done, Step step)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
    {
        step();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats,
                                                 const juce::PluginDescription& d, double sampleRate)
{
    juce::String error;
    auto instance = formats.createPluginInstance (d, sampleRate, 512, error);
    if (instance == nullptr)
        report ("error", error);
    return instance;
}

int run (const juce::String& formatName, const juce::String& path, const juce::File& searchFolder)
{
    juce::AudioPluginFormatManager formats;
    // JUCE 8.0.11 replaced the member function with a free one.
#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 11))
    juce::addDefaultFormatsToManager (formats);
#else
    formats.addDefaultFormats();
#endif

    juce::AudioPluginFormat* format = nullptr;
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == formatName)
            format = formats.getFormat (i);
    if (format == nullptr)
    {
        report ("error", "no hosting support for " + formatName);
        return 1;
    }

    if (searchFolder != juce::File())
        format->searchPathsForPlugins (juce::FileSearchPath (searchFolder.getFullPathName()), false);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, path);
    if (found.isEmpty())
    {
        report ("error", "no plug-in found in " + path);
        return 1;
    }

    const double sampleRate = 48000.0;
    const auto& description = *found[0];
    report ("name", description.name);
    report ("manufacturer", description.manufacturerName);
    report ("category", description.category);

    auto plugin = load (formats, description, sampleRate);
    if (plugin == nullptr)
        return 1;

    report ("parameters", juce::String (plugin->getParameters().size()));
    plugin->setPlayConfigDetails (2, 2, sampleRate, 512);
    plugin->prepareToPlay (sampleRate, 512);
    report ("latency", juce::String (plugin->getLatencySamples()));
    report ("peakZeroLatency", juce::String (processSine (*plugin, sampleRate), 4));

    auto* lowLatency = findByName (*plugin, "Latenza zero");
    auto* lift = findByName (*plugin, "Lift");
    if (lowLatency == nullptr || lift == nullptr)
    {
        report ("error", "parameters not found by name");
        return 1;
    }
    lowLatency->setValueNotifyingHost (0.0f);
    lift->setValueNotifyingHost (0.8f);
    report ("peakFullQuality", juce::String (processSine (*plugin, sampleRate), 4));
    // Wrappers pass a latency change on to the host from the message thread.
    waitFor ([&] { return plugin->getLatencySamples() != 0; }, [] {});
    report ("latencyFullQuality", juce::String (plugin->getLatencySamples()));

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->releaseResources();
    plugin.reset();

    auto restored = load (formats, description, sampleRate);
    if (restored == nullptr)
        return 1;
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // Some formats report restored values to the host only from the audio callback.
    restored->setPlayConfigDetails (2, 2, sampleRate, 512);
    restored->prepareToPlay (sampleRate, 512);
    auto* restoredLift = findByName (*restored, "Lift");
    juce::AudioBuffer<float> silence (2, 512);
    juce::MidiBuffer midi;
    waitFor ([&] { return std::abs (restoredLift->getValue() - restoredLift->getDefaultValue()) > 1e-3f; },
             [&] {
                 silence.clear();
                 restored->processBlock (silence, midi);
             });
    report ("restoredLift", juce::String (findByName (*restored, "Lift")->getValue(), 3));
    report ("restoredLowLatency", juce::String (findByName (*restored, "Latenza zero")->getValue(), 1));

    // A change the plug-in makes itself: choosing a family loads its twelve values, which
    // the host must learn from the plug-in.
    auto* family = findByName (*restored, "Famiglia");
    auto* focusLo = dynamic_cast<juce::HostedAudioProcessorParameter*> (findByName (*restored, "Focus basso"));
    if (family == nullptr || focusLo == nullptr)
    {
        report ("error", "family parameters not found by name");
        return 1;
    }
    const auto before = focusLo->getValue();
    family->setValueNotifyingHost (3.0f / 7.0f);
    waitFor ([&] { return focusLo->getValue() != before; },
             [&] {
                 silence.clear();
                 restored->processBlock (silence, midi);
             });
    report ("familyFocusLo", focusLo->getCurrentValueAsText());
    report ("familyText", family->getCurrentValueAsText());

    // The two-item choice as the host sees it: its steps (2 would make a switch of it) and its two names.
    if (auto* detector = findByName (*restored, "Rilevamento"))
    {
        report ("detectorSteps", juce::String (detector->getNumSteps()));
        report ("detectorTexts", detector->getText (0.0f, 64) + "|" + detector->getText (1.0f, 64));
    }

    // A host that negotiates a mono track: the layout it asks for, then audio on one channel.
    restored->releaseResources();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    const bool monoAccepted = restored->setBusesLayout (mono);
    report ("monoLayout", monoAccepted ? "1" : "0");
    if (monoAccepted)
    {
        restored->prepareToPlay (sampleRate, 512);
        report ("peakMono", juce::String (processSine (*restored, sampleRate, 1), 4));
    }
    return 0;
}

} // namespace

// VST3 plug-ins are found by their bundle path; LV2 plug-ins by their URI, in
// the folder that holds the bundle.
int main (int argc, char** argv)
{
    const juce::String format = argc > 1 ? argv[1] : "";
    if (! ((format == "VST3" && argc == 3) || (format == "LV2" && argc == 4)))
    {
        std::cerr << "usage: sedna-host-check VST3 BUNDLE | sedna-host-check LV2 BUNDLE URI" << std::endl;
        return 2;
    }
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (format == "LV2")
        return run (format, argv[3], bundle.getParentDirectory());
    return run (format, bundle.getFullPathName(), {});
}
