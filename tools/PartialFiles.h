#pragma once

#include <JuceHeader.h>

// Files being written that must not outlive the run: deleted when the run fails
// and, once the handlers are installed, when SIGINT or SIGTERM stops it.
namespace partialfiles
{
void installSignalHandlers();

// Registers `file` for deletion; returns a slot for forget(), or -1 when all slots are taken.
int add (const juce::File& file);

// The file was finished (or deleted) by the run itself.
void forget (int slot);
} // namespace partialfiles
