// What a restored state may hold and what a saved state always holds.
#include "CaseNames.h"
#include "ExpectedAssertions.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{

// The id has to be one of the layout's: for an unknown one getRawParameterValue returns a null
// pointer, and the load would go through it.
float plain (SednaProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Takes the value in the parameter's own units. The host call wants 0 to 1, so it is converted
// first, and a value outside the range is brought to a legal one on the way.
void setPlain (SednaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Wraps the XML in the same binary envelope that getXmlFromBinary reads, so an altered state
// reaches the processor the way a host would hand it over.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Saves through the processor's public call and parses the result back. The pointer is null when
// the block holds no readable XML, which is why callers assert on it before use.
std::unique_ptr<juce::XmlElement> savedXml (SednaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Takes the ids from the processor itself, so a parameter added to the layout joins these tests
// without an edit here.
juce::StringArray layoutIds (SednaProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);
    return ids;
}

// The saved block holds one PARAM per parameter of the layout, each with a finite value.
void expectCompleteState (SednaProcessor& processor)
{
    // An ASSERT in a helper only returns from the helper: the calling test runs on after a failure
    // here.
    const auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);
    // A multiset keeps repeats, so a parameter saved twice shows as a count of 2; a plain set
    // would hide it.
    std::multiset<juce::String> seen;
    for (auto* child : xml->getChildIterator())
    {
        ASSERT_TRUE (child->hasTagName ("PARAM"));
        ASSERT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
        const auto value = child->getStringAttribute ("value");
        // The number parser stops at the first character it cannot use, so "1.5abc" would pass as
        // a finite 1.5. The character check catches such text, and the words nan and inf as well.
        EXPECT_TRUE (std::isfinite (value.getDoubleValue()) && value.containsOnly ("0123456789+-.eE"))
            << child->getStringAttribute ("id") << " = " << value;
        seen.insert (child->getStringAttribute ("id"));
    }
    const auto ids = layoutIds (processor);
    // The total and the count per id work together: with n children and each of the n ids seen
    // once, no place is left for an unknown id.
    EXPECT_EQ (seen.size(), (size_t) ids.size());
    for (const auto& id : ids)
        EXPECT_EQ (seen.count (id), 1u) << id;
}

struct BadValueCase
{
    const char* label;
    const char* value; // null: the attribute is missing
};

// GoogleTest finds this by argument lookup; without it a failing case would be shown as the raw
// bytes of the struct.
void PrintTo (const BadValueCase& c, std::ostream* os) { *os << c.label; }

class RestoredValue : public ::testing::TestWithParam<BadValueCase>
{
};

// Every parameter in turn gets the bad value; it keeps its current value and the next
// save is complete and finite.
TEST_P (RestoredValue, ThatIsNotAFiniteNumberLeavesTheCurrentValue)
{
    SednaProcessor donor;
    const auto good = savedXml (donor);
    ASSERT_NE (good, nullptr);

    SednaProcessor processor;
    for (const auto& id : layoutIds (processor))
    {
        auto* parameter = processor.apvts.getParameter (id);
        // A quarter of the normalised range, not a plain value. The result is read back below
        // because a stepped parameter may settle on a neighbouring step.
        parameter->setValueNotifyingHost (0.25f);
        const float current = plain (processor, id);

        // Starts again from the good state for each id, so one value is bad at a time. The restore
        // still applies the donor's values to the other parameters, which is why each is set only
        // when its turn comes.
        juce::XmlElement xml (*good);
        for (auto* child : xml.getChildIterator())
            if (child->getStringAttribute ("id") == id)
            {
                if (GetParam().value == nullptr)
                    child->removeAttribute ("value");
                else
                    child->setAttribute ("value", GetParam().value);
            }
        const auto block = blockOf (xml);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        // Compared exactly: a refused value has to leave the very same float behind.
        EXPECT_EQ (plain (processor, id), current) << id;
        expectCompleteState (processor);
    }
}

// "1e39" is finite as a double but beyond the largest float, about 3.4e38, so it has to be refused
// like an infinity. "loud" must be refused too, not taken as the 0 that the framework's parser
// makes of a word.
INSTANTIATE_TEST_SUITE_P (Values, RestoredValue,
                          ::testing::Values (BadValueCase { "nan", "nan" }, BadValueCase { "inf", "inf" },
                                             BadValueCase { "minus inf", "-inf" }, BadValueCase { "huge", "1e39" },
                                             BadValueCase { "empty", "" }, BadValueCase { "words", "loud" },
                                             BadValueCase { "missing", nullptr }),
                          testnames::Printed());

// A state whose only PARAM is inputTrim, holding `text` as its value.
juce::MemoryBlock stateWithInputTrim (const char* text)
{
    // The root needs the tag the processor saves under, since a state with another root is ignored
    // as a whole. The value goes in as text, so the processor's own reading of it is what gets
    // tested.
    juce::XmlElement xml ("KavoSedna");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "inputTrim");
    param->setAttribute ("value", text);
    return blockOf (xml);
}

