/*
 * Puts Italian in place of the English texts JUCE shows, from one table used along two paths. The
 * table becomes JUCE's current translation mapping, for the texts JUCE looks up itself; for those
 * set directly on components, a walk over the component tree reads each text, looks it up and
 * writes back the Italian. The walk knows a text by its exact English form, so it must run after
 * the components have got their texts. File rows are painted from strings handed to the
 * look-and-feel, so a look-and-feel class translates their details as they are drawn.
 */
#include "FrameworkTexts.h"

namespace
{
using kavo::FrameworkText;

// clang-format off
const FrameworkText texts[] = {
    // The stand-alone window, its options menu and its state files.
    { "Options", "Opzioni" },
    { "Audio input is muted to avoid feedback loop", "Ingresso audio silenziato per evitare il larsen" },
    { "Settings...", "Impostazioni..." },
    { "Unmute Input", "Attiva ingresso" },
    { "Audio/MIDI Settings...", "Impostazioni audio/MIDI..." },
    { "Audio/MIDI Settings", "Impostazioni audio/MIDI" },
    { "Save current state...", "Salva lo stato attuale..." },
    { "Load a saved state...", "Carica uno stato salvato..." },
    { "Reset to default state", "Ripristina lo stato iniziale" },
    { "Save current state", "Salva lo stato attuale" },
    { "Load a saved state", "Carica uno stato salvato" },
    { "Error whilst saving", "Errore nel salvataggio" },
    { "Couldn't write to the specified file!", "Impossibile scrivere nel file scelto." },
    { "Error whilst loading", "Errore nel caricamento" },
    { "Couldn't read from the specified file!", "Impossibile leggere il file scelto." },
    { "Feedback Loop:", "Retroazione:" },
    { "Mute audio input", "Silenzia l'ingresso audio" },

    // The audio settings.
    { "Audio device type:", "Sistema audio:" },
    { "Output:", "Uscita:" },
    { "Input:", "Ingresso:" },
    { "Device:", "Dispositivo:" },
    { "Test", "Prova" },
    { "Plays a test tone", "Suona un tono di prova" },
    { "Sample rate:", "Frequenza:" },
    { "Audio buffer size:", "Buffer audio:" },
    { "Active output channels:", "Canali d'uscita:" },
    { "Active input channels:", "Canali d'ingresso:" },
    { "(no audio output channels found)", "(nessun canale d'uscita)" },
    { "(no audio input channels found)", "(nessun canale d'ingresso)" },
    { "none", "nessuno" },
    { "Active MIDI inputs:", "Ingressi MIDI:" },
    { "No MIDI inputs available", "Nessun ingresso MIDI" },
    { "MIDI Output:", "Uscita MIDI:" },
    { "Control Panel", "Pannello di controllo" },
    { "Opens the device's own control panel", "Apre il pannello di controllo del dispositivo" },
    { "Reset Device", "Reimposta dispositivo" },
    { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
      "Reimposta l'interfaccia audio: a volte serve dopo aver cambiato le proprietà nel suo pannello di controllo" },
    { "Show advanced settings...", "Mostra impostazioni avanzate..." },
    { "Bluetooth MIDI", "MIDI Bluetooth" },
    { "Scan for bluetooth MIDI devices", "Cerca dispositivi MIDI Bluetooth" },
    { "Error when trying to open audio device!", "Errore nell'apertura del dispositivo audio." },

    // The file dialogs and their alerts.
    { "file:", "Nome:" },
    { "Save", "Salva" },
    { "Open", "Apri" },
    { "Choose", "Scegli" },
    { "Cancel", "Annulla" },
    { "New Folder", "Nuova cartella" },
    { "Go up to parent directory", "Alla cartella superiore" },
    { "Home folder", "Cartella home" },
    { "Documents", "Documenti" },
    { "Music", "Musica" },
    { "Pictures", "Immagini" },
    { "Desktop", "Scrivania" },
    { "Hard Drive", "Disco" },
    { "CD/DVD drive", "Unità CD/DVD" },
    { "File already exists", "Il file esiste già" },
    { "There's already a file called: FLNM", "Esiste già un file con questo nome: FLNM" },
    { "Are you sure you want to overwrite it?", "Vuoi sostituirlo?" },
    { "Overwrite", "Sostituisci" },
    { "Please enter the name for the folder", "Scrivi il nome della cartella" },
    { "Create Folder", "Crea cartella" },
    { "Couldn't create the folder!", "Impossibile creare la cartella." },
    { "OK", "OK" },
    { "Yes", "Sì" },
    { "No", "No" },

    // The right-click menu of a text field (a knob's value box, a dialog's file name) and an empty list.
    { "Cut", "Taglia" },
    { "Copy", "Copia" },
    { "Paste", "Incolla" },
    { "Delete", "Elimina" },
    { "Select All", "Seleziona tutto" },
    { "Undo", "Annulla" },
    { "Redo", "Ripeti" },
    { "(no choices)", "(nessuna scelta)" },

    // The file rows' sizes and dates, and the framework's month names.
    { "byte", "byte" },
    { "bytes", "byte" },
    { "Jan", "gen" },
    { "Feb", "feb" },
    { "Mar", "mar" },
    { "Apr", "apr" },
    { "May", "mag" },
    { "Jun", "giu" },
    { "Jul", "lug" },
    { "Aug", "ago" },
    { "Sep", "set" },
    { "Oct", "ott" },
    { "Nov", "nov" },
    { "Dec", "dic" },

    // The switches' value texts, should a host or a framework part ask for the framework's own.
    { "On", "Acceso" },
    { "Off", "Spento" },
};
// clang-format on

// A framework text with a number in front, as the buffer sizes show: "512 samples (10.7 ms)".
const FrameworkText phrases[] = {
    { " samples (", " campioni (" },
};

// Writes the table out as the text of a JUCE translation file, one quoted pair per line, and has
// JUCE parse it from memory. The texts go in unescaped, so a new entry with a double quote or a
// line break in it would spoil its line. The caller gets a raw pointer and has to hand on its
// ownership.
juce::LocalisedStrings* makeItalianMapping()
{
    juce::String file ("language: Italiano\ncountries: it ch sm va\n");
    for (const auto& text : texts)
        file << '"' << juce::String::fromUTF8 (text.english) << "\" = \"" << juce::String::fromUTF8 (text.italian)
             << "\"\n";
    return new juce::LocalisedStrings (file, false);
}

// Tries the whole text first, then a number followed by a known phrase. In "512 samples (10.7 ms)"
// the phrase starts at index 3 with "512" before it, so its 10 characters are replaced and the
// result is "512 campioni (10.7 ms)". A text that fits neither comes back unchanged.
juce::String italianPhrase (const juce::String& text)
{
    auto found = kavo::italianFor (text);
    if (found != text)
        return found;
    for (const auto& phrase : phrases)
    {
        const auto english = juce::String::fromUTF8 (phrase.english);
        const int at = text.indexOf (english);
        // indexOf gives -1 when the phrase is absent, and 0 means no number stands in front. The 0
        // case needs its own test because containsOnly is true for an empty string.
        if (at > 0 && text.substring (0, at).containsOnly ("0123456789"))
            return text.replaceSection (at, english.length(), juce::String::fromUTF8 (phrase.italian));
    }
    return text;
}

void translateComboBox (juce::ComboBox& box)
{
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        const auto text = box.getItemText (i);
        const auto italian = italianPhrase (text);
        if (italian != text)
            box.changeItemText (box.getItemId (i), italian);
    }
    // changeItemText does not redraw the box's own text for the selected item.
    const auto shown = box.getText();
    // The items have to be renamed before this step: setText selects the item whose text matches,
    // and without a match it would clear the selection. No notification goes out, since the choice
    // itself stays the same.
    if (italianPhrase (shown) != shown)
        box.setText (italianPhrase (shown), juce::dontSendNotification);
}
} // namespace

