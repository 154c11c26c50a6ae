/*
 * Builds the plug-in's window, lays it out, paints it and keeps it up to date. Knobs, boxes and
 * switches reach their parameters through attachments, while the four profile buttons call the
 * processor from here. resized computes the section rectangles that paint and updateDisplays then
 * read, so layout has to run first. A 50 ms timer polls the engine's values, moves the meters and
 * bars towards them and picks the text of the status line, where a notice outranks the standing
 * status until its time is up.
 */
#include "PluginEditor.h"

#include "Attachments.h"
#include "Fonts.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "ProfileFiles.h"

#include <algorithm>
#include <initializer_list>

namespace
{
using Palette = DarkLookAndFeel;

// Turns a UTF-8 literal into a String; the plain const char* constructor is meant for ASCII, so
// text with accents has to come through here.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A section's content: the panel without its title strip, inset.
juce::Rectangle<int> contentOf (juce::Rectangle<int> section, int titleHeight, int dx, int dy)
{
    // The section is passed by value, so cutting off the title leaves the caller's rectangle
    // whole. A 310 by 354 section with title 26 and insets 8 and 4 gives 294 by 320.
    section.removeFromTop (titleHeight);
    return section.reduced (dx, dy);
}

// Knobs in rows of cells cellWidth x rowHeight from the top-left of `inner`; each
// knob leaves `gap` pixels free at the bottom of its cell. Null leaves a cell empty.
void placeGrid (juce::Rectangle<int> inner, int cellWidth, int rowHeight, int gap,
                std::initializer_list<std::initializer_list<Knob*>> rows)
{
    int r = 0;
    for (const auto& row : rows)
    {
        int k = 0;
        for (auto* knob : row)
        {
            if (knob != nullptr)
                knob->setBounds (inner.getX() + k * cellWidth, inner.getY() + r * rowHeight, cellWidth,
                                 rowHeight - gap);
            // Counted for a null too, so the knobs after it keep their columns.
            ++k;
        }
        ++r;
    }
}
} // namespace

SednaEditor::SednaEditor (SednaProcessor& processor)
    : juce::AudioProcessorEditor (processor), processorRef (processor), spectrum (processor),
      liftKnob (processor.apvts, "lift", "Lift", true), inputTrimKnob (processor.apvts, "inputTrim", "Input", false),
      gainKnob (processor.apvts, "gain", "Volume max", false),
      resDepthKnob (processor.apvts, "resDepth", "Risonanze", false),
      sensitivityKnob (processor.apvts, "sensitivity", utf8 ("Sensibilità"), false),
      sharpnessKnob (processor.apvts, "sharpness", "Precisione", false),
      speedKnob (processor.apvts, "speed", utf8 ("Velocità"), false),
      focusLoKnob (processor.apvts, "focusLo", "Focus basso", false),
      focusHiKnob (processor.apvts, "focusHi", "Focus alto", false),
      lowTightenKnob (processor.apvts, "lowTighten", "Bassi", false),
      lowFreqKnob (processor.apvts, "lowFreq", "Freq bassi", false),
      presenceKnob (processor.apvts, "presence", "Presenza", false),
      presenceHzKnob (processor.apvts, "presenceHz", "Freq presenza", false),
      airKnob (processor.apvts, "air", "Aria", false),
      densityKnob (processor.apvts, "density", utf8 ("Densità"), false),
      ceilingKnob (processor.apvts, "ceiling", "Ceiling", false),
      outputKnob (processor.apvts, "output", "Output", false),
      profileAmtKnob (processor.apvts, "profileAmt", "Profilo", false),
      noiseKnob (processor.apvts, "noise", "Rumore", false),
      noiseThreshKnob (processor.apvts, "noiseThresh", "Soglia", false),
      mixKnob (processor.apvts, "mix", "Miscela", false), useProfileToggle ("Usa profilo"),
      levelMatchToggle ("Volume pari (A/B)"), bypassToggle ("Bypass"), lowLatencyToggle ("Latenza zero"),
      deltaToggle ("Ascolta differenza"), learnButton ("LEARN"), saveButton ("Salva profilo"),
      loadButton ("Carica profilo"), clearButton ("Cancella")
{
    setLookAndFeel (&lnf);
    buildControls();
    attachSwitches();
    connectButtons();
    setTooltips();

    statusLabel.setFont (uiFont (13.0f));
    statusLabel.setColour (juce::Label::textColourId, Palette::dim);
    addAndMakeVisible (statusLabel);

    addAndMakeVisible (logo); // last, so that it lies above every other child

    // Calls resized at once, so the children have to be built and added before this line. The
    // timer starts last, when what it updates is ready.
    setSize (1200, 740);
    startTimer (50);
}

