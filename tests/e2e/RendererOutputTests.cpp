// The renderer's outputs: format and sample format from the command line, and the
// user's files protected (the input, existing and write-protected files).
#include "AudioFiles.h"
#include "CaseNames.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

// Runs the command-line renderer on small generated recordings and judges it by its exit status,
// its printed text and the files it leaves behind. A run that works must exit with 0; a refused
// one must exit with 1 and print one line, and where a snapshot is taken, the folder must be
// unchanged. Most tests walk a table of cases, build the needed files in a TempFolder of their
// own, run the tool, then read the results back. The parameter tests also create the plugin's
// processor inside the test program: its parameters supply the expected ids and ranges, and it
// decodes the states the tool saved.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// A path as a user might type it, with a "./" that resolving would drop: messages must keep it.
std::string typed (const testaudio::TempFolder& temp, const std::string& name)
{
    // The result is built as a string and never passed through juce::File, so the "/./" survives
    // both in the argument and in the expected message. A renderer that printed a resolved path
    // would fail the comparison.
    return path (temp.folder) + "/./" + name;
}

// The default 4800 frames at 48 kHz last 0.1 s, which keeps the many runs short. Tests rely on
// this number when they check the length of a rendered file.
testaudio::Audio stereoNoise (int length = 4800)
{
    testaudio::Audio audio;
    audio.sampleRate = 48000.0;
    // The last argument differs between the channels (11, then 12), so that they are not asked for
    // with identical arguments and a mix-up of left and right can show in a comparison.
    for (std::uint32_t c = 0; c < 2; ++c)
        audio.channels.push_back (testsignals::whiteNoise (length, 0.3f, c + 11));
    return audio;
}

// Counts line ends, not lines: "a\n" gives 1, and so does "a\nb". An expected count of 1 therefore
// goes with a message that ends in a newline.
int countLines (const std::string& text) { return (int) std::count (text.begin(), text.end(), '\n'); }

TEST (RendererOutput, FormatFollowsTheExtensionAndBitsChooseTheSampleFormat)
{
    // A name can recur with other bits, as out.wav does three times, so the extension alone must
    // pick the format and --bits alone the sample size. "OUT.AIF" requires the extension to be
    // matched whatever its case.
    const struct
    {
        const char* name;
        const char* bits; // nullptr: the format's default
        const char* formatName;
        unsigned int bitsPerSample;
        bool floating;
    } cases[] = {
        { "out.wav", nullptr, "WAV file", 32, true }, { "out.wav", "16", "WAV file", 16, false },
        { "out.wav", "24", "WAV file", 24, false },   { "out.flac", nullptr, "FLAC file", 24, false },
        { "out.flac", "16", "FLAC file", 16, false }, { "out.aif", nullptr, "AIFF file", 32, true },
        { "out.aiff", "24", "AIFF file", 24, false }, { "OUT.AIF", "16", "AIFF file", 16, false },
    };
    const auto clip = stereoNoise();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + (c.bits != nullptr ? c.bits : "default"));
        // A new folder for each case matters because names recur: without --force, a second run to
        // out.wav would be refused as an existing output.
        testaudio::TempFolder temp;
        const auto in = temp.file ("in.wav");
        const auto out = temp.file (c.name);
        testaudio::writeWav (in, clip);
        // With bypass on, the output is expected to equal the input, so whatever difference is
        // left comes from storing the samples in the chosen format.
        std::vector<std::string> args { path (in), path (out), "--set", "bypass=1" };
        if (c.bits != nullptr)
            args.insert (args.end(), { "--bits", c.bits });
        std::string text;
        // An ASSERT leaves the whole test, not just this case, so a failed run also skips the
        // cases after it. The tool's text is printed to show why it failed.
        ASSERT_EQ (testaudio::runRenderer (args, &text), 0) << text;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // createReaderFor hands over ownership, hence the unique_ptr. It gives null when no
        // registered format can read the file, and the lines below dereference the reader, so the
        // check must be an ASSERT.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        EXPECT_EQ (reader->bitsPerSample, c.bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, c.floating);
        // Closes the file before readFile opens it again for the samples.
        reader.reset();

        const auto rendered = testaudio::readFile (out);
        // The loop below indexes both recordings up to the clip's length, so a shorter output must
        // stop the test here.
        ASSERT_EQ (rendered.length(), clip.length());
        // One and a half steps of the integer format, which leaves room for rounding. For 16 bits
        // that is 1.5 / 32768, about 4.6e-5; for 24 bits 1.5 / 8388608, about 1.8e-7.
        const float tolerance = c.floating ? 1e-6f : 1.5f / (float) (1 << (c.bitsPerSample - 1));
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < clip.length(); i += 13)
                ASSERT_NEAR (rendered.channels[ch][i], clip.channels[ch][i], tolerance)
                    << "channel " << ch << " sample " << i;
    }
}

