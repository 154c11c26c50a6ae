#pragma once

#include "PluginProcessor.h"

// Profile files (.sdnp): a KavoSednaProfile element with the attributes name,
// version and bands. Both run on the message thread, after the file dialogs.

// Writes the current profile to `chosen` with its extension forced to .sdnp and
// names the profile after the file. False (and nothing changed) when the file
// cannot be written or `chosen` is the empty file of a cancelled dialog.
bool saveProfileFile (SednaProcessor& processor, const juce::File& chosen);

// The element of a profile file holding the processor's profile under `name`.
juce::XmlElement profileFileElement (SednaProcessor& processor, const juce::String& name);

// Installs the profile stored in `file` and takes its stored name. False, with
// profile and name left as they were, for anything but a valid profile file.
bool loadProfileFile (SednaProcessor& processor, const juce::File& file);

// The same for the bytes of a profile file already read.
bool loadProfileData (SednaProcessor& processor, const void* data, size_t size);