// The components must let go of lnf before it is destroyed with the other members; the framework
// asserts if a look and feel is deleted while still in use.
SednaEditor::~SednaEditor() { setLookAndFeel (nullptr); }

void SednaEditor::buildControls()
{
    addAndMakeVisible (spectrum);
    for (auto* knob :
         { &liftKnob,       &inputTrimKnob,   &gainKnob,    &resDepthKnob,   &sensitivityKnob, &sharpnessKnob,
           &speedKnob,      &focusLoKnob,     &focusHiKnob, &lowTightenKnob, &lowFreqKnob,     &presenceKnob,
           &presenceHzKnob, &airKnob,         &densityKnob, &ceilingKnob,    &outputKnob,      &profileAmtKnob,
           &noiseKnob,      &noiseThreshKnob, &mixKnob })
        addAndMakeVisible (*knob);

    // Item ID = choice index + 1, which is what the attachment maps to.
    for (const auto& family : kavofr::familyPresets())
        familyBox.addItem (utf8 (family.name), familyBox.getNumItems() + 1);
    addAndMakeVisible (familyBox);
    // The items go in before the attachment is made, so that a choice it selects finds its item.
    familyAttachment = attachTo<kavo::ComboBoxAttachment> (processorRef.apvts, "family", familyBox);

    for (const auto& name : kavo::detectorNames())
        detectorBox.addItem (name, detectorBox.getNumItems() + 1);
    addAndMakeVisible (detectorBox);
    detectorAttachment = attachTo<kavo::ComboBoxAttachment> (processorRef.apvts, "detector", detectorBox);
}

void SednaEditor::attachSwitches()
{
    // The switch shows its state in the words its parameter's value text uses.
    deltaToggle.getProperties().set (Palette::stackedToggle, true);
    // If the table has no such row, the two words stay unset and the switch is drawn without a
    // state under its box.
    if (const auto* row = kavo::findParameter ("delta"))
    {
        deltaToggle.getProperties().set (Palette::stackedOnText, kavo::valueToText (*row, 1.0f));
        deltaToggle.getProperties().set (Palette::stackedOffText, kavo::valueToText (*row, 0.0f));
    }
    for (auto* toggle : { &useProfileToggle, &levelMatchToggle, &bypassToggle, &lowLatencyToggle, &deltaToggle })
        addAndMakeVisible (*toggle);

    auto& state = processorRef.apvts;
    lowLatencyAttachment = attachTo<ButtonAttachment> (state, "lowLatency", lowLatencyToggle);
    useProfileAttachment = attachTo<ButtonAttachment> (state, "useProfile", useProfileToggle);
    levelMatchAttachment = attachTo<ButtonAttachment> (state, "levelMatch", levelMatchToggle);
    bypassAttachment = attachTo<ButtonAttachment> (state, "bypass", bypassToggle);
    deltaAttachment = attachTo<ButtonAttachment> (state, "delta", deltaToggle);
}

void SednaEditor::connectButtons()
{
    // The LEARN face follows the engine's flag in the timer, never the click.
    learnButton.setClickingTogglesState (false);
    learnButton.onClick = [this] { processorRef.toggleLearn(); };
    saveButton.onClick = [this] { saveProfile(); };
    loadButton.onClick = [this] { loadProfile(); };
    clearButton.onClick = [this] { clearProfileAfterConfirmation(); };

    for (auto* button : { &learnButton, &saveButton, &loadButton, &clearButton })
        addAndMakeVisible (*button);
}

