// The renderer's LEARN pass, profile and session-state options, end to end.
#include "AudioFiles.h"
#include "PluginProcessor.h"
#include "ProfileText.h"
#include "Signals.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Used for the printed figures; the assertions use resolvedResonancesHz, which leaves out 330 Hz.
constexpr double demoResonancesHz[] = { 330.0, 1320.0, 2200.0, 3900.0 };
// At 48 kHz this gives bins of about 5.9 Hz.
constexpr int analysisFrame = 8192;

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// The 256 bands divide 20 Hz to 20 kHz evenly on a logarithmic scale, about 0.039 octave each.
// Band 155 has its centre at 20 * 1000^(155.5 / 256), about 1328 Hz.
float bandCentreHz (int band) { return 20.0f * std::pow (1000.0f, ((float) band + 0.5f) / 256.0f); }

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A file that cannot be
// parsed records failures and yields an all-zero profile, so the caller carries on with that.
kavofr::Profile readProfileFile (const juce::File& file)
{
    kavofr::Profile bands {};
    const auto xml = juce::parseXML (file);
    EXPECT_NE (xml, nullptr) << path (file);
    const bool decoded = xml != nullptr && stringToProfile (xml->getStringAttribute ("bands"), bands);
    EXPECT_TRUE (decoded) << path (file);
    return bands;
}

// Bands that are the largest within +-6 bands (about a quarter octave), largest first.
std::vector<int> profilePeaks (const kavofr::Profile& p, size_t count)
{
    std::vector<int> peaks;
    for (int b = 0; b < (int) p.size(); ++b)
    {
        // A band at zero is never a peak, so an empty profile gives no peaks and the result may be
        // shorter than count.
        bool largest = p[(size_t) b] > 0.0f;
        // Equal values count as one peak, at the lowest band: if bands 40 and 41 both hold 5 dB,
        // 40 passes because its equal comes later, and 41 fails because its equal comes earlier.
        // The window is clipped at both ends of the profile.
        for (int j = std::max (0, b - 6); j <= std::min (255, b + 6) && largest; ++j)
            largest = p[(size_t) j] < p[(size_t) b] || (p[(size_t) j] == p[(size_t) b] && j >= b);
        if (largest)
            peaks.push_back (b);
    }
    // Sorting comes before the cut to count, so the peaks dropped are the smallest ones and not
    // those highest in frequency.
    std::sort (peaks.begin(), peaks.end(), [&p] (int a, int b) { return p[(size_t) a] > p[(size_t) b]; });
    peaks.resize (std::min (peaks.size(), count));
    return peaks;
}

// Long-term spectrum of a rendered file's mid channel.
struct MidSpectrum
{
    // Mid is half the sum of the first and last channel. In a mono file these are the same
    // channel, so the mid equals it unchanged.
    explicit MidSpectrum (const testaudio::Audio& audio) : sampleRate (audio.sampleRate)
    {
        std::vector<float> mid (audio.length());
        for (size_t i = 0; i < mid.size(); ++i)
            mid[i] = 0.5f * (audio.channels[0][i] + audio.channels.back()[i]);
        db = testspectrum::averagePowerDb (mid, analysisFrame);
    }

    // A narrow band of 2 % either side: for 1320 Hz it runs from about 1294 to 1346 Hz.
    double levelAround (double hz) const { return level (hz / 1.02, hz * 1.02); }
    double broadband() const { return level (100.0, 8000.0); }
    double level (double lo, double hi) const
    {
        return testspectrum::bandLevelDb (db, sampleRate, analysisFrame, lo, hi);
    }

    // Comes from the file itself, since bandLevelDb needs it to turn Hz into bins.
    double sampleRate;
    std::vector<double> db;
};

// Runs the LEARN pass on the demo once and shares the resulting file among the tests of the suite,
// which only read it. The file lies in the suite's temporary folder, so the path is meant for use
// between set-up and tear-down.
class DemoProfile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        temp = new testaudio::TempFolder();
        std::string errorText;
        // The file's stem matters: the first test expects "Demo" as the name stored in the
        // profile.
        learnt = temp->file ("Demo.sdnp");
        ASSERT_EQ (testaudio::runRenderer (
                       { KAVO_DEMO_FILE, path (temp->file ("learn.wav")), "--learn", path (learnt) }, &errorText),
                   0)
            << errorText;
    }
    static void TearDownTestSuite() { delete temp; }

    // Static because gtest's suite-wide set-up and tear-down are static and each test gets a new
    // fixture object.
    static inline testaudio::TempFolder* temp = nullptr;
    static inline juce::File learnt;
};

