// Documents and profile texts from outside that the framework's readers must never see.
#include "AudioFiles.h"
#include "CaseNames.h"
#include "PluginProcessor.h"
#include "ProfileFiles.h"
#include "ProfileText.h"
#include "XmlChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Yields 256 values: the first stands before the loop and 255 follow, so the separator falls only
// between numbers and callers can append a stray character at the very end.
std::string profileBands (const std::string& separator = " ")
{
    std::string text = "1.000";
    for (int i = 1; i < 256; ++i)
        text += separator + "1.000";
    return text;
}

// Opens `depth` elements and closes as many, so the text is well formed at any depth and a refusal
// can only come from the nesting. In the table 32 is still accepted and 33 is not.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// One document with the verdict expected of isPlainXml. The text is a std::string because several
// cases are built at run time and are passed on with their length.
struct XmlCase
{
    const char* label;
    std::string text;
    // Also selects the cases that refusedCases() sends through the state and file readers.
    bool plain;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label, not the raw
// bytes of the struct.
void PrintTo (const XmlCase& c, std::ostream* os) { *os << c.label; }

// Most refused cases carry one defect, so a failure points at one rule. The size case, for
// instance, is a well-formed element with maxXmlBytes spaces between its tags, 7 bytes over the
// limit. The backslash in `<?\?>` keeps the two question marks and the bracket from being read as
// a trigraph.
const XmlCase xmlCases[] = {
    { "what the plug-in writes", juce::XmlElement ("KavoSedna").toString().toStdString(), true },
    { "profile file",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KavoSednaProfile name=\"Violino\" version=\"1\"\n"
      "    bands=\""
          + profileBands() + "\"/>\n",
      true },
    { "comments, single quotes, references and text",
      "<!-- c --><a x='1' y=\"&amp;&lt;&#x41;&#66;\">text &gt; <b/><!-- in --> </a>\n<!-- end -->", true },
    { "non-ASCII UTF-8 in values", "<a name=\"Viol\xc3\xa0 \xe2\x82\xac \xf0\x9f\x8e\xbb\"/>", true },
    { "32 nested elements", nested (32), true },
    { "hangs the framework reader", "<?\?><a e=\"\"e=\"\"><?\?>\"", false },
    { "33 nested elements", nested (33), false },
    { "30000 nested elements", nested (30000), false },
    { "lone 0xA0 byte", "<a name=\"\xa0\"/>", false },
    { "overlong slash", "<a name=\"\xc0\xaf\"/>", false },
    { "encoded surrogate", "<a name=\"\xed\xa0\x80\"/>", false },
    { "truncated sequence", "<a name=\"\xe2\x82", false },
    { "control character", "<a name=\"\x01\"/>", false },
    { "processing instruction after the declaration", "<?xml version=\"1.0\"?><?pi x?><a/>", false },
    { "processing instruction inside", "<a><?pi?></a>", false },
    { "DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
    { "CDATA", "<a><![CDATA[x]]></a>", false },
    { "repeated attribute", "<a e=\"1\" e=\"2\"/>", false },
    { "attributes without a space", "<a e=\"1\"f=\"2\"/>", false },
    { "unknown entity", "<a>&nbsp;</a>", false },
    { "reference to NUL", "<a>&#0;</a>", false },
    { "reference past Unicode", "<a>&#x110000;</a>", false },
    { "end tag of another element", "<a><b></a></b>", false },
    { "unterminated element", "<a><b/>", false },
    { "unquoted attribute", "<a e=1/>", false },
    { "two roots", "<a/><b/>", false },
    { "text after the root", "<a/>x", false },
    { "no element", "<!-- only a comment -->", false },
    { "empty", "", false },
    { "larger than the limit", "<a>" + std::string (maxXmlBytes, ' ') + "</a>", false },
};

class XmlCheck : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P (XmlCheck, AcceptsPlainXmlOnly)
{
    const auto& c = GetParam();
    EXPECT_EQ (isPlainXml (c.text.data(), c.text.size()), c.plain);
}

INSTANTIATE_TEST_SUITE_P (Documents, XmlCheck, ::testing::ValuesIn (xmlCases), testnames::Printed());

// Puts the text, malformed or not, byte for byte into a state block: a leading int, the text's
// length, the text and a closing zero byte. The length leaves out that zero, so `<a><b/>` is
// stored with length 7 in a block of 4 + 4 + 7 + 1 = 16 bytes.
juce::MemoryBlock envelope (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A state block or a profile file with a refused document changes nothing (and returns:
// the framework's reader would hang or crash on several of them).
std::vector<XmlCase> refusedCases()
{
    // Filtering the one table means that a case added there as refused is also run against the
    // state and file readers.
    std::vector<XmlCase> refused;
    for (const auto& c : xmlCases)
        if (! c.plain)
            refused.push_back (c);
    return refused;
}

class RefusedDocument : public ::testing::TestWithParam<XmlCase>
{
};

// Speed, profile and name are set to recognisable values first, so that a partial load or a fall
// back to defaults would show in the checks at the end.
TEST_P (RefusedDocument, ChangesNeitherStateNorProfile)
{
    const auto& c = GetParam();

    SednaProcessor processor;
    auto* speed = processor.apvts.getParameter ("speed");
    speed->setValueNotifyingHost (0.9f);
    kavofr::Profile current {};
    current.fill (2.0f);
    processor.installProfile (current);
    processor.setProfileName ("Prima");

    const auto block = envelope (c.text);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    testaudio::TempFolder temp;
    const auto file = temp.folder.getChildFile ("bad.sdnp");
    // A failed write has to stop the test here, as loading would then say nothing about the text.
    ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
    EXPECT_FALSE (loadProfileFile (file).has_value());

    EXPECT_EQ (speed->getValue(), 0.9f);
    EXPECT_EQ (processor.readProfile(), current);
    EXPECT_EQ (processor.getProfileName(), "Prima");
}

INSTANTIATE_TEST_SUITE_P (Documents, RefusedDocument, ::testing::ValuesIn (refusedCases()), testnames::Printed());

// A band list with the answer expected from stringToProfile, which here gets the text directly,
// without XML around it.
struct ProfileTextCase
{
    const char* label;
    std::string text;
    bool accepted;
};

void PrintTo (const ProfileTextCase& c, std::ostream* os) { *os << c.label; }

class ProfileTextCheck : public ::testing::TestWithParam<ProfileTextCase>
{
};

TEST_P (ProfileTextCheck, ReadsPlainAsciiOnly)
{
    const auto& c = GetParam();
    // The fill of 5 tells the outcomes apart: accepted text overwrites band 100 with 1, while
    // refused text must leave the caller's profile as it was.
    kavofr::Profile profile {};
    profile.fill (5.0f);
    const bool read = stringToProfile (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), profile);
    EXPECT_EQ (read, c.accepted);
    EXPECT_EQ (profile[100], c.accepted ? 1.0f : 5.0f);
}

// The tab and the 0x07 byte are both control characters, but the tab counts as white space between
// numbers and is accepted.
INSTANTIATE_TEST_SUITE_P (
    Texts, ProfileTextCheck,
    ::testing::Values (ProfileTextCase { "plain", profileBands(), true },
                       ProfileTextCase { "tab after the last value", profileBands() + "\t", true },
                       ProfileTextCase { "no-break space among the numbers", "1.000 \xc2\xa0 " + profileBands(),
                                         false },
                       ProfileTextCase { "non-ASCII letter", profileBands() + " \xc3\xa9", false },
                       ProfileTextCase { "control character", profileBands() + "\x07", false }),
    testnames::Printed());

// Each band reads as a number or as 0, clamped to the profile's range; an exponent too long for an int (found by
// fuzzing, undefined behaviour in the framework's parser) reads as any out-of-range value does.
TEST (ProfileTextValues, EveryTokenReadsAsANumberInRangeOrZero)
{
    // Two rules meet here: finite values are clamped, so 30 becomes 24 and -3 becomes 0, while an
    // overflowing 1e999 gives 0 and not the upper limit. In 1.50.500 reading stops at the second
    // point, which leaves 1.5.
    const struct
    {
        const char* token;
        float expected;
    } cases[] = {
        { "2.5", 2.5f },
        { "+3", 3.0f },
        { "30", 24.0f },
        { "-3", 0.0f },
        { "nan", 0.0f },
        { "inf", 0.0f },
        { "1e999", 0.0f },
        { "1.5e5001111111", 0.0f },
        { "1.50.500", 1.5f },
        { "abc", 0.0f },
        { "1.5e-5001111111", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.token);
        std::string text = "1.000";
        // Band 0 is already in the text, so `i` is the band index and the token lands in band 100.
        for (int i = 1; i < 256; ++i)
            text += i == 100 ? std::string (" ") + c.token : std::string (" 1.000");
        kavofr::Profile profile {};
        // An odd token spoils only its own band; the text as a whole must still be accepted,
        // unlike one with a non-ASCII character.
        ASSERT_TRUE (stringToProfile (juce::String (text), profile));
        EXPECT_EQ (profile[100], c.expected);
        // The profile starts at zero, so a 0 in band 100 alone could also mean that nothing was
        // written. The 1 in the band before it shows that the numbers were read.
        EXPECT_EQ (profile[99], 1.0f);
    }
}

// A 60-byte profile file with a stray byte among its numbers.
TEST (ProfileFileText, StrayByteAmongTheNumbersIsRefused)
{
    testaudio::TempFolder temp;
    const auto file = temp.folder.getChildFile ("stray.sdnp");
    // The space after \xa0 ends the hex escape. Alone, that byte is not valid UTF-8.
    const std::string text = "<KavoSednaProfile name=\"x\" bands=\"0 \xa0 0.000\" version=\"1\"/>";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    EXPECT_FALSE (loadProfileFile (file).has_value());
}

} // namespace