void SednaEditor::setTooltips()
{
    // The base class pointer lets knobs, boxes, switches and buttons share one table, and
    // setTooltip is virtual, so a Knob still passes its tip on to its slider. The texts are UTF-8,
    // hence the conversion in the loop.
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &liftKnob, "Quanto lavora il plug-in: taglio, volume, tono e colla insieme." },
        { &inputTrimKnob, "Livello d'ingresso, prima di ogni elaborazione." },
        { &gainKnob, "Guadagno aggiunto con Lift al massimo." },
        { &resDepthKnob, "Taglio massimo sulle risonanze." },
        { &sensitivityKnob, "Più alta: riconosce come risonanze anche picchi più bassi." },
        { &sharpnessKnob, "Più alta: tagli più stretti, solo sui picchi netti." },
        { &speedKnob, "Quanto in fretta il taglio si rilascia." },
        { &focusLoKnob, "Frequenza più bassa in cui cercare risonanze." },
        { &focusHiKnob, "Frequenza più alta in cui cercare risonanze." },
        { &lowTightenKnob, "Scaffale sui bassi: in negativo asciuga il rimbombo." },
        { &lowFreqKnob, "Frequenza dello scaffale sui bassi." },
        { &presenceKnob, "Guadagno della campana di presenza." },
        { &presenceHzKnob, "Frequenza della campana di presenza." },
        { &airKnob, "Scaffale sugli acuti: aria e apertura." },
        { &densityKnob, "Compressione di colla con saturazione morbida." },
        { &ceilingKnob, "Tetto del limitatore d'uscita." },
        { &outputKnob, "Volume d'uscita." },
        { &profileAmtKnob, "Quanto il profilo dello strumento guida il taglio." },
        { &noiseKnob, "Riduzione del rumore di fondo su sei bande." },
        { &noiseThreshKnob, "Sotto questo livello una banda conta come rumore." },
        { &mixKnob, "Quanta parte del taglio sulle risonanze si applica: 100 % tutto, 50 % metà dei dB, 0 % niente "
                    "(gli altri stadi lavorano comunque)." },
        { &deltaToggle, "Fa sentire solo ciò che il taglio sulle risonanze toglie, al livello che ha nel mix." },
        { &familyBox, "Famiglia di strumenti: carica i valori di partenza di dodici controlli." },
        { &detectorBox, "Spettrale: confronta ogni picco con l'equilibrio dello spettro. Armonico: con i parziali "
                        "vicini, per strumenti intonati." },
        { &useProfileToggle, "Usa il profilo dello strumento come guida del taglio." },
        { &levelMatchToggle, "Confronto A/B a volume pari: si sente solo la differenza di timbro." },
        { &bypassToggle, "Segnale originale, con la stessa latenza." },
        { &lowLatencyToggle, "Acceso: nessuna latenza (si suona dal vivo). Spento: qualità massima con 44 ms di "
                             "latenza compensata dal DAW." },
        { &learnButton, "Ascolta lo strumento e ne crea il profilo; STOP lo conclude." },
        { &saveButton, "Salva il profilo in un file." },
        { &loadButton, "Carica un profilo da un file." },
        { &clearButton, "Cancella il profilo attuale, dopo una conferma." },
    };
    for (const auto& [control, tip] : tips)
        control->setTooltip (utf8 (tip));
}

void SednaEditor::saveProfile()
{
    // An empty profile is nothing worth a file.
    if (! kavofr::profileIsPresent (processorRef.readProfile()))
    {
        showNotice ("Nessun profilo da salvare: premi LEARN per crearne uno.", 4000);
        return;
    }

    // Kept in a member because launchAsync returns at once and the dialog answers later through
    // the callback; a local chooser would be destroyed while the dialog is open. The file name is
    // a suggestion the user can change.
    chooser = std::make_unique<juce::FileChooser> ("Salva profilo",
                                                   profilesFolder().getChildFile ("Nuovo profilo.sdnp"), "*.sdnp");
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags, [this] (const juce::FileChooser& dialog) { saveProfileTo (dialog.getResult()); });
    kavo::translateOpenDialogs (&fileDialogLook);
}

void SednaEditor::saveProfileTo (const juce::File& chosen)
{
    if (chosen == juce::File())
        return; // cancelled
    // Reads the profile again instead of keeping the one checked in saveProfile, so the file gets
    // what is current when the dialog closes. The processor takes the name only after a successful
    // write. The failure notice puts the sdnp extension on the chosen name: Violino is reported as
    // Violino.sdnp.
    if (const auto name = saveProfileFile (processorRef.readProfile(), chosen))
        processorRef.setProfileName (*name);
    else
        showNotice (saveFailedNotice (chosen.withFileExtension ("sdnp")), 8000);
}

void SednaEditor::loadProfileFrom (const juce::File& chosen)
{
    if (chosen == juce::File())
        return; // cancelled
    // The processor is touched only once loading has succeeded. Without a result neither the
    // profile nor its name changes, which is what the failure notice tells the user.
    if (const auto loaded = loadProfileFile (chosen))
    {
        processorRef.installProfile (loaded->profile);
        processorRef.setProfileName (loaded->name);
    }
    else
        showNotice (loadFailedNotice (chosen), 8000);
}

