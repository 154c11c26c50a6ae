#include "PluginProcessor.h"

#include "FrameworkTexts.h"
#include "NumberText.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "ProfileText.h"
#include "Vst3HostName.h"
#include "XmlChecks.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace
{
// The text of a state value as a number, when it is one and finite as a float.
std::optional<float> finiteNumber (const juce::var& value)
{
    if (value.isVoid())
        return {};
    double read = 0.0;
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return {};
        read = readNumberText (text.toStdString());
    }
    else
        read = (double) value;
    const auto number = (float) read;
    if (! std::isfinite (number))
        return {};
    return number;
}
} // namespace

// How often the message thread looks for a family change the listener noted.
constexpr int familyFetchMilliseconds = 10;

// Applies a noted family change on the message thread. The listener may run on the audio thread,
// which posts no message (the framework's message queue locks and may grow), so this looks for
// one on a timer. It is reference-counted and outlives the processor: the destructor cuts the
// link under its lock, so a callback that is running finishes first and later ones find no
// processor, and the last reference goes on the message thread, after any callback still
// running there.
struct SednaProcessor::FamilyLink : juce::ReferenceCountedObject, juce::Timer
{
    void timerCallback() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (processor != nullptr)
            processor->handleAsyncUpdate();
    }

    std::mutex lock;
    SednaProcessor* processor = nullptr;
};

SednaProcessor::SednaProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KavoSedna", createLayout()), familyLink (new FamilyLink())
{
    // Before any window of this binary's framework copy appears: every format creates the processor first.
    kavo::installItalianTexts();
    familyLink->processor = this;
    for (const auto& row : kavo::parameterTable())
        raw.push_back (apvts.getRawParameterValue (row.id));

    apvts.addParameterListener ("family", this);
    familyLink->startTimer (familyFetchMilliseconds);
}

SednaProcessor::~SednaProcessor()
{
    {
        const std::lock_guard<std::mutex> guard (familyLink->lock);
        familyLink->processor = nullptr;
    }
    familyLink->stopTimer();
    apvts.removeParameterListener ("family", this);
    // On another thread the message thread may be in the link's callback right now.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([link = std::move (familyLink)] {});
}

const juce::String SednaProcessor::getName() const { return "Kavo - Sedna"; }

kavofr::Params SednaProcessor::readParams() const
{
    kavofr::Params p;
    const auto table = kavo::parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto* value = raw[i]; // the layout is built from the same table, so none is missing
        if (value == nullptr)
            continue;
        const auto& row = table[i];
        if (row.value != nullptr)
            p.*row.value = value->load();
        else if (row.on != nullptr)
            p.*row.on = value->load() > 0.5f;
        else if (row.detector != nullptr)
            p.*row.detector = value->load() > 0.5f ? kavofr::Detector::harmonic : kavofr::Detector::spectral;
    }
    return p;
}

kavofr::Params SednaProcessor::engineParams() const
{
    auto p = readParams();
    p.bypass = p.bypass || hostBypassed.load();
    return p;
}

void SednaProcessor::prepareToPlay (double sampleRate, int)
{
    // Arrangements asked since the last prepare (a host asks while the processor is inactive);
    // none asked keeps what the host asked before.
    const int asked = arrangementsAsked.exchange (0);
    if (asked != 0)
        hostFeedsOneChannel.store ((asked & askedOneChannel) != 0);
    engine.params = engineParams();
    engine.prepare (sampleRate, hostFeedsOneChannel.load() ? 1 : getTotalNumOutputChannels());
    setLatencySamples (engine.reportedLatency.load());
}

void SednaProcessor::releaseResources() {}

void SednaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { runBlock (buffer, false); }

void SednaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, true);
}

void SednaProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassedByHost)
{
    juce::ScopedNoDenormals noDenormals;

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    hostBypassed.store (bypassedByHost);
    engine.params = engineParams();

    if (buffer.getNumChannels() < 1)
        return;
    float* channels[2] = { buffer.getWritePointer (0),
                           buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr };
    engine.process (channels, buffer.getNumSamples());

    // Channels the engine did not run (a prepared mono processor handed more) carry
    // the processed first channel, never the raw input.
    for (int channel = engine.numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());

    const int latency = engine.reportedLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

double SednaProcessor::getTailLengthSeconds() const { return 0.1; }
bool SednaProcessor::acceptsMidi() const { return false; }
bool SednaProcessor::producesMidi() const { return false; }
bool SednaProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SednaProcessor::createEditor() { return new SednaEditor (*this); }
bool SednaProcessor::hasEditor() const { return true; }

int SednaProcessor::getNumPrograms() { return 1; }
int SednaProcessor::getCurrentProgram() { return 0; }
void SednaProcessor::setCurrentProgram (int) {}
// Hosts list the one program in their preset menus; nothing stored depends on its name.
const juce::String SednaProcessor::getProgramName (int) { return "Predefinito"; }
void SednaProcessor::changeProgramName (int, const juce::String&) {}

void SednaProcessor::setIHostApplication (Steinberg::FUnknown* hostContext)
{
    if (hostContext != nullptr)
        keepsDeclaredBuses.store (kavo::vst3HostName (hostContext).containsIgnoreCase ("Ardour"));
}

bool SednaProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (keepsDeclaredBuses.load())
    {
        const bool oneChannel = output.size() == 1 || layouts.getMainInputChannelSet().size() == 1;
        arrangementsAsked.fetch_or (askedAnything | (oneChannel ? askedOneChannel : 0));
        if (output != juce::AudioChannelSet::stereo())
            return false;
    }
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void SednaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = withEveryParameter (apvts.copyState());
    state.setProperty ("profile", profileToString (readProfile()), nullptr);
    state.setProperty ("profileName", getProfileName(), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> SednaProcessor::readStateXml (const void* data, int sizeInBytes)
{
    // The framework's envelope: the magic "VC2!", a little-endian length, the text.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};
    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declared <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    const int length = std::min (sizeInBytes - 8, declared);
    if (! isPlainXml (text, (size_t) length))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

juce::ValueTree SednaProcessor::withEveryParameter (const juce::ValueTree& source) const
{
    juce::ValueTree state (apvts.state.getType());
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->paramID;

        std::optional<float> value;
        for (const auto& child : source)
            if (child.hasType ("PARAM") && child["id"].toString() == id)
            {
                value = finiteNumber (child["value"]);
                break;
            }
        // The plain value as it stands, read without converting: a NaN a host set through the
        // parameter object would make the framework's range conversions assert.
        if (! value)
            value = finiteNumber (apvts.getRawParameterValue (id)->load());
        if (! value)
            value = ranged->convertFrom0to1 (ranged->getDefaultValue());

        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", *value } }), nullptr);
    }
    return state;
}

void SednaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.getType() != apvts.state.getType())
        return;

    // A state saved before a parameter existed restores that parameter's default, whatever
    // is chosen now (the detector choice, the delta switch and the mix came later).
    for (const auto& row : kavo::parameterTable().subspan (kavo::firstReleaseParameters))
    {
        const auto* parameter = apvts.getParameter (row.id);
        const auto isIt = [&row] (const juce::ValueTree& child) {
            return child.hasType ("PARAM") && child["id"].toString() == row.id;
        };
        if (parameter != nullptr && std::none_of (tree.begin(), tree.end(), isIt))
            tree.appendChild (
                juce::ValueTree ("PARAM", { { "id", row.id },
                                            { "value", parameter->convertFrom0to1 (parameter->getDefaultValue()) } }),
                nullptr);
    }

    {
        // A restore wins over a family change made before it: one being applied finishes
        // first, one still pending is dropped. The restored family must not reload the
        // twelve coupled values saved with it either.
        const std::lock_guard<std::mutex> guard (familyLink->lock);
        pendingFamily.store (-1);
        restoringState.store (true);
        apvts.replaceState (withEveryParameter (tree));
        restoringState.store (false);
    }

    kavofr::Profile restored {};
    if (stringToProfile (tree.getProperty ("profile").toString(), restored))
        installProfile (restored);
    setProfileName (tree.getProperty ("profileName").toString());
}

void SednaProcessor::toggleLearn()
{
    if (engine.learnRunning.load())
    {
        engine.learnCommand.store (2);
        return;
    }
    engine.learnCommand.store (1);
    engine.learnRunning.store (true);
}

void SednaProcessor::installProfile (const kavofr::Profile& values)
{
    const std::lock_guard<std::mutex> lock (engine.profileMutex);
    engine.pendingProfile = values;
    engine.sharedProfile = values;
    engine.pendingProfileReady = true;
}

void SednaProcessor::clearProfile()
{
    installProfile (kavofr::Profile {});
    setProfileName ({});
}

kavofr::Profile SednaProcessor::readProfile()
{
    const std::lock_guard<std::mutex> lock (engine.profileMutex);
    return engine.sharedProfile;
}

bool SednaProcessor::takeLearnNotice()
{
    if (! engine.profileChanged.exchange (false))
        return false;
    // A pass that heard nothing left the earlier profile in place, and its name with it.
    if (engine.learnHeard.load())
        setProfileName (juce::String::fromUTF8 ("Profilo appreso (non salvato)"));
    return true;
}

void SednaProcessor::setProfileName (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType lock (profileNameLock);
    profileName = name;
}

juce::String SednaProcessor::getProfileName() const
{
    const juce::SpinLock::ScopedLockType lock (profileNameLock);
    return profileName;
}

void SednaProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "family" || restoringState.load())
        return;
    pendingFamily.store (juce::roundToInt (newValue));
}

void SednaProcessor::applyPendingFamilyNow()
{
    const std::lock_guard<std::mutex> guard (familyLink->lock);
    handleAsyncUpdate();
}

void SednaProcessor::handleAsyncUpdate()
{
    const int index = pendingFamily.exchange (-1);
    if (index < 0)
        return;

    const auto& families = kavofr::familyPresets();
    const kavofr::FamilyPreset family =
        index < (int) families.size() ? families[(size_t) index] : kavofr::FamilyPreset {};

    for (const auto* row : kavo::familyCoupledRows())
    {
        if (auto* parameter = apvts.getParameter (row->id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (family.*row->family));
            parameter->endChangeGesture();
        }
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SednaProcessor(); }
