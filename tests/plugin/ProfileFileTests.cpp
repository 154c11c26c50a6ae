/*
 * Tests saving a profile of 256 band values to an XML file and loading it again. Saving returns
 * the name given to the profile, taken from the file name, and loading returns the values with the
 * name stored inside; both return an empty optional on failure. The fixture supplies a scratch
 * folder, and the parameterised tests run one body over tables of file names and of unusable
 * files. Two tests go further, one saving what the processor holds after a clear and one looking
 * at where the profiles folder is created.
 */
#include "AudioFiles.h"
#include "CaseNames.h"
#include "PluginProcessor.h"
#include "ProfileFiles.h"
#include "ProfileText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{

kavofr::Profile rampProfile()
{
    kavofr::Profile p {};
    // Runs from 0 to 95 / 8 = 11.875 in steps of 0.125 and starts again at band 96. As three
    // decimals hold these values exactly, a loaded profile can be compared with == after its trip
    // through text.
    for (size_t b = 0; b < p.size(); ++b)
        p[b] = (float) (b % 96) / 8.0f; // exact in three decimals
    return p;
}

class ProfileFiles : public ::testing::Test
{
protected:
    void writeText (const juce::File& file, const juce::String& text) { ASSERT_TRUE (file.replaceWithText (text)); }

    testaudio::TempFolder temp;
};

// The file name handed to the save, the file expected on disk and the profile name expected inside
// it.
struct SaveCase
{
    const char* chosen;
    const char* written;
    const char* name;
};

// googletest finds this through the type of its argument, so it has to stay in the same namespace
// as SaveCase.
void PrintTo (const SaveCase& c, std::ostream* os) { *os << c.chosen; }

class ProfileFileSave : public ProfileFiles, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P (ProfileFileSave, ForcesTheExtensionAndNamesTheProfileAfterTheFile)
{
    const auto c = GetParam();
    const auto name = saveProfileFile (rampProfile(), temp.file (c.chosen));
    ASSERT_TRUE (name.has_value());

    const auto written = temp.file (c.written);
    ASSERT_TRUE (written.existsAsFile());
    // A single file in the folder shows that the extension was replaced and that no second file
    // was left behind.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing under the chosen name";
    EXPECT_EQ (*name, c.name);

    const auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KavoSednaProfile"));
    EXPECT_EQ (xml->getStringAttribute ("name"), c.name);
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    EXPECT_EQ (xml->getStringAttribute ("bands"), profileToString (rampProfile()));
    // Everything is stored in attributes of the root element, with no elements below it.
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

// Whatever follows the last dot counts as an extension and is replaced, even in a name like
// "Violino 1.2": the ".2" is dropped and the profile is called "Violino 1".
INSTANTIATE_TEST_SUITE_P (Names, ProfileFileSave,
                          ::testing::Values (SaveCase { "Violino", "Violino.sdnp", "Violino" },
                                             SaveCase { "Violino.txt", "Violino.sdnp", "Violino" },
                                             SaveCase { "Violino 1.2", "Violino 1.sdnp", "Violino 1" }),
                          testnames::Printed());

TEST_F (ProfileFiles, RenamedFileLoadsWithItsStoredName)
{
    ASSERT_TRUE (saveProfileFile (rampProfile(), temp.file ("Violino.sdnp")));
    const auto renamed = temp.file ("Altro.sdnp");
    ASSERT_TRUE (temp.file ("Violino.sdnp").moveFileTo (renamed));

    const auto loaded = loadProfileFile (renamed);
    ASSERT_TRUE (loaded.has_value());
    // The name comes from inside the file, so renaming the file does not rename the profile.
    EXPECT_EQ (loaded->name, "Violino");
    EXPECT_EQ (loaded->profile, rampProfile());
}

TEST_F (ProfileFiles, FileWithoutNameLoadsWithAnEmptyName)
{
    const auto file = temp.file ("anonimo.sdnp");
    // Neither the missing name, the version of 7 nor the line breaks inside the tag may stop the
    // file from loading.
    writeText (file, "<?xml version=\"1.0\"?>\n<KavoSednaProfile\n  bands=\"" + profileToString (kavofr::Profile {})
                         + "\" version=\"7\"/>\n");
    const auto loaded = loadProfileFile (file);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->profile, kavofr::Profile {});
    EXPECT_TRUE (loaded->name.isEmpty());
}

struct RejectCase
{
    const char* label;
    // A function rather than a finished file, because the folder and the processor do not exist
    // until the test runs, long after the table below is built.
    std::function<juce::File (testaudio::TempFolder&, SednaProcessor&)> makeFile;
};

void PrintTo (const RejectCase& c, std::ostream* os) { *os << c.label; }

class ProfileFileReject : public ProfileFiles, public ::testing::WithParamInterface<RejectCase>
{
};

