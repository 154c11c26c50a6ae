#include "ProfileFiles.h"

#include "ProfileText.h"
#include "XmlChecks.h"

#include <cstring>

namespace
{
const juce::Identifier profileFileType ("KavoSednaProfile");
} // namespace

juce::File SednaProcessor::getProfilesFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                            .getChildFile ("Brightmoor")
                            .getChildFile ("Kavo - Sedna")
                            .getChildFile ("Profili");
    folder.createDirectory(); // a failure leaves the dialog free to pick another folder
    return folder;
}

juce::XmlElement profileFileElement (SednaProcessor& processor, const juce::String& name)
{
    juce::XmlElement root (profileFileType);
    root.setAttribute ("name", name);
    root.setAttribute ("version", 1);
    root.setAttribute ("bands", profileToString (processor.readProfile()));
    return root;
}

bool saveProfileFile (SednaProcessor& processor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto file = chosen.withFileExtension ("sdnp");
    const auto name = file.getFileNameWithoutExtension();
    if (! profileFileElement (processor, name).writeTo (file))
        return false;

    processor.setProfileName (name);
    return true;
}

bool loadProfileFile (SednaProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxXmlBytes)
        return false;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;
    return loadProfileData (processor, data.getData(), data.getSize());
}

bool loadProfileData (SednaProcessor& processor, const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0) // a UTF-8 byte-order mark
    {
        text += 3;
        size -= 3;
    }
    if (! isPlainXml (text, size))
        return false;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr)
        return false;
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.getType() != profileFileType)
        return false;

    kavofr::Profile loaded {};
    if (! stringToProfile (tree.getProperty ("bands").toString(), loaded))
        return false;

    processor.installProfile (loaded);
    processor.setProfileName (tree.getProperty ("name").toString());
    return true;
}
