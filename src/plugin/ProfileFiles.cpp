#include "ProfileFiles.h"

#include "ProfileText.h"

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

bool saveProfileFile (SednaProcessor& processor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto file = chosen.withFileExtension ("sdnp");
    const auto name = file.getFileNameWithoutExtension();

    juce::XmlElement root (profileFileType);
    root.setAttribute ("name", name);
    root.setAttribute ("version", 1);
    root.setAttribute ("bands", profileToString (processor.readProfile()));
    if (! root.writeTo (file))
        return false;

    processor.setProfileName (name);
    return true;
}

bool loadProfileFile (SednaProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;
    const auto xml = juce::parseXML (file);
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
