/*
 * Turns a noise profile into a small XML file and back. Saving builds one element, with the bands
 * as text, and writes it out. Loading reads the bytes under a size limit, then passes them through
 * the plain-XML check, the parser, the element type and the band reader, and a failure at any step
 * gives none.
 */
#include "ProfileFiles.h"

#include "ProfileText.h"
#include "XmlChecks.h"

#include <cstring>

namespace
{
// Written on saving and compared on loading, so changing it makes files saved earlier unreadable.
const juce::Identifier profileFileType ("KavoSednaProfile");
} // namespace

juce::File profilesFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                            .getChildFile ("Brightmoor")
                            .getChildFile ("Kavo - Sedna")
                            .getChildFile ("Profili");
    folder.createDirectory(); // a failure leaves the dialog free to pick another folder
    return folder;
}

juce::XmlElement profileFileElement (const kavofr::Profile& profile, const juce::String& name)
{
    juce::XmlElement root (profileFileType);
    root.setAttribute ("name", name);
    root.setAttribute ("version", 1);
    root.setAttribute ("bands", profileToString (profile));
    return root;
}

std::optional<juce::String> saveProfileFile (const kavofr::Profile& profile, const juce::File& chosen)
{
    if (chosen == juce::File())
        return std::nullopt;

    // The name is taken after the extension is replaced: "Voce.txt" is written as "Voce.sdnp" and
    // named "Voce".
    const auto file = chosen.withFileExtension ("sdnp");
    const auto name = file.getFileNameWithoutExtension();
    if (! profileFileElement (profile, name).writeTo (file))
        return std::nullopt;
    return name;
}

WholeFile readWholeFile (const juce::File& file, size_t limit, juce::MemoryBlock& data)
{
    data.reset();
    if (file.isDirectory() || (file.existsAsFile() && file.getSize() > (juce::int64) limit))
        return file.isDirectory() ? WholeFile::unreadable : WholeFile::tooLarge;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return WholeFile::unreadable;
    std::vector<char> chunk (1 << 16);
    for (;;)
    {
        const int got = in.read (chunk.data(), (int) chunk.size());
        if (got <= 0)
            break;
        data.append (chunk.data(), (size_t) got);
        // Counts what was really read, which also catches a file that grew after the size check;
        // `data` then keeps the bytes read so far.
        if (data.getSize() > limit)
            return WholeFile::tooLarge;
    }
    // The loop ends alike at the end of the file and on an error; only the status tells them
    // apart.
    return in.getStatus().wasOk() ? WholeFile::read : WholeFile::unreadable;
}

std::optional<ProfileFile> loadProfileFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || readWholeFile (file, maxXmlBytes, data) != WholeFile::read)
        return std::nullopt;
    return loadProfileData (data.getData(), data.getSize());
}

std::optional<ProfileFile> loadProfileData (const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0) // a UTF-8 byte-order mark
    {
        text += 3;
        size -= 3;
    }
    if (! isPlainXml (text, size))
        return std::nullopt;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr)
        return std::nullopt;
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.getType() != profileFileType)
        return std::nullopt;

    ProfileFile loaded;
    // Missing bands read as empty text, which lacks the 256 values and is refused; a missing name
    // just loads as empty.
    if (! stringToProfile (tree.getProperty ("bands").toString(), loaded.profile))
        return std::nullopt;
    loaded.name = tree.getProperty ("name").toString();
    return loaded;
}