// The demo's body rings at 330, 1320, 2200 and 3900 Hz. Above 1 kHz an FFT bin is
// narrower than a band and the three resonances stand out as the largest learnt
// bands. At 330 Hz one bin spans about three bands, so most bands there receive no
// hits and the smoothing across bands dilutes the learnt value; that band is only
// reported.
constexpr double resolvedResonancesHz[] = { 1320.0, 2200.0, 3900.0 };

// The inverse of bandCentreHz, rounded: 330 Hz gives 103.4 and so band 103. Nothing is clamped; 20
// Hz, the lower edge of band 0, already rounds to -1, so the argument must lie well inside the
// range before the result serves as an index.
int nearestBand (double hz) { return (int) std::lround (256.0 * std::log (hz / 20.0) / std::log (1000.0) - 0.5); }

TEST_F (DemoProfile, LearntBandsPeakAtTheDemosResonances)
{
    const auto profile = readProfileFile (learnt);
    const auto peaks = profilePeaks (profile, 4);
    // Has to stop the test on failure, since peaks[0] is read below.
    ASSERT_EQ (peaks.size(), 4u);
    for (int b : peaks)
        std::cout << "[ figures  ] peak band " << b << " (" << bandCentreHz (b) << " Hz): " << profile[(size_t) b]
                  << " dB\n";
    std::cout << "[ figures  ] band at 330 Hz: " << profile[(size_t) nearestBand (330.0)] << " dB\n";

    // One band is about 0.039 octave, so three bands make 0.117 and pass, while four make 0.156
    // and do not.
    auto atResonance = [] (int band, double resonance) {
        return std::abs (std::log2 (bandCentreHz (band) / resonance)) < 0.12; // within 3 bands
    };
    // Three resonances are looked for among four peaks, which leaves one peak free to lie
    // anywhere.
    for (double resonance : resolvedResonancesHz)
        EXPECT_TRUE (std::any_of (peaks.begin(), peaks.end(), [&] (int b) { return atResonance (b, resonance); }))
            << resonance << " Hz is not among the four largest peaks";
    EXPECT_TRUE (std::any_of (std::begin (resolvedResonancesHz), std::end (resolvedResonancesHz),
                              [&] (double resonance) { return atResonance (peaks[0], resonance); }))
        << "the largest band lies at a resonance";

    const auto xml = juce::parseXML (learnt);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Demo");
}

// Same settings with and without the profile. Tone stages are neutral so that only
// the cut differs, and a low sensitivity keeps the frame-by-frame excess term below
// the profile's floor more often, which is where a profile acts.
TEST_F (DemoProfile, UsingTheLearntProfileDeepensTheCutAtTheResonances)
{
    // Both renders get useProfile=1. The plain one has the switch on but is given no profile file,
    // so --profile is the single difference between them.
    std::vector<std::string> settings;
    for (const char* setting :
         { "useProfile=1", "sensitivity=0", "gain=0", "presence=0", "air=0", "lowTighten=0", "density=0", "ceiling=0" })
    {
        settings.push_back ("--set");
        settings.push_back (setting);
    }
    auto render = [&] (const juce::File& out, std::vector<std::string> extra) {
        std::vector<std::string> args { KAVO_DEMO_FILE, path (out) };
        args.insert (args.end(), settings.begin(), settings.end());
        args.insert (args.end(), extra.begin(), extra.end());
        return testaudio::runRenderer (args);
    };
    ASSERT_EQ (render (temp->file ("plain.wav"), {}), 0);
    ASSERT_EQ (render (temp->file ("profiled.wav"), { "--profile", path (learnt) }), 0);

    const MidSpectrum plain (testaudio::readFile (temp->file ("plain.wav")));
    const MidSpectrum profiled (testaudio::readFile (temp->file ("profiled.wav")));
    // A drop shared by the whole spectrum says nothing about the resonances, so it serves as the
    // reference. If the broadband level falls by 1 dB, each resolved resonance has to fall by more
    // than 1.2 dB.
    const double broadbandDrop = plain.broadband() - profiled.broadband();
    std::cout << "[ figures  ] broadband level drop with the profile " << broadbandDrop << " dB\n";
    auto dropAt = [&] (double hz) { return plain.levelAround (hz) - profiled.levelAround (hz); };
    // Prints the drop at 330 Hz too, which the assertions below leave out.
    for (double resonance : demoResonancesHz)
        std::cout << "[ figures  ] " << resonance << " Hz: level drop with the profile " << dropAt (resonance)
                  << " dB\n";
    for (double resonance : resolvedResonancesHz)
        EXPECT_GT (dropAt (resonance), broadbandDrop + 0.2) << resonance << " Hz";
}