juce::String SednaEditor::saveFailedNotice (const juce::File& file)
{
    return juce::String::fromUTF8 ("Profilo non salvato: impossibile scrivere \xc2\xab") + file.getFileName()
           + juce::String::fromUTF8 ("\xc2\xbb in ") + file.getParentDirectory().getFullPathName() + ".";
}

juce::String SednaEditor::loadFailedNotice (const juce::File& file)
{
    return juce::String::fromUTF8 ("Profilo non caricato: \xc2\xab") + file.getFileName()
           + juce::String::fromUTF8 ("\xc2\xbb non \xc3\xa8 un profilo leggibile. Resta il profilo attuale.");
}

void SednaEditor::showNotice (const juce::String& text, juce::uint32 milliseconds)
{
    // A newer notice replaces the older one along with its deadline. The label is set here at
    // once; otherwise the text would wait for the next timer tick.
    notice = text;
    noticeUntil = juce::Time::getMillisecondCounter() + milliseconds;
    statusLabel.setText (notice, juce::dontSendNotification);
}

// The same button asks and answers; clearConfirmUntil is 0 while no question is open. A first
// click at 20000 ms renames the button and takes answers from 21000 on. A click at 20300 is
// ignored, one at 22000 clears the profile, and without an answer timerCallback withdraws the
// question at its first tick from 25000 on.
void SednaEditor::clearProfileAfterConfirmation()
{
    // The profile may have gone since the question was asked, so this is checked on the answering
    // click too.
    if (! kavofr::profileIsPresent (processorRef.readProfile()))
    {
        endClearConfirmation();
        showNotice ("Nessun profilo da cancellare.", 3000);
        return;
    }
    if (clearConfirmUntil != 0)
    {
        // A click this soon after the question is the second half of a double click (or a held key), not an answer.
        if (juce::Time::getMillisecondCounter() < clearConfirmFrom)
            return;
        endClearConfirmation();
        processorRef.clearProfile();
        // Drops the question from the status line; the next tick puts the standing status there.
        notice.clear();
        return;
    }
    // Asked in the window itself: a dialog of its own would need a modal loop, or sit behind a host's window.
    constexpr juce::uint32 confirmMs = 5000;
    constexpr juce::uint32 answerAfterMs = 1000;
    clearConfirmFrom = juce::Time::getMillisecondCounter() + answerAfterMs;
    clearConfirmUntil = juce::Time::getMillisecondCounter() + confirmMs;
    clearButton.setButtonText ("Conferma");
    // The literal is split after the opening quote because a hex escape runs on for as long as hex
    // digits follow: the C of Conferma would be read as part of it. The notice lasts as long as
    // the question, so that text and button change back at about the same time.
    showNotice (juce::String::fromUTF8 ("Cancellare il profilo? Premi \xc2\xab"
                                        "Conferma\xc2\xbb per cancellarlo."),
                confirmMs);
}

void SednaEditor::endClearConfirmation()
{
    // Resets the question but leaves the notice alone, so the caller decides what the status line
    // shows next.
    clearConfirmUntil = 0;
    clearButton.setButtonText ("Cancella");
}

void SednaEditor::loadProfile()
{
    chooser = std::make_unique<juce::FileChooser> ("Carica profilo", profilesFolder(), "*.sdnp");
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [this] (const juce::FileChooser& dialog) { loadProfileFrom (dialog.getResult()); });
    kavo::translateOpenDialogs (&fileDialogLook);
}

//==============================================================================
void SednaEditor::resized()
{
    if (logo.image.isValid())
        logo.placeIn (getWidth(), getHeight());

    auto area = getLocalBounds();
    layoutHeader (area.removeFromTop (58).reduced (20, 12));

    area = area.reduced (20, 0);
    spectrum.setBounds (area.removeFromTop (200));
    area.removeFromTop (12);

    // The bottom row is cut off before the main row, so the main row takes up what height is
    // spare: in the 1200 by 740 window it gets 354 pixels, from 270 to 624.
    auto bottom = area.removeFromBottom (100);
    area.removeFromBottom (16);
    layoutMainRow (area);

    noiseArea = bottom.removeFromRight (360);
    bottom.removeFromRight (10);
    profileArea = bottom;
    layoutNoiseSection();
    layoutProfileSection();
}