// One command line that must be refused, with the folder it meets and the message it must give.
// The cases fill it by position, so a new field belongs at the end, with a default, or every case
// has to change.
struct Refusal
{
    const char* what;
    // What is in the folder before the run. The test turns each value into files with its own if
    // blocks, so a new scene needs a block there too.
    enum Scene
    {
        plain,
        outputExists,
        outputWriteProtected,
        outputLinksToInput,
        outputHardLinksToInput,
        inputMissing,
        profileExists,
        outputIsARecording,
        outputIsAFolder,
        readFiles,    // p.sdnp and s.state, with hard.sdnp and link.state linked to them
        linkedFolder, // a folder "real" and a link "link" to it
        danglingLink  // the output a link to a missing file, and no input
    } scene;
    const char* outputName;
    std::vector<std::string> extraArgs; // "@name" stands for the temporary folder's file as typed
    const char* reason;                 // after "cannot write <the refused file as typed>: "
    // Needed when the file at fault is not the main output, such as a report or a saved state. It
    // is written without "@", and the test passes it through typed().
    const char* refusedName = nullptr;  // the output's unless given
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Refusal. Without it, a failing case would be printed as raw bytes instead of its description.
void PrintTo (const Refusal& r, std::ostream* os) { *os << r.what; }

class RendererRefusal : public ::testing::TestWithParam<Refusal>
{
};

// Every file in the folder and the folders in it is as it was: none added, none changed.
// The bytes are kept as strings: the framework's blocks hand a null pointer to memcpy and memcmp when
// empty (a dangling link reads as an empty file).
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> files;
    // Searches the subfolders but does not go through links, so what lies in "real" is not listed
    // a second time under "link".
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        // Keys are paths relative to the folder and the map sorts them, so two snapshots compare
        // equal whatever order the directory listing came in.
        files[f.getRelativePathFrom (folder).toStdString()] =
            data.isEmpty() ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
    return files;
}

