/*
 * Checks that an LV2 processor reports all its parameters to its listener after a preparation and
 * after a state restore, even those whose value did not change. A listener collects the reported
 * indices, which are compared with the full index range. The other tests make sure that these
 * reports do not queue a family choice that would overwrite restored values, and that VST3 and
 * stand-alone processors stay silent during preparation.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{

// What a plug-in wrapper hears: the indices of the parameters it is told about.
struct WrapperEar : juce::AudioProcessorListener
{
    // A set merges repeated reports, so the tests ask whether a parameter was announced, not how
    // often.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::set<int> heard;
};

// JUCE hands the type to the next processor constructed, so it is set just before and put back to
// undefined afterwards; otherwise the plain processor in stateWithFocusLo could be created as LV2
// too.
std::unique_ptr<SednaProcessor> processorFor (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<SednaProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

std::set<int> everyIndex (const SednaProcessor& processor)
{
    std::set<int> all;
    for (int i = 0; i < processor.getParameters().size(); ++i)
        all.insert (i);
    return all;
}

// Changes focusLo alone, leaving the other parameters at their initial values in the saved state.
juce::MemoryBlock stateWithFocusLo (float hz)
{
    SednaProcessor source;
    auto* focusLo = source.apvts.getParameter ("focusLo");
    focusLo->setValueNotifyingHost (focusLo->convertTo0to1 (hz));
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

TEST (Lv2ValueAnnouncement, PreparationAndRestoreTellTheWrapperEveryValue)
{
    auto processor = processorFor (juce::AudioProcessor::wrapperType_LV2);
    WrapperEar ear;
    processor->addListener (&ear);

    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (ear.heard, everyIndex (*processor)) << "after a preparation";

    // Without clearing, the indices from the preparation would satisfy the second check by
    // themselves.
    ear.heard.clear();
    const auto state = stateWithFocusLo (400.0f);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (ear.heard, everyIndex (*processor)) << "after a restore, unchanged values too";
    processor->removeListener (&ear);
}

TEST (Lv2ValueAnnouncement, IsNoFamilyChoice)
{
    // Restoring before preparing lets both sets of announcements happen before the pending family
    // is applied; a wrongly queued one would then move focusLo away from 400.
    auto processor = processorFor (juce::AudioProcessor::wrapperType_LV2);
    const auto state = stateWithFocusLo (400.0f);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    processor->prepareToPlay (48000.0, 512);
    processor->applyPendingFamilyNow();
    EXPECT_EQ (processor->pendingFamily.load(), -1);
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("focusLo")->load(), 400.0f, 0.01f)
        << "the family's 150 Hz must not replace the restored value";
}

TEST (Lv2ValueAnnouncement, OtherFormatsHearNothingExtra)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto processor = processorFor (wrapper);
        WrapperEar ear;
        processor->addListener (&ear);
        processor->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (ear.heard.empty()) << "wrapper type " << (int) wrapper;
        processor->removeListener (&ear);
    }
}

} // namespace