// Values a state may hold, plain or hand-edited, that the framework's number parser reads
// without overflowing (its exponent fits an int): they restore to what that parser reads,
// as they always did (a value that is not finite leaves the current one).
TEST (RestoredNumber, ReadsWhatTheFrameworksParserReadsWhereItsExponentFits)
{
    // No expected numbers are listed: the loop asks the parser for them. "25E-1" reads as 2.5 and
    // sets that, while "1e309" overflows a double and leaves the 6 set beforehand.
    const char* texts[] = { "12.5",
                            " 3.25 ",
                            "+7",
                            "-.5",
                            "1.5.5",
                            "2e1",
                            "25E-1",
                            "3e",
                            "3e+",
                            "3e-",
                            "-",
                            ".",
                            "e5",
                            "1e-400",
                            "-1e-400",
                            "1e309",
                            "9e308",
                            "00012",
                            "1-2",
                            "2+3",
                            "1e2e3",
                            "--5",
                            "+-5",
                            "-0",
                            "0.1234567890123456789012345",
                            "-23.999999999999999999",
                            "1e-320",
                            "7." };
    for (const char* text : texts)
    {
        SCOPED_TRACE (std::string ("'") + text + "'");
        // Both start from 6; one then gets the text through a restore, the other gets the parser's
        // number directly. For a text that is not finite neither moves, so they still agree.
        SednaProcessor restored, expected;
        for (auto* processor : { &restored, &expected })
            setPlain (*processor, "inputTrim", 6.0f);

        const auto block = stateWithInputTrim (text);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        const double framework = juce::String (text).getDoubleValue();
        // Tested after the cast because the parameter holds a float: a number can be finite as a
        // double and infinite here.
        if (std::isfinite ((float) framework))
            setPlain (expected, "inputTrim", (float) framework);
        EXPECT_EQ (plain (restored, "inputTrim"), plain (expected, "inputTrim")) << "the framework reads " << framework;
    }
}