TEST_P (RendererRefusal, NamesTheOutputAsTypedAndLeavesEveryFileAsItWas)
{
    const auto& c = GetParam();
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    // These two scenes leave the input out on purpose: the expected message is about the output,
    // so a renderer that opened its input first would report something else and fail.
    if (c.scene != Refusal::inputMissing && c.scene != Refusal::danglingLink)
        testaudio::writeWav (in, stereoNoise());
    const auto out = temp.file (c.outputName);
    const auto inPath = path (in);
    if (c.scene == Refusal::outputExists || c.scene == Refusal::outputWriteProtected)
        out.replaceWithText ("an earlier render");
    // Comes after the file is written: chmod needs it to exist, and 0444 then takes write
    // permission from everyone.
    if (c.scene == Refusal::outputWriteProtected)
        ::chmod (path (out).c_str(), 0444);
    if (c.scene == Refusal::outputLinksToInput)
    {
        ASSERT_EQ (::symlink (inPath.c_str(), path (out).c_str()), 0);
    }
    // Unlike a symbolic link, a hard link has no target path to resolve. Only the identity of the
    // file itself shows that both names are the input.
    if (c.scene == Refusal::outputHardLinksToInput)
    {
        ASSERT_EQ (::link (inPath.c_str(), path (out).c_str()), 0);
    }
    // A case with this scene must give refusedName, since that is the file created here. The case
    // passes "p.txt" to --learn and expects "p.sdnp" to be refused, so the check has to look at
    // the name after its extension is replaced.
    if (c.scene == Refusal::profileExists)
        temp.file (c.refusedName).replaceWithText ("an earlier profile");
    // The same WAV writer is used whatever the output is called, so the take2.aiff case meets a
    // recording whose content does not match its extension and must still be told that it holds
    // audio.
    if (c.scene == Refusal::outputIsARecording)
        testaudio::writeWav (out, stereoNoise (2400));
    if (c.scene == Refusal::outputIsAFolder)
    {
        ASSERT_TRUE (out.createDirectory());
    }
    if (c.scene == Refusal::danglingLink)
    {
        // The target is relative, so it is looked up next to the link, where nothing of that name
        // is created. The link itself exists while the file it names does not.
        ASSERT_EQ (::symlink ("missing.wav", path (out).c_str()), 0);
    }
    if (c.scene == Refusal::linkedFolder)
    {
        ASSERT_TRUE (temp.file ("real").createDirectory());
        ASSERT_EQ (::symlink ("real", path (temp.file ("link")).c_str()), 0);
    }
    // Gives the run's profile and state a second name each, one by hard link and one by symbolic
    // link, so that cases can aim an output at either alias.
    if (c.scene == Refusal::readFiles)
    {
        temp.file ("p.sdnp").replaceWithText ("the profile the run reads");
        temp.file ("s.state").replaceWithText ("the state the run reads");
        ASSERT_EQ (::link (path (temp.file ("p.sdnp")).c_str(), path (temp.file ("hard.sdnp")).c_str()), 0);
        ASSERT_EQ (::symlink (path (temp.file ("s.state")).c_str(), path (temp.file ("link.state")).c_str()), 0);
    }
    // Taken once the scene is complete and just before the run, so only the renderer's own changes
    // can show up as a difference.
    const auto before = snapshot (temp.folder);

    std::vector<std::string> args { inPath, typed (temp, c.outputName) };
    // "@p.sdnp" becomes the temporary folder's path, "/./" and "p.sdnp"; options such as "--force"
    // pass unchanged.
    for (const auto& arg : c.extraArgs)
        args.push_back (arg[0] == '@' ? typed (temp, arg.substr (1)) : arg);
    const auto refused = typed (temp, c.refusedName != nullptr ? c.refusedName : c.outputName);
    std::string text;
    // The checks are EXPECTs, so a wrong status or message does not hide whether files were
    // touched as well.
    EXPECT_EQ (testaudio::runRenderer (args, &text), 1);
    EXPECT_EQ (countLines (text), 1) << text;
    // Compares the whole text, so a warning before the error or a resolved path in it fails the
    // case.
    EXPECT_EQ (text, "sedna-render: error: cannot write " + refused + ": " + c.reason + "\n");
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both maps, with
    // the bytes of the recordings.
    EXPECT_TRUE (snapshot (temp.folder) == before) << "a file was added or changed";
}