// The parameter is the low-latency switch: true runs the test with lowLatency=on.
class HarmonicTakes : public ::testing::TestWithParam<bool>
{
};

// Two takes of a melody through the same +10 dB body resonance at 2.7 kHz (Q 10): a profile
// learnt in the harmonic mode from the first and applied to the second cuts the resonance
// at least 2 dB deeper than the same render without it, in either latency mode.
TEST_P (HarmonicTakes, ProfileLearntFromOneTakeCutsTheResonanceDeeperInAnother)
{
    const bool lowLatency = GetParam();
    constexpr float rate = 48000.0f, resonanceHz = 2700.0f, q = 10.0f;
    // Eight notes of 24000 samples each make a take of 192000 samples, 4 s at 48 kHz.
    const std::vector<double> notes { 196.0, 246.94, 220.0, 293.66, 261.63, 329.63, 233.08, 349.23 };
    // The resonance is applied after the tone is made, so it stays at one frequency while the
    // notes change. That fixed peak is what the two takes share; the order of the notes and the
    // seed differ.
    const auto take = [&] (std::vector<double> order, std::uint32_t seed) {
        testaudio::Audio audio;
        audio.sampleRate = rate;
        audio.channels.push_back (testsignals::withPeak (
            testsignals::harmonicTone (testsignals::Series::sawtooth, order, seed, 24000 * (int) order.size(), rate),
            rate, resonanceHz, 10.0f, q));
        return audio;
    };
    testaudio::TempFolder temp;
    testaudio::writeWav (temp.file ("take1.wav"), take (notes, 1));
    // The same notes backwards with another seed, so the profile is tested on a signal other than
    // the one it was learnt from.
    testaudio::writeWav (temp.file ("take2.wav"), take ({ notes.rbegin(), notes.rend() }, 2));

    // Added to all three runs by the lambda below, so learning and rendering use the same detector
    // and latency mode.
    std::vector<std::string> settings { "--set", "detector=Armonico", "--set",
                                        lowLatency ? "lowLatency=on" : "lowLatency=off" };
    for (const char* setting : { "gain=0", "presence=0", "air=0", "lowTighten=0", "density=0", "ceiling=0" })
        settings.insert (settings.end(), { "--set", setting });
    const auto run = [&] (std::vector<std::string> args) {
        args.insert (args.end(), settings.begin(), settings.end());
        std::string errorText;
        EXPECT_EQ (testaudio::runRenderer (args, &errorText), 0) << errorText;
    };
    // This pass must come first because the last run reads its profile. It names no output audio
    // file: learning works with the input alone.
    run ({ path (temp.file ("take1.wav")), "--learn", path (temp.file ("Corpo.sdnp")) });
    run ({ path (temp.file ("take2.wav")), path (temp.file ("plain.wav")) });
    run ({ path (temp.file ("take2.wav")), path (temp.file ("profiled.wav")), "--profile",
           path (temp.file ("Corpo.sdnp")) });

    const auto profile = readProfileFile (temp.file ("Corpo.sdnp"));
    const auto deepest = (int) (std::max_element (profile.begin(), profile.end()) - profile.begin());
    // A twelfth of an octave either way, about two bands: the deepest band must have its centre
    // between roughly 2549 and 2861 Hz.
    EXPECT_NEAR (std::log2 (bandCentreHz (deepest) / resonanceHz), 0.0, 1.0 / 12.0)
        << "deepest band at " << bandCentreHz (deepest) << " Hz";
    const MidSpectrum plain (testaudio::readFile (temp.file ("plain.wav")));
    const MidSpectrum profiled (testaudio::readFile (temp.file ("profiled.wav")));
    // The resonance's own bandwidth, its frequency divided by q: 270 Hz around 2700 Hz, so 2565 to
    // 2835 Hz.
    const double lo = resonanceHz * (1.0 - 0.5 / q), hi = resonanceHz * (1.0 + 0.5 / q);
    // Levels are in dB, so a positive difference means that the render with the profile is quieter
    // there.
    const double deeper = plain.level (lo, hi) - profiled.level (lo, hi);
    std::cout << "[ figures  ] resonance cut deeper with the profile by " << deeper << " dB\n";
    EXPECT_GE (deeper, 2.0);
}

