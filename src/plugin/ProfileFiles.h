#pragma once

#include <JuceHeader.h>

#include "Engine.h"

#include <optional>

// Profile files (.sdnp): a KavoSednaProfile element with the attributes name,
// version and bands. They run on the message thread, after the file dialogs; the
// caller installs what they read and keeps the name they give.

// A profile as a file holds it.
struct ProfileFile
{
    kavofr::Profile profile {};
    juce::String name;
};

// Folder of the profile files in the user's music folder, created on demand.
juce::File profilesFolder();

// The element of a profile file holding `profile` under `name`.
juce::XmlElement profileFileElement (const kavofr::Profile& profile, const juce::String& name);

// Writes `profile` to `chosen` with its extension forced to .sdnp, named after the file:
// the name it was saved under. None (and nothing written) when the file cannot be
// written or `chosen` is the empty file of a cancelled dialog.
std::optional<juce::String> saveProfileFile (const kavofr::Profile& profile, const juce::File& chosen);

// Reads all of `file` into `data` when it holds at most `limit` bytes. A pipe or a device
// has no size to check first (and may never end): the reading stops one byte past the limit.
enum class WholeFile
{
    read,
    unreadable,
    tooLarge
};
WholeFile readWholeFile (const juce::File& file, size_t limit, juce::MemoryBlock& data);

// The profile stored in `file` and its stored name; none for anything but a valid profile file.
std::optional<ProfileFile> loadProfileFile (const juce::File& file);

// The same for the bytes of a profile file already read.
std::optional<ProfileFile> loadProfileData (const void* data, size_t size);