// Several cases carry --force to pin down that it replaces an ordinary existing file but never
// opens the way to the run's own inputs, a write-protected file or a folder. Two outputs also
// clash through a partial file: out.wav reserves ".out.wav.part" and r.png reserves ".r.png.part".
// In the case with "--profile @out.wav" no such file exists beforehand, so the clash must be found
// from the names alone.
INSTANTIATE_TEST_SUITE_P (
    Outputs, RendererRefusal,
    ::testing::Values (
        Refusal { "other extension, refused before the input is read",
                  Refusal::inputMissing,
                  "out.mp3",
                  {},
                  "the output's extension must be .wav, .flac, .aif or .aiff" },
        Refusal {
            "no extension", Refusal::plain, "out", {}, "the output's extension must be .wav, .flac, .aif or .aiff" },
        Refusal { "the input itself, even with force", Refusal::plain, "in.wav", { "--force" }, "it is an input file" },
        Refusal {
            "a link to the input", Refusal::outputLinksToInput, "link.wav", { "--force" }, "it is an input file" },
        Refusal { "a hard link to the input",
                  Refusal::outputHardLinksToInput,
                  "hard.wav",
                  { "--force" },
                  "it is an input file" },
        Refusal { "a second take as the output, without force",
                  Refusal::outputIsARecording,
                  "take2.wav",
                  {},
                  "the file exists and holds audio (several inputs need --out-dir DIR)" },
        Refusal { "a second take as the output, named as another format",
                  Refusal::outputIsARecording,
                  "take2.aiff",
                  {},
                  "the file exists and holds audio (several inputs need --out-dir DIR)" },
        Refusal { "a report over the run's profile, even with force",
                  Refusal::readFiles,
                  "out.wav",
                  { "--profile", "@p.sdnp", "--report", "@p.sdnp", "--force" },
                  "it is an input file",
                  "p.sdnp" },
        Refusal { "the resonances over the run's state, even with force",
                  Refusal::readFiles,
                  "out.wav",
                  { "--state", "@s.state", "--resonances", "@s.state", "--force" },
                  "it is an input file",
                  "s.state" },
        Refusal { "the saved state over the run's state, even with force",
                  Refusal::readFiles,
                  "out.wav",
                  { "--state", "@s.state", "--save-state", "@s.state", "--force" },
                  "it is an input file",
                  "s.state" },
        Refusal { "the saved state over a link to the run's state, even with force",
                  Refusal::readFiles,
                  "out.wav",
                  { "--state", "@s.state", "--save-state", "@link.state", "--force" },
                  "it is an input file",
                  "link.state" },
        Refusal { "a learnt profile over a hard link to the run's profile, even with force",
                  Refusal::readFiles,
                  "out.wav",
                  { "--profile", "@p.sdnp", "--learn", "@hard.sdnp", "--force" },
                  "it is an input file",
                  "hard.sdnp" },
        Refusal { "the output over the run's profile, even with force",
                  Refusal::readFiles,
                  "out.wav",
                  { "--profile", "@out.wav", "--force" },
                  "it is an input file" },
        Refusal { "an existing output without force",
                  Refusal::outputExists,
                  "out.wav",
                  {},
                  "the file exists (--force replaces it)" },
        Refusal { "a write-protected output, even with force",
                  Refusal::outputWriteProtected,
                  "out.wav",
                  { "--force" },
                  "permission denied (the file is write-protected)" },
        Refusal { "an output in a missing folder", Refusal::plain, "none/out.wav", {}, "no such folder" },
        Refusal { "a folder as the output, even with force",
                  Refusal::outputIsAFolder,
                  "takes",
                  { "--force" },
                  "it is a folder; to render into it, use --out-dir" },
        Refusal { "a folder with an audio extension as the output",
                  Refusal::outputIsAFolder,
                  "takes.wav",
                  {},
                  "it is a folder; to render into it, use --out-dir" },
        Refusal { "a learnt profile over an existing one",
                  Refusal::profileExists,
                  "out.wav",
                  { "--learn", "@p.txt" },
                  "the file exists (--force replaces it)",
                  "p.sdnp" },
        Refusal { "the delta into the output",
                  Refusal::plain,
                  "out.wav",
                  { "--delta", "@out.wav" },
                  "two outputs of the run are that file",
                  "out.wav" },
        Refusal { "the delta into the output through a linked folder",
                  Refusal::linkedFolder,
                  "real/out.wav",
                  { "--delta", "@link/out.wav" },
                  "two outputs of the run are that file",
                  "link/out.wav" },
        Refusal { "a link to a missing file as the output, refused before the input is read",
                  Refusal::danglingLink,
                  "link.wav",
                  {},
                  "a link to a missing file is there (--force replaces it)" },
        Refusal { "a state into the output's partial file",
                  Refusal::plain,
                  "out.wav",
                  { "--save-state", "@.out.wav.part" },
                  "two outputs of the run are that file",
                  ".out.wav.part" },
        Refusal { "a report whose partial file is the saved state",
                  Refusal::plain,
                  "out.wav",
                  { "--save-state", "@.r.png.part", "--report", "@r.png" },
                  "two outputs of the run are that file",
                  "r.png" },
        Refusal { "a state into a missing folder",
                  Refusal::plain,
                  "out.wav",
                  { "--save-state", "@none/s.state" },
                  "no such folder",
                  "none/s.state" }),
    testnames::Printed());