// Bool() supplies false and true; the lambda turns them into readable test names, which gtest
// requires to be unique.
INSTANTIATE_TEST_SUITE_P (Modes, HarmonicTakes, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "ZeroLatency" : "FullQuality"; });

// A stereo clip of 9600 samples per channel, 0.2 s at 48 kHz. Each channel has its own seed, so
// left and right differ.
testaudio::Audio noiseClip()
{
    testaudio::Audio audio;
    audio.sampleRate = 48000.0;
    for (std::uint32_t seed : { 3u, 4u })
        audio.channels.push_back (testsignals::whiteNoise (9600, 0.2f, seed));
    return audio;
}

// Restores the state the way a host does, into a new processor, so whatever the caller reads back
// is either a default or came from the file. A file that cannot be read records a failure but a
// processor is still returned.
std::unique_ptr<SednaProcessor> processorFromStateFile (const juce::File& file)
{
    juce::MemoryBlock state;
    EXPECT_TRUE (file.loadFileAsData (state)) << path (file);
    auto processor = std::make_unique<SednaProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    return processor;
}

TEST (RendererSession, ProfileSettingsAndStateCarryThroughRenders)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    testaudio::writeWav (in, noiseClip());
    // Small whole numbers, 0 to 9 repeated, survive the trip through text exactly, which lets the
    // checks below compare the bands with ==. Neighbours differ, so a shift by one band would
    // show.
    kavofr::Profile bands {};
    for (size_t b = 0; b < bands.size(); ++b)
        bands[b] = (float) (b % 10);
    ASSERT_TRUE (temp.file ("Viola.sdnp")
                     .replaceWithText ("<KavoSednaProfile name=\"Viola\" version=\"1\" bands=\""
                                       + profileToString (bands) + "\"/>"));

    const auto first = temp.file ("first.state");
    // The value is given as text with its unit, "20 %", and must arrive as 0.2 in the parameter.
    ASSERT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("a.wav")), "--set", "speed=20 %", "--profile",
                                         path (temp.file ("Viola.sdnp")), "--save-state", path (first) }),
               0);
    auto restored = processorFromStateFile (first);
    EXPECT_NEAR (restored->apvts.getRawParameterValue ("speed")->load(), 0.2f, 1e-6f);
    EXPECT_EQ (restored->readProfile(), bands);
    EXPECT_EQ (restored->getProfileName(), "Viola");

    // A later run starts from that state; its --set values apply on top of it.
    const auto second = temp.file ("second.state");
    // Neither --profile nor speed is given here, so the bands, the name and the 0.2 checked
    // afterwards can only have come through the first state.
    ASSERT_EQ (testaudio::runRenderer ({ path (in), path (temp.file ("b.wav")), "--state", path (first), "--set",
                                         "air=1", "--save-state", path (second) }),
               0);
    restored = processorFromStateFile (second);
    EXPECT_NEAR (restored->apvts.getRawParameterValue ("speed")->load(), 0.2f, 1e-6f);
    EXPECT_NEAR (restored->apvts.getRawParameterValue ("air")->load(), 1.0f, 1e-4f);
    EXPECT_EQ (restored->readProfile(), bands);
    EXPECT_EQ (restored->getProfileName(), "Viola");
}

// An input without any signal is a valid case for the pass: it must succeed and still write a
// profile that decodes to 256 zeros.
TEST (RendererSession, LearnPassOverSilenceSavesAZeroProfile)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("silence.wav");
    testaudio::Audio silence;
    silence.channels.assign (1, std::vector<float> (4800, 0.0f));
    testaudio::writeWav (in, silence);
    // The profile is requested as Quiete.txt but read back below as Quiete.sdnp: the renderer
    // replaces the extension and takes the profile's name from the stem.
    ASSERT_EQ (
        testaudio::runRenderer ({ path (in), path (temp.file ("out.wav")), "--learn", path (temp.file ("Quiete.txt")),
                                  "--save-state", path (temp.file ("s.state")) }),
        0);
    EXPECT_EQ (readProfileFile (temp.file ("Quiete.sdnp")), kavofr::Profile {});
    EXPECT_EQ (processorFromStateFile (temp.file ("s.state"))->getProfileName(), "Quiete")
        << "the state saved after the pass names the learnt profile";
}