void SednaEditor::layoutHeader (juce::Rectangle<int> header)
{
    // Cut from the right edge inwards, so these controls keep their distance from it at any width;
    // the left part stays free for the logo and the title that paintTitle draws.
    bypassToggle.setBounds (header.removeFromRight (90));
    header.removeFromRight (10);
    lowLatencyToggle.setBounds (header.removeFromRight (130));
    header.removeFromRight (10);
    levelMatchToggle.setBounds (header.removeFromRight (165));
    header.removeFromRight (16);
    familyBox.setBounds (header.removeFromRight (220).reduced (0, 2));
}

void SednaEditor::layoutMainRow (juce::Rectangle<int> row)
{
    controlArea = row.removeFromLeft (250);
    row.removeFromLeft (10);
    levelsArea = row.removeFromRight (260);
    row.removeFromRight (10);
    // Both outer sections have fixed widths and the two middle ones share the rest: of 1160 pixels
    // 630 are left, which makes 310 each with a gap of 10.
    resonanceArea = row.removeFromLeft (std::min (row.getWidth(), (row.getWidth() - 10) / 2));
    row.removeFromLeft (10);
    presenceArea = row;

    layoutControlSection();
    layoutLevelsSection();

    const auto resonance = contentOf (resonanceArea, 26, 8, 4);
    // In the 1200 by 740 window the cells are 98 by 160, and the gap of 12 leaves the knobs 148
    // high.
    placeGrid (resonance, resonance.getWidth() / 3, resonance.getHeight() / 2, 12,
               { { &resDepthKnob, &sensitivityKnob, &sharpnessKnob }, { &speedKnob, &focusLoKnob, &focusHiKnob } });
    // The detector choice sits in the section's title strip, right of its caption, above the knobs.
    const juce::Rectangle<int> titleStrip (resonanceArea.getX(), resonanceArea.getY() + 3,
                                           std::max (0, resonanceArea.getWidth() - 8), 20);
    // withLeft moves the left edge and keeps the right one, so the box is 110 wide and ends 8
    // pixels inside the section; the max lets it shrink in a narrow section.
    detectorBox.setBounds (titleStrip.withLeft (std::max (titleStrip.getX(), titleStrip.getRight() - 110)));

    const auto presence = contentOf (presenceArea, 26, 8, 4);
    placeGrid (presence, presence.getWidth() / 3, presence.getHeight() / 2, 12,
               { { &presenceKnob, &presenceHzKnob, &airKnob }, { &lowTightenKnob, &lowFreqKnob } });
}

void SednaEditor::layoutControlSection()
{
    auto inner = contentOf (controlArea, 26, 10, 4);
    // removeFromTop shrinks inner, so the lower row gets the rest: 320 pixels less 205 and 14
    // leave 101. Across, 230 less the density knob's 110 leaves 60 on either side of it.
    liftKnob.setBounds (inner.removeFromTop (205));
    inner.removeFromTop (14);
    densityKnob.setBounds (inner.withSizeKeepingCentre (110, inner.getHeight()));
    // Either side of the density knob: listening to what the cut removes, and how much of it is applied.
    const int side = std::max (0, (inner.getWidth() - 110) / 2);
    deltaToggle.setBounds (inner.withWidth (side));
    mixKnob.setBounds (inner.withLeft (inner.getRight() - side));
}

void SednaEditor::layoutLevelsSection()
{
    const auto inner = contentOf (levelsArea, 26, 10, 4);
    // The meters take the bottom 88 pixels of the content, the last 4 of them left free. The 92
    // taken off the grid's height below is these 88 and 4 more between knobs and meters, so the
    // two numbers have to change together.
    meterArea = { inner.getX(), inner.getBottom() - 88, inner.getWidth(), 84 };
    placeGrid (inner, inner.getWidth() / 2, (inner.getHeight() - 92) / 2, 10,
               { { &inputTrimKnob, &gainKnob }, { &ceilingKnob, &outputKnob } });
}

void SednaEditor::layoutNoiseSection()
{
    auto inner = contentOf (noiseArea, 22, 10, 2);
    noiseKnob.setBounds (inner.removeFromLeft (80));
    noiseThreshKnob.setBounds (inner.removeFromLeft (80));
    inner.removeFromLeft (8);
    noiseBarArea = inner.reduced (0, 4);
}