TEST_P (ProfileFileReject, ReadsNoProfile)
{
    SednaProcessor processor; // for the cases made of its state
    const auto file = GetParam().makeFile (temp, processor);
    EXPECT_FALSE (loadProfileFile (file).has_value());
}

juce::File textFile (testaudio::TempFolder& temp, const juce::String& text)
{
    // The cases written through here get the proper extension, so it is the content that has to
    // cause the refusal.
    const auto file = temp.file ("x.sdnp");
    file.replaceWithText (text);
    return file;
}

// Makes a band list of the given length: 256 where something else has to cause the refusal, 255 to
// be one short.
juce::String bandsOf (int count)
{
    juce::StringArray values;
    for (int i = 0; i < count; ++i)
        values.add ("1.000");
    return values.joinIntoString (" ");
}

const RejectCase rejectCases[] = {
    { "missing file", [] (testaudio::TempFolder& t, SednaProcessor&) { return t.file ("absent.sdnp"); } },
    { "folder", [] (testaudio::TempFolder& t, SednaProcessor&) { return t.folder; } },
    { "not XML", [] (testaudio::TempFolder& t, SednaProcessor&) { return textFile (t, "1.000 2.000 3.000"); } },
    { "session state document",
      [] (testaudio::TempFolder& t, SednaProcessor& p) {
          // copyState() returns a separate copy, so adding the property leaves the processor's own
          // state as it was. The full band list is there, but in an attribute called "profile"
          // instead of "bands".
          auto state = p.apvts.copyState();
          state.setProperty ("profile", bandsOf (256), nullptr);
          return textFile (t, state.toXmlString());
      } },
    { "other XML",
      [] (testaudio::TempFolder& t, SednaProcessor&) {
          // The attributes are right and the list is complete; the root element's name alone is
          // wrong.
          return textFile (t, "<Preset name=\"Violino\" bands=\"" + bandsOf (256) + "\"/>");
      } },
    { "255 bands",
      [] (testaudio::TempFolder& t, SednaProcessor&) {
          // The element is right, but the list is one band short, and a partial profile must not
          // load.
          return textFile (t, "<KavoSednaProfile name=\"Corto\" version=\"1\" bands=\"" + bandsOf (255) + "\"/>");
      } },
};

INSTANTIATE_TEST_SUITE_P (Files, ProfileFileReject, ::testing::ValuesIn (rejectCases), testnames::Printed());

TEST_F (ProfileFiles, SaveFailureWritesNothing)
{
    // The parent folder does not exist, and saving must fail instead of creating it.
    EXPECT_FALSE (saveProfileFile (rampProfile(), temp.file ("no-such-folder").getChildFile ("Violino")));
    EXPECT_FALSE (saveProfileFile (rampProfile(), juce::File())) << "a cancelled dialog";
    // Directories are counted as well, so a folder created on the way to a failed save would show
    // up.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ProfileFiles, FileSavedAfterClearingHoldsZeros)
{
    SednaProcessor processor;
    // Values are installed first so that clearing has something to remove; otherwise the zeros
    // could be those of a new processor.
    processor.installProfile (rampProfile());
    processor.clearProfile();
    ASSERT_TRUE (saveProfileFile (processor.readProfile(), temp.file ("Vuoto")));
    const auto xml = juce::parseXML (temp.file ("Vuoto.sdnp"));
    ASSERT_NE (xml, nullptr);
    // Empty tokens are kept, so a doubled or trailing space would push the count past 256.
    const auto tokens = juce::StringArray::fromTokens (xml->getStringAttribute ("bands"), " ", "");
    ASSERT_EQ (tokens.size(), 256);
    for (const auto& token : tokens)
        EXPECT_EQ (token, "0.000");
}

// The folder lives in the user's music folder; HOME points at a scratch folder meanwhile.
TEST_F (ProfileFiles, ProfilesFolderIsCreatedInsideTheMusicFolder)
{
    // Copied into a String because the pointer from getenv() may no longer be valid once setenv()
    // changes the variable.
    const juce::String previousHome (std::getenv ("HOME"));
    ::setenv ("HOME", temp.folder.getFullPathName().toRawUTF8(), 1);
    const auto folder = profilesFolder();
    // Looked up while HOME still points at the scratch folder, so both paths rest on the same
    // home. The variable is restored before the first check, so a failing check cannot leave it
    // changed for later tests.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);

    EXPECT_EQ (folder, music.getChildFile ("Brightmoor/Kavo - Sedna/Profili"));
    EXPECT_TRUE (folder.isDirectory());
    // Confirms that the redirected HOME took effect and the folder was not created in the real
    // music folder.
    EXPECT_TRUE (folder.isAChildOf (temp.folder)) << folder.getFullPathName();
}

} // namespace