TEST (RendererOutput, ForceReplacesAnExistingOutput)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    const auto out = temp.file ("out.wav");
    testaudio::writeWav (in, stereoNoise());
    out.replaceWithText ("an earlier render");
    ASSERT_EQ (testaudio::runRenderer ({ path (in), path (out), "--force" }), 0);
    // The earlier content was plain text, so reading back 4800 frames shows that the file was
    // really replaced by a render.
    EXPECT_EQ (testaudio::readFile (out).length(), 4800u);
}

TEST (RendererOutput, LearnWithoutAnOutputSaysWhereTheProfileWasSaved)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    testaudio::writeWav (in, stereoNoise (48000));
    std::string text;
    // Calls the tool through runCommand with the input as its only file argument, since this test
    // is about a run that has no output. "Violino" has no extension, and the profile must appear
    // as "Violino.sdnp".
    ASSERT_EQ (testaudio::runCommand ({ KAVO_RENDER_TOOL, path (in), "--learn", typed (temp, "Violino") }, &text), 0)
        << text;
    EXPECT_NE (text.find ("profile saved to " + typed (temp, "Violino.sdnp") + "\n"), std::string::npos) << text;
    EXPECT_TRUE (temp.file ("Violino.sdnp").existsAsFile());
    // Counting the files catches leftovers that the checks by name would miss, such as a render
    // nobody asked for or a partial file.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 2)
        << "the input and the profile, nothing else";
}

// createPluginFilter returns a raw pointer that the caller owns; the unique_ptr takes it over. The
// cast gives access to the processor's own members, such as apvts.
std::unique_ptr<SednaProcessor> makeProcessor()
{
    return std::unique_ptr<SednaProcessor> (dynamic_cast<SednaProcessor*> (createPluginFilter()));
}

TEST (RendererParameters, HelpListsEveryParameterWithItsRangeAndUnit)
{
    std::string text;
    ASSERT_EQ (testaudio::runCommand ({ KAVO_RENDER_TOOL, "--help" }, &text), 0);
    const auto processor = makeProcessor();
    // The expected ids, choices and ranges come from the processor itself, so a parameter added to
    // the plugin is checked against the help without a change here.
    for (auto* parameter : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID().toStdString();
        SCOPED_TRACE (id);
        // The newline and two spaces tie the match to the start of an entry, and the space after
        // the id stops it from matching a longer id that begins the same way.
        const auto start = text.find ("\n  " + id + " ");
        ASSERT_NE (start, std::string::npos) << text;
        // start is the newline before the entry. With it at 100 and the next newline at 160, this
        // takes 59 characters from 101, up to but not including the second newline.
        const auto line = text.substr (start + 1, text.find ('\n', start + 1) - start - 1);
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            EXPECT_NE (line.find ("on | off"), std::string::npos) << line;
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            // Choices count from 0, so a list of three must show "2" and its last name. Checking
            // the last entry covers both the numbering and the end of the list.
            const int lastChoice = choice->choices.size() - 1;
            EXPECT_NE (line.find (std::to_string (lastChoice) + " " + choice->choices[lastChoice].toStdString()),
                       std::string::npos)
                << line;
        }
        else
            EXPECT_NE (
                line.find ((parameter->getText (0.0f, 0) + " ... " + parameter->getText (1.0f, 0)).toStdString()),
                std::string::npos)
                << line;
    }
}

