#pragma once

#include <JuceHeader.h>

#include "Attachments.h"
#include "DarkLookAndFeel.h"
#include "FrameworkTexts.h"
#include "Engine.h"
#include "KavoStudioLogo.h"
#include "Knob.h"
#include "SpectrumView.h"

#include <memory>

class SednaProcessor;

// The plug-in's fixed-size window. Members are public, like the processor's: the
// window is a plain view over the processor and the tests inspect it directly.
class SednaEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit SednaEditor (SednaProcessor& processor);
    ~SednaEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void drawSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);
    void drawMeter (juce::Graphics&, juce::Rectangle<float> area, float value, const juce::String& label,
                    bool isReduction);

    // The pure parts of the timer and the meters.
    static float meterStep (float shown, float target);
    static juce::String statusText (bool learning, bool hasProfile, const juce::String& profileName);
    static juce::String meterValueText (float value, bool isReduction);
    // What the status line says once a LEARN pass has ended: empty when it learnt a profile, else why not,
    // and whether the profile from before it stays (a pass that heard nothing keeps it).
    static juce::String learnResultNotice (bool heardAnything, bool hasProfile);

    // The profile dialogs' completions, with the file chosen (none when cancelled). A file that cannot be
    // written or read leaves the profile and its name as they were, and the status line says so.
    void saveProfileTo (const juce::File& chosen);
    void loadProfileFrom (const juce::File& chosen);
    static juce::String saveFailedNotice (const juce::File& file);
    static juce::String loadFailedNotice (const juce::File& file);

    // "Cancella": a first click asks, a second one within a few seconds clears the profile.
    void clearProfileAfterConfirmation();

    using ButtonAttachment = kavo::ButtonAttachment;

    SednaProcessor& processorRef;
    DarkLookAndFeel lnf;
    KavoStudioLogo logo;
    SpectrumView spectrum;

    Knob liftKnob, inputTrimKnob, gainKnob, resDepthKnob, sensitivityKnob, sharpnessKnob, speedKnob, focusLoKnob,
        focusHiKnob, lowTightenKnob, lowFreqKnob, presenceKnob, presenceHzKnob, airKnob, densityKnob, ceilingKnob,
        outputKnob, profileAmtKnob, noiseKnob, noiseThreshKnob, mixKnob;

    juce::ComboBox familyBox, detectorBox;
    juce::ToggleButton useProfileToggle, levelMatchToggle, bypassToggle, lowLatencyToggle, deltaToggle;
    juce::TextButton learnButton, saveButton, loadButton, clearButton;
    juce::Label statusLabel;

    kavo::ItalianFileDialogLook fileDialogLook; // the chooser's dialog uses it: declared first, it goes last
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<kavo::ComboBoxAttachment> familyAttachment, detectorAttachment;
    std::unique_ptr<ButtonAttachment> useProfileAttachment, levelMatchAttachment, bypassAttachment,
        lowLatencyAttachment, deltaAttachment;

    juce::Rectangle<int> resonanceArea, presenceArea, controlArea, levelsArea, profileArea, noiseArea, meterArea,
        noiseBarArea;

    // Shows the controls' tips inside the window, in a host as in the stand-alone application.
    juce::TooltipWindow tooltipWindow { this, 700 };

    // A refusal shown in the status line for a few seconds, over the profile status.
    juce::String notice;
    juce::uint32 noticeUntil = 0;

    // Until when a click on "Cancella" (then reading "Conferma") clears the profile; 0 when not asked.
    juce::uint32 clearConfirmUntil = 0;
    juce::uint32 clearConfirmFrom = 0; // clicks before it do not answer the question

    float noiseBarDisplay[kavofr::noiseBands] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float meterDisplay[4] = { -120.0f, -120.0f, 0.0f, 0.0f };

private:
    void buildControls();
    void attachSwitches();
    void connectButtons();
    void setTooltips();
    void saveProfile();
    void loadProfile();
    void showNotice (const juce::String& text, juce::uint32 milliseconds);
    void endClearConfirmation();

    void layoutHeader (juce::Rectangle<int> header);
    void layoutMainRow (juce::Rectangle<int> row);
    void layoutControlSection();
    void layoutLevelsSection();
    void layoutNoiseSection();
    void layoutProfileSection();

    void paintTitle (juce::Graphics&);
    void paintDetectorCaption (juce::Graphics&);
    void paintNoiseBars (juce::Graphics&);
    void paintMeters (juce::Graphics&);
    void updateDisplays();
    void repaintIfVisible (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SednaEditor)
};