void SednaEditor::layoutProfileSection()
{
    // The label lies in the section's title strip, 160 pixels in to clear the caption and ending
    // 10 before the right edge. Its 24 pixels are the title height given to contentOf below.
    statusLabel.setBounds (profileArea.getX() + 160, profileArea.getY(), std::max (0, profileArea.getWidth() - 170),
                           24);

    auto inner = contentOf (profileArea, 24, 12, 6);
    learnButton.setBounds (inner.removeFromLeft (90).withSizeKeepingCentre (90, 34));
    inner.removeFromLeft (10);
    profileAmtKnob.setBounds (inner.removeFromLeft (80));
    inner.removeFromLeft (6);
    useProfileToggle.setBounds (inner.removeFromLeft (120).withSizeKeepingCentre (120, 28));
    inner.removeFromLeft (10);
    saveButton.setBounds (inner.removeFromLeft (120).withSizeKeepingCentre (120, 30));
    inner.removeFromLeft (8);
    loadButton.setBounds (inner.removeFromLeft (120).withSizeKeepingCentre (120, 30));
    inner.removeFromLeft (8);
    clearButton.setBounds (inner.removeFromLeft (90).withSizeKeepingCentre (90, 30));
}

//==============================================================================
void SednaEditor::paint (juce::Graphics& g)
{
    // Back to front: the section panels are opaque, so the detector caption, the bars and the
    // meters have to come after the panel they lie on. Child components are painted later, on top
    // of all this.
    g.fillAll (Palette::bg);
    paintTitle (g);

    drawSection (g, resonanceArea, "RISONANZE");
    paintDetectorCaption (g);
    drawSection (g, presenceArea, "PRESENZA");
    drawSection (g, controlArea, "CONTROLLO");
    drawSection (g, levelsArea, "LIVELLI");
    drawSection (g, profileArea, "PROFILO STRUMENTO");
    drawSection (g, noiseArea, "RUMORE DI FONDO");

    paintNoiseBars (g);
    paintMeters (g);
}

void SednaEditor::paintTitle (juce::Graphics& g)
{
    // Repeats the 58 pixel header and 20 pixel margins of resized, so a change there has to be
    // made here too.
    const juce::Rectangle<int> header (20, 8, std::max (0, getWidth() - 40),
                                       std::max (0, std::min (getHeight(), 58) - 16));
    const int logoWidth = std::min (header.getWidth(), 220); // left to the logo
    const juce::Rectangle<int> titleBox (header.getX() + logoWidth, header.getY(),
                                         std::min (header.getWidth() - logoWidth, 300), header.getHeight());
    g.setColour (Palette::accent);
    g.setFont (uiFont (26.0f, true));
    g.drawText ("KAVO - SEDNA", titleBox, juce::Justification::centredLeft, true);
}

void SednaEditor::paintDetectorCaption (juce::Graphics& g)
{
    // Taken from the box's actual position, so the caption follows it; in a narrow section its
    // width goes down to zero.
    const int right = detectorBox.getX() - 6;
    const int left = resonanceArea.getX() + 100; // clear of the section title
    g.setColour (Palette::dim);
    g.setFont (uiFont (10.5f, true));
    g.drawText ("RILEVAMENTO", juce::Rectangle<int> (left, resonanceArea.getY(), std::max (0, right - left), 26),
                juce::Justification::centredRight, true);
}

void SednaEditor::drawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto box = area.toFloat();
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (box, 8.0f);

    g.setColour (Palette::panelEdge);
    // The half pixel puts the 1 pixel line over whole pixels, which keeps it sharp, and one pixel
    // less in size keeps it inside the panel's bounds.
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, box.getWidth() - 1.0f),
                            std::max (0.0f, box.getHeight() - 1.0f), 8.0f, 1.0f);

    g.setColour (Palette::accent);
    g.setFont (uiFont (12.5f, true));
    g.drawText (title,
                juce::Rectangle<int> (area.getX() + 12, area.getY(), std::max (0, area.getWidth() - 12),
                                      std::min (area.getHeight(), 24)),
                juce::Justification::centredLeft, true);
}

