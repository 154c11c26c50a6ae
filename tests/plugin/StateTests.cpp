/*
 * Checks how the parameters, the 256-band profile and its name survive a save and a restore, and
 * when a profile reaches the engine. States travel as binary blocks through the processor's own
 * save and restore calls, and the helpers open them as XML to alter them in between. The restore
 * cases give the receiving processor other values than the saved ones, so both what was applied
 * and what was kept can be seen. The last tests follow the hand-over: the processor's copy changes
 * at once, while the engine holds a pending copy until its next block.
 */
#include "CaseNames.h"
#include "PluginProcessor.h"
#include "ProfileText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace
{

void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float plain (SednaProcessor& processor, const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

// With one value in all bands, comparing whole profiles is enough to show that none was touched.
kavofr::Profile filledProfile (float value)
{
    kavofr::Profile p {};
    p.fill (value);
    return p;
}

// Null when the saved block cannot be read back as XML; the tests assert on that before altering
// it.
std::unique_ptr<juce::XmlElement> stateXml (SednaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Makes the envelope again after an edit, so its length field fits the altered text.
juce::MemoryBlock toBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Fixes the text format saved in sessions: 3.25 is written as "3.250" and 0.1234 rounds to
// "0.123". The restore wants exactly 256 values, so a change to the separator or the count here
// would affect whether a profile loads.
TEST (ProfileText, ThreeDecimalsJoinedBySingleSpaces)
{
    kavofr::Profile p {};
    p[0] = 3.25f;
    p[1] = 11.875f;
    p[255] = 0.1234f;
    const auto text = profileToString (p);
    EXPECT_TRUE (text.startsWith ("3.250 11.875 0.000 "));
    EXPECT_TRUE (text.endsWith (" 0.000 0.123"));
    EXPECT_EQ (juce::StringArray::fromTokens (text, " ", "").size(), 256);
    EXPECT_FALSE (text.contains ("  "));

    juce::StringArray zeros;
    for (int i = 0; i < 256; ++i)
        zeros.add ("0.000");
    EXPECT_EQ (profileToString (kavofr::Profile {}), zeros.joinIntoString (" "));
}

TEST (SessionState, RoundTripRestoresEveryParameterTheProfileAndTheName)
{
    SednaProcessor original;
    const auto& parameters = original.getParameters();
    // Moves every parameter off its present value without leaving 0 to 1: 0 goes to 0.37, 0.5 to
    // 0.09 and 1 to 0.59. Switches are flipped outright, since from off 0.37 would still count as
    // off and from on 0.59 as on, and the round trip would prove nothing for them.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const float current = parameter->getValue();
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            parameter->setValueNotifyingHost (current < 0.5f ? 1.0f : 0.0f);
        else
            parameter->setValueNotifyingHost (current < 0.5f ? current + 0.37f : current - 0.41f);
    }
    kavofr::Profile profile {};
    // Spreads the bands over 0 to 24, the range a restore limits them to, with more decimals than
    // the text keeps. Band 33 is 24.3903 - 24 = 0.3903, which is saved as 0.390.
    for (size_t b = 0; b < profile.size(); ++b)
        profile[b] = (float) std::fmod ((double) b * 0.7391, 24.0);
    original.installProfile (profile);
    // The accented letter shows that the name keeps its characters beyond ASCII through the XML
    // and the block.
    original.setProfileName (juce::String::fromUTF8 ("Violoncello à corde"));

    juce::MemoryBlock saved;
    original.getStateInformation (saved);
    SednaProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    // Parameters are paired by index, which holds because both processors build the same layout.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        EXPECT_NEAR (restored.getParameters()[i]->getValue(), parameter->getValue(), 1e-5f) << parameter->paramID;
    }
    const auto back = restored.readProfile();
    for (size_t b = 0; b < profile.size(); ++b)
        EXPECT_NEAR (back[b], profile[b], 0.0005f + 1e-6f) << "band " << b; // half the last decimal, plus float noise
    EXPECT_EQ (restored.getProfileName(), original.getProfileName());
    EXPECT_TRUE (restored.engine.pendingProfileReady) << "handed to the engine for its next block";
}

// A restore case: how the block is made from a valid state, and what it must leave.
struct RestoreCase
{
    const char* label;
    std::function<juce::MemoryBlock (juce::XmlElement&)> makeBlock; // gets the valid state's XML to alter
    // True when speed must become the donor's 0.8, false when it must stay at the receiver's 0.2.
    bool restoresParameters;
    std::optional<float> decodedBand7; // nullopt: the current profile stays
    // The name expected afterwards: the donor's, the receiver's own, or none.
    const char* name;
};

// Band 7 is put in as a raw token, so a case can place something there that is no number. The
// others are 2.5, which a float holds exactly and the test can compare with EXPECT_EQ.
juce::String valuesText (int count, const char* band7 = "2.500", const juce::String& separator = " ")
{
    juce::StringArray values;
    for (int i = 0; i < count; ++i)
        values.add (i == 7 ? band7 : "2.500");
    return values.joinIntoString (separator);
}

// The text is captured by value because the function runs much later, inside the test, when the
// temporary string given here is gone.
std::function<juce::MemoryBlock (juce::XmlElement&)> withProfileText (juce::String text)
{
    return [text] (juce::XmlElement& xml) {
        xml.setAttribute ("profile", text);
        return toBlock (xml);
    };
}

std::function<juce::MemoryBlock (juce::XmlElement&)> withBand7 (const char* token)
{
    return withProfileText (valuesText (256, token));
}

// Builds by hand the framing the framework expects: magic number, length, text, closing zero. With
// the envelope valid, only the text can be the reason for a refusal. The length counts the zero:
// "this is not xml" has 15 bytes, so 16 is written and the block is 24 bytes long.
juce::MemoryBlock envelopeAround (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.writeText (text, false, false, nullptr);
    out.writeByte (0);
    return out.getMemoryBlock();
}

void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.label; }

class SessionRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P (SessionRestore, AppliesWhatIsValidAndIgnoresTheRest)
{
    const auto& c = GetParam();

    SednaProcessor donor;
    setPlain (donor, "speed", 0.8f);
    donor.setProfileName ("Saved");
    auto xml = stateXml (donor);
    ASSERT_NE (xml, nullptr);
    // The case may alter the XML in place; the donor is not used again after this.
    const auto block = c.makeBlock (*xml);

    SednaProcessor processor;
    setPlain (processor, "speed", 0.2f);
    processor.installProfile (filledProfile (1.0f));
    // Installing a profile leaves it waiting for the engine. The flag is lowered by hand so that,
    // after the restore, a raised flag can only come from the restore.
    processor.engine.pendingProfileReady = false;
    processor.setProfileName ("Current");

    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_NEAR (plain (processor, "speed"), c.restoresParameters ? 0.8f : 0.2f, 1e-6f);
    const auto profile = processor.readProfile();
    // Band 6 is checked beside the altered band 7, so values shifted by one place would be
    // noticed.
    if (c.decodedBand7)
    {
        EXPECT_EQ (profile[7], *c.decodedBand7);
        EXPECT_EQ (profile[6], 2.5f);
        EXPECT_TRUE (processor.engine.pendingProfileReady);
    }
    else
    {
        EXPECT_EQ (profile, filledProfile (1.0f));
        EXPECT_FALSE (processor.engine.pendingProfileReady);
    }
    EXPECT_EQ (processor.getProfileName(), juce::String (c.name));
}