TEST (RendererParameters, AnUnknownIdSuggestsTheNearestAndListsTheValidOnes)
{
    // The typos cover a missing letter, wrong case, both at once, and a longer word than the real
    // id. The value given is always 1, so only the id is at fault.
    const std::pair<const char*, const char*> cases[] = {
        { "lft", "lift" },
        { "focushi", "focusHi" },
        { "presenceHZ", "presenceHz" },
        { "Bypas", "bypass" },
        { "noisethreshold", "noiseThresh" },
    };
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    testaudio::writeWav (in, stereoNoise());
    const auto processor = makeProcessor();
    for (const auto& [typo, nearest] : cases)
    {
        SCOPED_TRACE (typo);
        std::string text;
        EXPECT_EQ (testaudio::runRenderer (
                       { path (in), path (temp.file ("out.wav")), "--set", std::string (typo) + "=1" }, &text),
                   1);
        EXPECT_EQ (countLines (text), 1) << text;
        EXPECT_NE (text.find (std::string ("(did you mean ") + nearest + "?)"), std::string::npos) << text;
        // The same single line must also name every valid id, not just the suggested one.
        for (auto* parameter : processor->getParameters())
            EXPECT_NE (
                text.find (
                    dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID().toStdString()),
                std::string::npos);
    }
}

// The renderer runs no message loop: the family's values must still be in place
// before the later settings, which override them.
TEST (RendererParameters, AFamilySetsItsValuesAndLaterSettingsOverrideThem)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    const auto state = temp.file ("s.state");
    testaudio::writeWav (in, stereoNoise());
    // air=0 stands before family=2 on the command line and must still hold at the end: a family
    // fills in its values without undoing one that was set by name. The saved state is what lets
    // the test see the values the run ended with.
    ASSERT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("out.wav")), "--set", "air=0", "--set", "family=2",
                                         "--save-state", path (state) }),
               0);

    juce::MemoryBlock data;
    ASSERT_TRUE (state.loadFileAsData (data));
    const auto processor = makeProcessor();
    processor->setStateInformation (data.getData(), (int) data.getSize());
    // The family's number is also its index in the presets, so this 2 must stay equal to the one
    // in "family=2" above.
    const auto& brass = kavofr::familyPresets()[2];
    // Reads the parameter's value in its own units, not normalised. getRawParameterValue gives
    // null for an unknown id, so the ids used here must exist.
    auto plain = [&] (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); };
    EXPECT_EQ (plain ("family"), 2.0f);
    EXPECT_NEAR (plain ("focusLo"), brass.focusLo, 0.01f);
    EXPECT_NEAR (plain ("resDepth"), brass.resDepth, 0.01f);
    // Tells the two settings apart only as long as this family's own air is not 0; keep that in
    // mind when changing the presets or the family.
    EXPECT_EQ (plain ("air"), 0.0f) << "the later setting wins over the family's " << brass.air;
}