std::span<const FrameworkText> kavo::frameworkTexts() { return texts; }

void kavo::installItalianTexts()
{
    // The initialiser of a local static runs once even when several threads arrive together; the
    // others wait until the mapping is in place.
    static const bool installed = [] {
        // setCurrentMappings takes ownership of the new object and deletes the mapping it
        // replaces.
        juce::LocalisedStrings::setCurrentMappings (makeItalianMapping());
        return true;
    }();
    juce::ignoreUnused (installed);
}

// Compares with each entry in turn, case included, and stops at the first match. Translating a
// result again is harmless: the Italian forms that are also English entries ("OK", "No", "byte")
// map to themselves.
juce::String kavo::italianFor (const juce::String& text)
{
    for (const auto& known : texts)
        if (text == juce::String::fromUTF8 (known.english))
            return juce::String::fromUTF8 (known.italian);
    return text;
}

// Handles the component itself, then its children, depth first. The kinds are tested one after
// another rather than as alternatives, because one component can be several: a JUCE button also
// carries a tooltip.
void kavo::translateComponentTexts (juce::Component& root, juce::LookAndFeel* fileDialogLook)
{
    // Children without a look of their own take the dialog's. The dialog does not own the look, so
    // whoever passes it in must keep it alive while the dialog uses it.
    if (fileDialogLook != nullptr && dynamic_cast<juce::FileChooserDialogBox*> (&root) != nullptr)
        root.setLookAndFeel (fileDialogLook);
    if (auto* label = dynamic_cast<juce::Label*> (&root))
    {
        const auto text = label->getText();
        if (italianFor (text) != text)
            label->setText (italianFor (text), juce::dontSendNotification);
    }
    if (auto* button = dynamic_cast<juce::Button*> (&root))
    {
        const auto text = button->getButtonText();
        if (italianFor (text) != text)
            button->setButtonText (italianFor (text));
    }
    // Lists go through italianPhrase, because the plain lookup used for labels and buttons would
    // leave the buffer sizes in English.
    if (auto* box = dynamic_cast<juce::ComboBox*> (&root))
        translateComboBox (*box);
    if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&root))
    {
        const auto text = tip->getTooltip();
        if (italianFor (text) != text)
            tip->setTooltip (italianFor (text));
    }
    for (auto* child : root.getChildren())
        translateComponentTexts (*child, fileDialogLook);
}