// The cases fall into three groups. A block that is not a readable state of this plugin changes
// nothing. A readable one with a missing profile, or one that does not split at spaces into 256
// values, restores parameters and name but keeps the current profile. With 256 values each is
// taken on its own: 30 becomes 24, -2 becomes 0, "abc" becomes 0, and the rest still count.
// Repeated or leading spaces add no values.
const RestoreCase restoreCases[] = {
    { "valid", withBand7 ("3.000"), true, 3.0f, "Saved" },
    { "empty block", [] (juce::XmlElement&) { return juce::MemoryBlock(); }, false, std::nullopt, "Current" },
    { "short block",
      [] (juce::XmlElement& x) {
          auto b = toBlock (x);
          // Eight bytes keep just the magic number and the length, with no text behind them.
          b.setSize (8);
          return b;
      },
      false, std::nullopt, "Current" },
    { "wrong magic",
      [] (juce::XmlElement& x) {
          auto b = toBlock (x);
          // Spoils one byte of the magic number and leaves the XML behind it intact.
          b[0] = 'X';
          return b;
      },
      false, std::nullopt, "Current" },
    { "not XML", [] (juce::XmlElement&) { return envelopeAround ("this is not xml"); }, false, std::nullopt,
      "Current" },
    { "foreign root",
      [] (juce::XmlElement& x) {
          x.setTagName ("OtherPlugin");
          return toBlock (x);
      },
      false, std::nullopt, "Current" },
    { "profile missing",
      [] (juce::XmlElement& x) {
          x.removeAttribute ("profile");
          return toBlock (x);
      },
      true, std::nullopt, "Saved" },
    { "255 values", withProfileText (valuesText (255)), true, std::nullopt, "Saved" },
    { "257 values", withProfileText (valuesText (257)), true, std::nullopt, "Saved" },
    { "line breaks", withProfileText (valuesText (256, "2.500", "\n")), true, std::nullopt, "Saved" },
    { "double spaces", withProfileText (valuesText (256, "3.000", "  ")), true, 3.0f, "Saved" },
    { "leading spaces", withProfileText ("   " + valuesText (256, "3.000")), true, 3.0f, "Saved" },
    { "30 is limited to 24", withBand7 ("30"), true, 24.0f, "Saved" },
    { "-2 is limited to 0", withBand7 ("-2"), true, 0.0f, "Saved" },
    { "abc reads as 0", withBand7 ("abc"), true, 0.0f, "Saved" },
    { "nan reads as 0", withBand7 ("nan"), true, 0.0f, "Saved" },
    { "name missing clears the name",
      [] (juce::XmlElement& x) {
          // A missing name is taken as no name, unlike a missing profile, which leaves the current
          // one in place.
          x.removeAttribute ("profileName");
          x.setAttribute ("profile", valuesText (256, "3.000"));
          return toBlock (x);
      },
      true, 3.0f, "" },
};

INSTANTIATE_TEST_SUITE_P (Cases, SessionRestore, ::testing::ValuesIn (restoreCases), testnames::Printed());