// The framework's parser overflows a signed int on these exponents; they read as a double
// would hold them: 0 when tiny, refused (the current value stays) when huge.
TEST (RestoredNumber, ExponentsBeyondAnIntReadAsZeroWhenNegativeAndAreRefusedWhenPositive)
{
    // 4294967297 is 2^32 + 1, so cut to 32 bits the exponent would be 1: "1e-4294967297" would
    // read as 0.1 instead of 0, and "1e4294967297" as 10 instead of being refused. 2147483648 is
    // one more than the largest int.
    const struct
    {
        const char* text;
        std::optional<float> value; // nullopt: the current value stays
    } cases[] = {
        { "1e-4294967297", 0.0f },
        { "5e-4544140625", 0.0f },
        { "-3e-99999999999999999999", 0.0f },
        { "0.000001e-2147483648", 0.0f },
        { "1e4294967297", std::nullopt },
        { "2e+4294967296", std::nullopt },
        { "-1e99999999999999999999", std::nullopt },
        { "0.5e2147483648", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        SednaProcessor processor;
        // 6 differs from 0, so a refused value can be told from one that was read as 0.
        setPlain (processor, "inputTrim", 6.0f);
        const auto block = stateWithInputTrim (c.text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (plain (processor, "inputTrim"), c.value.value_or (6.0f));
        expectCompleteState (processor);
    }
}

TEST (SavedState, HoldsEveryParameterOnceWhateverTheRestoredStateHeld)
{
    SednaProcessor donor;
    auto xml = savedXml (donor);
    ASSERT_NE (xml, nullptr);
    // Even at 30 bytes each, 2000 of these come to 60000 bytes, far over the size limit checked at
    // the end, so a save that kept them would fail it.
    for (int i = 0; i < 2000; ++i)
    {
        auto* extra = xml->createNewChildElement ("PARAM");
        extra->setAttribute ("id", "unknown" + juce::String (i));
        extra->setAttribute ("value", 1.0);
    }
    // A repeat of "speed" after the real one, and an element of another kind.
    xml->createNewChildElement ("PARAM")->setAttribute ("id", "speed");
    // New children are appended, so the last one is the repeat just made.
    xml->getChildElement (xml->getNumChildElements() - 1)->setAttribute ("value", 0.9);
    xml->createNewChildElement ("OTHER")->setAttribute ("id", "lift");
    xml->setAttribute ("stray", "kept nowhere");

    SednaProcessor processor;
    const auto block = blockOf (*xml);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (plain (processor, "speed"), plain (donor, "speed")) << "the first PARAM of an id counts";
    expectCompleteState (processor);
    EXPECT_FALSE (savedXml (processor)->hasAttribute ("stray"));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_LT (saved.getSize(), 8000u);
}

// The state names lift alone, and speed is expected to keep its 0.2 rather than fall to its
// default. The absence of detector, delta or mix is treated differently: StateTests.cpp expects
// their defaults.
TEST (SavedState, AfterAPartialStateHoldsEveryParameterWithItsValue)
{
    SednaProcessor processor;
    setPlain (processor, "speed", 0.2f);
    juce::XmlElement partial ("KavoSedna");
    auto* lift = partial.createNewChildElement ("PARAM");
    lift->setAttribute ("id", "lift");
    lift->setAttribute ("value", 0.75);
    const auto block = blockOf (partial);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_NEAR (plain (processor, "lift"), 0.75f, 1e-6f);
    EXPECT_NEAR (plain (processor, "speed"), 0.2f, 1e-6f);
    expectCompleteState (processor);
}

TEST (SavedState, ParameterSetToNanThroughItsObjectIsSavedAsItsDefault)
{
    SednaProcessor processor;
    // The framework asserts on the NaN when it is handed it, and again whenever its copy of the
    // state converts the NaN it keeps.
    const testassertions::Expected fromTheRange ("juce_NormalisableRange.h");
    // The NaN is given as the normalised value itself, without the conversion setPlain does, so
    // that it reaches the parameter as a NaN.
    for (const auto& id : layoutIds (processor))
        processor.apvts.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    expectCompleteState (processor);

    const auto xml = savedXml (processor);
    for (auto* child : xml->getChildIterator())
    {
        auto* parameter = processor.apvts.getParameter (child->getStringAttribute ("id"));
        // The XML holds plain values while getDefaultValue is normalised, hence the conversion.
        // The tolerance covers rounding between float and text.
        EXPECT_NEAR (child->getDoubleAttribute ("value"), parameter->convertFrom0to1 (parameter->getDefaultValue()),
                     1e-4)
            << child->getStringAttribute ("id");
    }
}

} // namespace