// --set reads the forms the value boxes take; the values reach the session state.
TEST (RendererParameters, SetTakesValuesWithUnitsPrefixesAndNames)
{
    // Percentages are typed on a 0 to 100 scale but stored as fractions, with or without the sign:
    // "30 %" and "30" both give 0.3. "2.5k" gives 2500, a choice can be given by name, and "on" is
    // stored as 1.
    const struct
    {
        const char* assignment;
        const char* id;
        float plain;
    } cases[] = {
        { "focusHi=5 kHz", "focusHi", 5000.0f },
        { "focusLo=150 Hz", "focusLo", 150.0f },
        { "presenceHz=2.5k", "presenceHz", 2500.0f },
        { "lift=30 %", "lift", 0.3f },
        { "speed=30", "speed", 0.3f },
        { "ceiling=-3 dB", "ceiling", -3.0f },
        { "output=-6", "output", -6.0f },
        { "family=Ottoni", "family", 2.0f },
        { "levelMatch=on", "levelMatch", 1.0f },
    };
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    const auto state = temp.file ("s.state");
    testaudio::writeWav (in, stereoNoise());
    std::vector<std::string> args { path (in), path (temp.file ("out.wav")), "--save-state", path (state) };
    // All settings go into one run, so they must also not disturb each other: "family=Ottoni"
    // follows the focus values and may not replace them.
    for (const auto& c : cases)
        args.insert (args.end(), { "--set", c.assignment });
    std::string text;
    ASSERT_EQ (testaudio::runRenderer (args, &text), 0) << text;

    juce::MemoryBlock data;
    ASSERT_TRUE (state.loadFileAsData (data));
    const auto processor = makeProcessor();
    processor->setStateInformation (data.getData(), (int) data.getSize());
    for (const auto& c : cases)
        EXPECT_NEAR (processor->apvts.getRawParameterValue (c.id)->load(), c.plain,
                     1e-3f * std::max (1.0f, std::abs (c.plain)))
            << c.assignment;
}

} // namespace

// A value the run cannot take is the first thing said, whatever is wrong with its files:
// fixing the files first would only lead to this error afterwards.
TEST (RendererParameters, AValueItCannotTakeIsNamedBeforeAnyFile)
{
    // Every case has a second fault in its files, named by what. The bad value is added to all of
    // them further down, and only that one may be reported.
    const struct
    {
        const char* what;
        std::vector<std::string> args; // "@name" stands for the temporary folder's file
    } cases[] = {
        { "an existing output", { "@in.wav", "@old.wav" } },
        { "a missing input", { "@none.wav", "@out.wav" } },
        { "an output in a missing folder", { "@in.wav", "@none/out.wav" } },
        { "a missing state file", { "@in.wav", "@out.wav", "--state", "@none.state" } },
        { "a missing output folder in batch form", { "@in.wav", "--out-dir", "@none" } },
        { "an existing output in batch form", { "@in.wav", "--out-dir", "@" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testaudio::TempFolder temp;
        testaudio::writeWav (temp.file ("in.wav"), stereoNoise());
        temp.file ("old.wav").replaceWithText ("an earlier render");
        // The name a batch run gives the render of in.wav, which makes the last case meet an
        // existing output.
        temp.file ("in-sedna.wav").replaceWithText ("an earlier render");
        const auto before = snapshot (temp.folder);

        std::vector<std::string> args;
        // A bare "@" becomes the temporary folder itself with a slash at the end. Plain paths will
        // do here, because the expected message names the value and not a file.
        for (const auto& arg : c.args)
            args.push_back (arg[0] == '@' ? path (temp.folder) + "/" + arg.substr (1) : arg);
        // The bad setting comes last, after every file argument, so a renderer that checked files
        // while reading its arguments would report the wrong fault.
        args.insert (args.end(), { "--set", "lift=abc" });
        std::string text;
        EXPECT_EQ (testaudio::runRenderer (args, &text), 1);
        EXPECT_EQ (countLines (text), 1) << text;
        // rfind from position 0 can match only at the very start, so this tests how the text
        // begins. What follows the opening bracket is left open.
        EXPECT_EQ (text.rfind ("sedna-render: error: cannot read 'abc' for lift (", 0), 0u) << text;
        EXPECT_TRUE (snapshot (temp.folder) == before) << "a file was added or changed";
    }
}