void SednaEditor::paintNoiseBars (juce::Graphics& g)
{
    // The index is the engine's band number. Raising noiseBands without adding captions leaves
    // null entries here; lowering it below the number of captions stops the compile.
    static const char* const names[kavofr::noiseBands] = { "<120", "350", "900", "2.2k", "5.5k", ">5.5k" };

    const auto area = noiseBarArea.toFloat();
    const float slot = area.getWidth() / (float) kavofr::noiseBands;
    const float barW = std::max (0.0f, slot - 6.0f);
    const float height = std::max (area.getHeight(), 0.0f);
    const float labelH = std::min (height, 13.0f);
    const float barH = height - labelH;

    g.setFont (uiFont (9.5f));
    for (int j = 0; j < kavofr::noiseBands; ++j)
    {
        const float bx = area.getX() + (float) j * slot + 3.0f;
        g.setColour (Palette::well);
        g.fillRoundedRectangle (bx, area.getY(), barW, barH, 2.0f);

        // The reduction hangs down from the top of the well, full at 30 dB.
        const float fraction = juce::jlimit (0.0f, 1.0f, noiseBarDisplay[j] / 30.0f);
        g.setColour (Palette::cut);
        // With a well 53 pixels high, 15 dB fills half of it, 26.5 pixels.
        g.fillRoundedRectangle (bx, area.getY(), barW, std::max (0.0f, fraction * barH), 2.0f);

        g.setColour (Palette::dim);
        g.drawText (names[j], juce::Rectangle<float> (bx, area.getY() + area.getHeight() - labelH, barW, labelH),
                    juce::Justification::centred, false);
    }
}

void SednaEditor::paintMeters (juce::Graphics& g)
{
    // The order is that of targets in updateDisplays, levels first and reductions after; the test
    // i >= 2 below rests on it.
    static const char* const labels[4] = { "IN", "OUT", "GLUE", "LIMIT" };

    auto area = meterArea.toFloat();
    const float rowH = 0.25f * area.getHeight();
    for (int i = 0; i < 4; ++i)
    {
        const auto row = area.removeFromTop (rowH);
        const juce::Rectangle<float> meter (row.getX(), row.getY() + 3.0f, row.getWidth(),
                                            std::max (0.0f, rowH - 6.0f));
        drawMeter (g, meter, meterDisplay[i], labels[i], i >= 2);
    }
}

void SednaEditor::drawMeter (juce::Graphics& g, juce::Rectangle<float> area, float value, const juce::String& label,
                             bool isReduction)
{
    // Caption and number take up to 52 pixels each and the bar what is left: an area 240 wide
    // gives a bar of 136. In a narrow area the number and the bar shrink to zero before the
    // caption does.
    const float labelW = std::min (area.getWidth(), 52.0f);
    const float valueW = std::min (area.getWidth() - labelW, 52.0f);
    const float barW = area.getWidth() - labelW - valueW;
    const juce::Rectangle<float> bar (area.getX() + labelW, area.getY(), barW, area.getHeight());

    g.setColour (Palette::dim);
    g.setFont (uiFont (11.0f));
    g.drawText (label, area.withWidth (labelW), juce::Justification::centredLeft, false);

    g.setColour (Palette::well);
    g.fillRoundedRectangle (bar, 3.0f);

    if (isReduction)
    {
        // Reductions grow leftwards from the right edge, full at 12 dB.
        const float fillW = std::max (0.0f, juce::jlimit (0.0f, 1.0f, value / 12.0f) * barW);
        g.setColour (Palette::cut);
        // withLeft holds the right edge still, so 3 dB colours the last 34 pixels of a 136 wide
        // bar.
        g.fillRoundedRectangle (bar.withLeft (bar.getRight() - fillW), 3.0f);
    }
    else
    {
        // Levels run from -60 dB at the left to 0 dB at the right: -15 dB gives 45 / 60, or 102 of
        // 136 pixels.
        const float fillW = std::max (0.0f, juce::jlimit (0.0f, 1.0f, (value + 60.0f) / 60.0f) * barW);
        g.setColour (value > -3.0f ? Palette::accent : Palette::accent2);
        g.fillRoundedRectangle (bar.withWidth (fillW), 3.0f);
    }

    g.setColour (Palette::text);
    g.drawText (meterValueText (value, isReduction),
                juce::Rectangle<float> (area.getRight() - valueW, area.getY(), valueW, area.getHeight()),
                juce::Justification::centredRight, true);
}

//==============================================================================
void SednaEditor::timerCallback()
{
    // Read once, so that the button's face, the profile check and the status line agree within a
    // tick even if the flag changes meanwhile.
    const bool learning = processorRef.engine.learnRunning.load();
    const juce::String face = learning ? "STOP" : "LEARN";
    if (learnButton.getButtonText() != face)
        learnButton.setButtonText (face);
    // Sent without a notification, so that following the engine does not reach listeners as a
    // click would.
    learnButton.setToggleState (learning, juce::dontSendNotification);

    const bool passEnded = processorRef.takeLearnNotice();

    // While learning the profile is not read at all: the pass has not produced one yet.
    const bool hasProfile = ! learning && kavofr::profileIsPresent (processorRef.readProfile());
    if (passEnded)
    {
        const auto result = learnResultNotice (processorRef.engine.learnHeard.load(), hasProfile);
        if (result.isNotEmpty())
            showNotice (result, 8000);
    }
    if (clearConfirmUntil != 0 && juce::Time::getMillisecondCounter() >= clearConfirmUntil)
        endClearConfirmation();
    if (notice.isNotEmpty() && juce::Time::getMillisecondCounter() >= noticeUntil)
        notice.clear();
    const auto status = notice.isNotEmpty() ? notice : statusText (learning, hasProfile, processorRef.getProfileName());
    statusLabel.setText (status, juce::dontSendNotification);

    updateDisplays();
}