void kavo::translateOpenDialogs (juce::LookAndFeel* fileDialogLook)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* dialog = modal.getModalComponent (i))
            translateComponentTexts (*dialog, fileDialogLook);
}

// Translates word by word, so only one-word entries can match: in "04 Jan '27 08:03" the word
// "Jan" is found and the other three pass as they are.
juce::String kavo::italianFileDetail (const juce::String& text)
{
    juce::StringArray words;
    // The empty set of quote characters matters: were the apostrophe one of them, the "'27" of a
    // date would open a quoted part and swallow the space after it.
    words.addTokens (text, " ", {});
    for (auto& word : words)
        word = italianFor (word);
    return words.joinIntoString (" ");
}

void kavo::ItalianFileDialogLook::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                                      const juce::String& filename, juce::Image* icon,
                                                      const juce::String& fileSizeDescription,
                                                      const juce::String& fileTimeDescription, bool isDirectory,
                                                      bool isItemSelected, int itemIndex,
                                                      juce::DirectoryContentsDisplayComponent& list)
{
    // Only the size and the date are translated. The file name goes through untouched, so a folder
    // called "Music" keeps its real name in the row.
    LookAndFeel_V4::drawFileBrowserRow (g, width, height, file, filename, icon, italianFileDetail (fileSizeDescription),
                                        italianFileDetail (fileTimeDescription), isDirectory, isItemSelected, itemIndex,
                                        list);
}
