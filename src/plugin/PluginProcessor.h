#pragma once

#include <JuceHeader.h>

#include "Engine.h"

#include <atomic>
#include <memory>
#include <vector>

class SednaProcessor : public juce::AudioProcessor,
                       public juce::VST3ClientExtensions,
                       private juce::AudioProcessorValueTreeState::Listener
{
public:
    SednaProcessor();
    ~SednaProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The host's own bypass (the switch a format's wrapper adds when the processor names no
    // bypass parameter): the engine keeps running and fades to the input delayed by the
    // reported latency, as the `bypass` parameter does, whose value it leaves alone.
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The VST3 wrapper hands over the host's context here; see keepsDeclaredBuses.
    void setIHostApplication (Steinberg::FUnknown* hostContext) override;
#if JUCE_MAJOR_VERSION >= 8
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return this; }
#endif

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The XML of a state block in the framework's binary envelope, or null when the block
    // is not one or its text fails the checks that guard the framework's XML reader.
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);
    kavofr::Params readParams() const;

    // Profile and LEARN hand-overs to the engine, for the message thread.
    void toggleLearn();
    void installProfile (const kavofr::Profile& values);
    void clearProfile();
    kavofr::Profile readProfile();
    bool takeLearnNotice(); // true once after a LEARN pass finished; names a profile it learnt

    // A host may save or restore the state off the message thread, so the name is
    // read and written through these.
    void setProfileName (const juce::String& name);
    juce::String getProfileName() const;

    // The family listener. Public so that the coupling can be driven without a host.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Applies a family change still waiting for the message loop at once (offline
    // renders, which run no message loop).
    void applyPendingFamilyNow();

    // Message thread: what the stand-alone window says about its audio device while none is open, else empty.
    juce::String audioDeviceNotice;
    juce::AudioProcessorValueTreeState apvts;
    kavofr::Engine engine;
    // A family change noted by the listener, on whatever thread the change arrived; the message
    // thread applies it within a few milliseconds.
    std::atomic<int> pendingFamily { -1 };
    std::atomic<bool> restoringState { false };

    // True while the host's own bypass is engaged (set at every block by the audio thread;
    // the window may read it).
    std::atomic<bool> hostBypassed { false };

private:
    // Set for a VST3 host that keeps feeding the buses it was first shown whatever
    // arrangement it asks for later (Ardour asks for mono on a mono track and still passes
    // two channels, which the wrapper then replaces with silence): such a host gets only
    // the declared stereo buses and maps its tracks onto them itself.
    std::atomic<bool> keepsDeclaredBuses { false };

    // Such a host asks for one channel on a bus where the track has one (Ardour asks for a
    // mono output on a mono track with strict I/O), is refused, and then passes the track's
    // channel with silence beside it. The engine then runs as one channel on the first, so the
    // track sounds as through a mono instance: a silent second channel would halve the power
    // that detection, the glue and the level match see. isBusesLayoutSupported records what
    // is asked; prepareToPlay, which follows the host's arrangement calls, reads it.
    enum : int
    {
        askedAnything = 1,
        askedOneChannel = 2
    };
    mutable std::atomic<int> arrangementsAsked { 0 };
    std::atomic<bool> hostFeedsOneChannel { false };

    // One block, host-bypassed or not.
    void runBlock (juce::AudioBuffer<float>& buffer, bool bypassedByHost);
    // The settings for the engine: the parameters, with the host's bypass joined to `bypass`.
    kavofr::Params engineParams() const;

    // Applies the pending family; runs on the message thread through familyLink's timer.
    void handleAsyncUpdate();

    // A tree with exactly one PARAM per parameter of the layout: the value `source`
    // holds for it when that reads as a finite number, else the current value (or the
    // default, when the current one is not finite either).
    juce::ValueTree withEveryParameter (const juce::ValueTree& source) const;

    struct FamilyLink;
    juce::ReferenceCountedObjectPtr<FamilyLink> familyLink;

    // Behind profileNameLock: setProfileName and getProfileName are the way in.
    juce::String profileName;
    mutable juce::SpinLock profileNameLock;

    // Raw parameter values in the order of the parameter table, looked up once: readParams must not search by
    // ID on the audio thread.
    std::vector<std::atomic<float>*> raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SednaProcessor)
};