TEST (SessionState, StateHoldsTheProfileTextAndTheName)
{
    SednaProcessor processor;
    processor.installProfile (filledProfile (0.5f));
    processor.setProfileName ("Viola");
    auto xml = stateXml (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KavoSedna"));
    EXPECT_EQ (xml->getStringAttribute ("profile"), profileToString (filledProfile (0.5f)));
    EXPECT_EQ (xml->getStringAttribute ("profileName"), "Viola");
    int params = 0;
    // An element counts only with both attributes, so a PARAM lacking its value makes the total
    // fall short.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (params, processor.getParameters().size());
}

// Sessions saved before a parameter existed hold no PARAM for it: the restore gives it its default.
TEST (SessionState, StateWithoutALaterParameterRestoresItsDefault)
{
    // The saved value has to differ from the default, or the test could not tell a restored value
    // from a defaulted one.
    struct Later
    {
        const char* id;
        float saved, defaultValue;
    };
    for (const auto& later :
         { Later { "detector", 1.0f, 0.0f }, Later { "delta", 1.0f, 0.0f }, Later { "mix", 0.3f, 1.0f } })
    {
        SCOPED_TRACE (later.id);
        SednaProcessor saving;
        setPlain (saving, later.id, later.saved);
        setPlain (saving, "speed", 0.2f);
        auto withIt = stateXml (saving);
        ASSERT_NE (withIt, nullptr);
        auto older = std::make_unique<juce::XmlElement> (*withIt);
        for (auto* child : older->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == later.id)
            {
                // The removal deletes the element the iterator stands on, so the loop must be left
                // at once.
                older->removeChildElement (child, true);
                break;
            }

        // Only a PARAM names a parameter: another element with the id does not stand for one.
        auto olderWithOther = std::make_unique<juce::XmlElement> (*older);
        auto* other = olderWithOther->createNewChildElement ("OTHER");
        other->setAttribute ("id", later.id);
        other->setAttribute ("value", later.saved);

        // Three states in turn: the full one gives the saved value, the one without the PARAM
        // gives the default, and so does the one where only an OTHER element has the id.
        for (const auto& [xml, expected] :
             { std::pair { withIt.get(), later.saved }, std::pair { older.get(), later.defaultValue },
               std::pair { olderWithOther.get(), later.defaultValue } })
        {
            SednaProcessor restored;
            // Picks whichever of the two values is not expected, so a restore that does nothing
            // fails. For mix, 0.3 + 1.0 - 0.3 starts it at 1.0 when 0.3 is expected, and 0.3 + 1.0
            // - 1.0 starts it at 0.3 when 1.0 is.
            setPlain (restored, later.id, later.saved + later.defaultValue - expected); // the other value before
            const auto block = toBlock (*xml);
            restored.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_NEAR (plain (restored, later.id), expected, 1e-6f);
            EXPECT_NEAR (plain (restored, "speed"), 0.2f, 1e-6f);
        }
    }
}

TEST (ProfileSequences, LearnTwiceStoresStartThenStopAndTheStopEndsTheState)
{
    SednaProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.toggleLearn();
    // 1 asks for a start and 2 for a stop, in a single slot that holds the latest request.
    // learnRunning is already true before any block has run, so the second toggle asks for a stop.
    EXPECT_EQ (processor.engine.learnCommand.load(), 1);
    EXPECT_TRUE (processor.engine.learnRunning.load());
    processor.toggleLearn();
    EXPECT_EQ (processor.engine.learnCommand.load(), 2) << "the stop replaces the start not yet taken";

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // The engine takes the request in its block; until then learnRunning would stay true.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.engine.learnRunning.load());
    EXPECT_FALSE (processor.takeLearnNotice()) << "no pass ran, so no profile was learnt";
}

// A pass that heard something installed what it learnt; one that heard nothing kept the profile and its name.
class ProfileSequencesAfterAPass : public ::testing::TestWithParam<bool>
{
};

TEST_P (ProfileSequencesAfterAPass, FinishedPassNamesTheProfileOnceOnlyIfItHeardSomething)
{
    const bool heard = GetParam();
    SednaProcessor processor;
    processor.setProfileName ("Violino");
    // Sets by hand the flags that mark a finished pass, so no audio is needed to reach either
    // outcome.
    processor.engine.learnHeard.store (heard);
    processor.engine.profileChanged.store (true);
    EXPECT_TRUE (processor.takeLearnNotice());
    EXPECT_EQ (processor.getProfileName(),
               heard ? juce::String::fromUTF8 ("Profilo appreso (non salvato)") : juce::String ("Violino"));
    // Taking the notice uses it up, so one pass is reported once.
    EXPECT_FALSE (processor.takeLearnNotice());
}

INSTANTIATE_TEST_SUITE_P (Passes, ProfileSequencesAfterAPass, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "heardSomething" : "heardNothing"; });

TEST (ProfileSequences, InstalledProfileIsActiveFromTheFirstBlockAfterPreparation)
{
    SednaProcessor processor;
    processor.installProfile (filledProfile (4.0f));
    processor.prepareToPlay (48000.0, 256);
    // The installed profile is still only pending here; the engine's active one stays all zero
    // until processBlock takes it.
    EXPECT_EQ (processor.engine.profile, kavofr::Profile {}) << "preparation maps the profile it already had";

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.engine.profile, filledProfile (4.0f));
    EXPECT_TRUE (processor.engine.hasProfile);
    // A profile equal in all bands must give that same value at a bin, whatever bands the bin lies
    // between.
    EXPECT_FLOAT_EQ (processor.engine.profileBinDb[100], 4.0f);
}

TEST (ProfileSequences, ClearingZeroesBothCopiesAndTheName)
{
    SednaProcessor processor;
    processor.installProfile (filledProfile (2.0f));
    processor.setProfileName ("Viola");
    processor.clearProfile();
    EXPECT_EQ (processor.engine.pendingProfile, kavofr::Profile {});
    EXPECT_EQ (processor.readProfile(), kavofr::Profile {});
    // Clearing is handed over like any other profile: the engine needs the flag to take the zeros
    // at its next block.
    EXPECT_TRUE (processor.engine.pendingProfileReady);
    EXPECT_TRUE (processor.getProfileName().isEmpty());
}

} // namespace