void SednaEditor::updateDisplays()
{
    const auto& engine = processorRef.engine;
    // While bypassed nothing is reduced, whatever the stages still compute for the way back.
    const bool bypassed = SpectrumView::showsBypass (processorRef);
    const auto reduction = [bypassed] (float db) { return bypassed ? 0.0f : db; };
    // Same order as the labels in paintMeters. The reductions are positive dB here, and
    // meterValueText turns the sign for display. Bypass lowers the target, not the shown value, so
    // a meter falls back over several ticks instead of dropping to zero.
    const float targets[4] = { engine.inputPeakDb.load(), engine.outputPeakDb.load(),
                               reduction (engine.glueReductionDb.load()), reduction (engine.limitReductionDb.load()) };
    for (int i = 0; i < 4; ++i)
        meterDisplay[i] = meterStep (meterDisplay[i], targets[i]);
    repaintIfVisible (meterArea);

    // The engine publishes the band reductions as gains (<= 0 dB); the bars show their size.
    for (int j = 0; j < kavofr::noiseBands; ++j)
        noiseBarDisplay[j] =
            meterStep (noiseBarDisplay[j], reduction (-engine.noiseBandReductionDb[(size_t) j].load()));
    repaintIfVisible (noiseBarArea);
}

void SednaEditor::repaintIfVisible (juce::Rectangle<int> area)
{
    // An area that is empty or outside the window asks for no repaint. Limiting the request to the
    // meters and bars spares the rest of the window a redraw 20 times a second.
    const auto clipped = area.getIntersection (getLocalBounds());
    if (! clipped.isEmpty())
        repaint (clipped);
}

float SednaEditor::meterStep (float shown, float target)
{
    // Instant rise, then each tick closes a quarter of the gap.
    if (shown < target)
        return target;
    // From -10 towards -50 the shown value goes to -20, then -27.5. After four ticks, 200 ms,
    // about a third of the gap is left (0.75 to the fourth power is 0.32).
    return shown + (target - shown) * 0.25f;
}

juce::String SednaEditor::statusText (bool learning, bool hasProfile, const juce::String& profileName)
{
    // Learning has to be tested first: the timer passes hasProfile as false during a pass, and the
    // next test would then tell the user to press LEARN.
    if (learning)
        return "In ascolto: suona qualche frase tipica dello strumento, poi premi STOP.";
    if (! hasProfile)
        return "Nessun profilo: lavora solo il taglio dinamico. Premi LEARN per crearne uno.";
    return "Profilo: " + (profileName.isEmpty() ? juce::String ("senza nome") : profileName);
}

juce::String SednaEditor::learnResultNotice (bool heardAnything, bool hasProfile)
{
    // Silence is tested first, because a profile found after a silent pass is an older one and not
    // a result. Sound heard with a profile present returns an empty string below, which
    // timerCallback takes as nothing to report.
    if (! heardAnything && hasProfile)
        return "LEARN non ha sentito nulla tra Focus basso e Focus alto: resta il profilo di prima. Premi LEARN e "
               "suona lo strumento.";
    if (! heardAnything)
        return "LEARN non ha sentito nulla: nessun suono tra Focus basso e Focus alto. Premi LEARN e suona lo "
               "strumento.";
    if (hasProfile)
        return {};
    return "LEARN non ha trovato risonanze da ricordare: il profilo resta vuoto.";
}

juce::String SednaEditor::meterValueText (float value, bool isReduction)
{
    // The value is the size of the reduction, so 3.5 is passed on as -3.5 to read as a change in
    // level.
    if (isReduction)
        return kavo::decibelText (-value);
    // The bar is already empty at -60 dB; the number goes on down to -99 before it turns into
    // -inf.
    if (value < -99.0f)
        return "-inf";
    return juce::String (value, 1);
}