// One command line that must be refused. With error left null, the test checks just the general
// form of the message.
struct OptionFailure
{
    // Also becomes the test's name once spaces and digits are removed, so what remains must be
    // letters and differ from the other cases.
    const char* what;
    std::vector<std::string> extraArgs; // "@" stands for the temporary folder
    const char* error = nullptr;        // the whole line where it matters, "@" as above
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionFailure. Without it a failing case would be printed as raw bytes.
void PrintTo (const OptionFailure& c, std::ostream* os) { *os << c.what; }

class RendererOptionFailure : public ::testing::TestWithParam<OptionFailure>
{
};

TEST_P (RendererOptionFailure, FailsWithOneErrorLineAndWritesNothing)
{
    testaudio::TempFolder temp;
    const auto in = temp.file ("in.wav");
    testaudio::writeWav (in, noiseClip());
    // Begins with the same four characters as JUCE's binary form of XML, so the refusal has to
    // come from what follows them.
    temp.file ("garbage.bin").replaceWithText ("VC2! but not a state");
    // The root element is the expected one; the band count is what makes this profile invalid.
    temp.file ("short.sdnp").replaceWithText ("<KavoSednaProfile bands=\"1 2 3\"/>");
    // A well-formed JUCE state whose root tag belongs to another plug-in, so it can be decoded and
    // has to be refused by its tag.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), foreign);
    temp.file ("foreign.state").replaceWithData (foreign.getData(), foreign.getSize());
    // Counted after the input files above are written, so any later difference is the renderer's
    // doing. Folders count as well, which would reveal a "none" folder created for the cases that
    // save into a missing one.
    const int filesBefore = temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

    std::vector<std::string> args { path (in), path (temp.file ("out.wav")) };
    // Only a leading "@" is expanded: "@absent.state" becomes a path in the temporary folder, and
    // a lone "@" asks for an empty name, which stands for the folder itself.
    for (auto arg : GetParam().extraArgs)
        args.push_back (arg[0] == '@' ? path (temp.file (juce::String (arg.substr (1)))) : arg);

    std::string errorText;
    EXPECT_NE (testaudio::runRenderer (args, &errorText), 0);
    // Exactly one line break means one line of output: no usage text and no second message.
    EXPECT_EQ (std::count (errorText.begin(), errorText.end(), '\n'), 1) << errorText;
    EXPECT_NE (errorText.find ("error:"), std::string::npos) << errorText;
    if (const char* error = GetParam().error)
    {
        // Compares the entire output, with "@" replaced by the folder's real path and the closing
        // line break added, so extra words before or after the message fail too.
        EXPECT_EQ (errorText, juce::String (error).replace ("@", path (temp.folder)).toStdString() + "\n");
    }
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), filesBefore)
        << "no output, no partial file";
}

INSTANTIATE_TEST_SUITE_P (
    Options, RendererOptionFailure,
    ::testing::Values (
        OptionFailure { "missing state", { "--state", "@absent.state" } },
        OptionFailure { "garbage state", { "--state", "@garbage.bin" } },
        OptionFailure { "foreign state", { "--state", "@foreign.state" } },
        OptionFailure {
            "a folder as the state", { "--state", "@" }, "sedna-render: error: cannot read @: it is a folder" },
        OptionFailure { "missing profile", { "--profile", "@absent.sdnp" } },
        OptionFailure {
            "a folder as the profile", { "--profile", "@" }, "sedna-render: error: cannot read @: it is a folder" },
        OptionFailure { "profile without 256 bands", { "--profile", "@short.sdnp" } },
        OptionFailure { "state into a missing folder", { "--save-state", "@none/s.state" } },
        OptionFailure { "profile into a missing folder", { "--learn", "@none/p.sdnp" } },
        // runRenderer adds "--quiet" last: it is never taken for the missing name.
        OptionFailure {
            "profile without its name", { "--learn" }, "sedna-render: error: option --learn needs a value" },
        OptionFailure { "report before another option",
                        { "--report", "--force" },
                        "sedna-render: error: option --report needs a value" },
        OptionFailure { "state without its name", { "--state" }, "sedna-render: error: option --state needs a value" },
        OptionFailure {
            "a batch option in single form", { "--suffix", "-x" }, "sedna-render: error: --suffix needs --out-dir" }),
    [] (const ::testing::TestParamInfo<OptionFailure>& info) {
        // gtest accepts letters, digits and underscores in a test name, so the spaces must go.
        // Digits go too: "profile without 256 bands" becomes "profilewithoutbands", and two cases
        // differing only in a number would collide.
        return juce::String (info.param.what).removeCharacters (" 0123456789").toStdString();
    });

} // namespace
