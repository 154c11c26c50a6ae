#include "CaseNames.h"
#include "PluginProcessor.h"
#include "SpectrumView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{

constexpr int viewWidth = 512;
constexpr int viewHeight = 180;
const float depthScale = 0.55f * viewHeight - 2.0f;

// Columns clear of grid lines, labels, both scales and the caption.
constexpr int clearColumns[] = { 90, 150, 400 };

// Where the spectrum draws a level under a scale whose top is topDb.
float levelRow (float db, float topDb)
{
    const float bottom = viewHeight - 2.0f;
    const float floor = topDb - SpectrumView::levelSpanDb;
    return bottom - (bottom - 4.0f) * (std::max (db, floor) - floor) / SpectrumView::levelSpanDb;
}

float frequencyX (float frequencyHz) { return viewWidth * std::log (frequencyHz / 20.0f) / std::log (1000.0f); }

bool looksCyan (juce::Colour c) { return c.getBlue() > c.getRed() + 12; }
bool looksRed (juce::Colour c) { return c.getRed() > c.getBlue() + 25 && c.getRed() > c.getGreen() + 25; }

std::vector<juce::Point<int>> differingPixels (const juce::Image& a, const juce::Image& b)
{
    std::vector<juce::Point<int>> positions;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                positions.emplace_back (x, y);
    return positions;
}

// A view over an unprepared processor; its spectrum lies on the floor unless a test raises it.
class SpectrumViewTest : public ::testing::Test
{
protected:
    SpectrumViewTest()
    {
        view.setSize (viewWidth, viewHeight);
        fillSpectrum (-120.0f);
    }

    void fillSpectrum (float db) { fill (processor.engine.displaySpectrum, db); }
    void fillCut (float db) { fill (processor.engine.displayCut, db); }

    void setProfile (float db)
    {
        kavofr::Profile profile;
        profile.fill (db);
        processor.installProfile (profile);
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::Image render (int imageHeight = viewHeight)
    {
        juce::Image image (juce::Image::ARGB, viewWidth, imageHeight, true);
        {
            juce::Graphics g (image);
            view.paint (g);
        }
        return image;
    }

    SednaProcessor processor;
    SpectrumView view { processor };

private:
    template <typename Curve>
    static void fill (Curve& curve, float value)
    {
        for (auto& point : curve)
            point.store (value);
    }
};

//==============================================================================
struct FocusCase
{
    float lowHz, highHz;
    bool filled;
};

void PrintTo (const FocusCase& c, std::ostream* os) { *os << c.lowHz << " to " << c.highHz << " Hz"; }

class SpectrumViewFocusRange : public SpectrumViewTest, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P (SpectrumViewFocusRange, TintsOnlyAnUpwardRange)
{
    setParameter ("focusLo", GetParam().lowHz);
    setParameter ("focusHi", GetParam().highHz);
    const auto pixel = render().getPixelAt ((int) frequencyX (1400.0f), viewHeight / 2);
    EXPECT_EQ (pixel != juce::Colour (0xFF0D0E10), GetParam().filled);
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumViewFocusRange,
                          ::testing::Values (FocusCase { 1000.0f, 2000.0f, true },
                                             FocusCase { 2000.0f, 1000.0f, false }),
                          testnames::Printed());

//==============================================================================
// A display level and the top of the scale it is drawn under.
struct LevelCase
{
    float valueDb, topDb;
};

void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.valueDb << " dB"; }

class SpectrumViewSpectrum : public SpectrumViewTest, public ::testing::WithParamInterface<LevelCase>
{
};

// However loud the spectrum, its scale's top clears it: peaks are drawn at their level,
// never flattened against the top edge (where the cuts hang).
TEST_P (SpectrumViewSpectrum, LevelIsDrawnOnAScaleWhoseTopClearsIt)
{
    const auto [value, top] = GetParam();
    fillSpectrum (value);
    const auto image = render();
    EXPECT_EQ (view.shownTopDb, top);
    const int lineRow = (int) levelRow (value, top);
    EXPECT_GE (lineRow, (int) (0.12f * viewHeight)) << "room above the highest point";
    for (int x : clearColumns)
    {
        EXPECT_TRUE (looksCyan (image.getPixelAt (x, lineRow))) << "x " << x;
        EXPECT_FALSE (looksCyan (image.getPixelAt (x, lineRow - 2))) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumViewSpectrum,
                          ::testing::Values (LevelCase { -120.0f, 0.0f }, // below the floor
                                             LevelCase { -55.0f, 0.0f },
                                             LevelCase { 0.0f, 20.0f }, // the initial values
                                             LevelCase { 30.0f, 50.0f },
                                             LevelCase { 54.0f, 70.0f }), // a full-scale sine at the most gain
                          testnames::Printed());

// The top rises at once with the loudest point and falls a step at a time once that point
// is two steps lower, so a level near a step does not make the scale flicker.
TEST (SpectrumViewLevelScale, TopRisesAtOnceAndFallsAStepOnceTwoStepsClear)
{
    struct Step
    {
        float highestDb, shownTopDb, expectedTopDb;
    };
    for (const auto& step : { Step { -120.0f, 0.0f, 0.0f }, Step { 0.0f, 0.0f, 20.0f }, Step { 9.0f, 20.0f, 30.0f },
                              Step { 5.0f, 30.0f, 30.0f }, Step { -2.0f, 30.0f, 20.0f }, Step { -60.0f, 70.0f, 60.0f },
                              Step { std::nanf (""), 30.0f, 20.0f } })
        EXPECT_EQ (SpectrumView::levelTopDb (step.highestDb, step.shownTopDb), step.expectedTopDb)
            << step.highestDb << " dB under a top of " << step.shownTopDb;
}

// A faint line every 20 dB below the top, each labelled at the left edge.
TEST_F (SpectrumViewTest, LevelLinesEveryTwentyDecibelsAreLabelled)
{
    const auto image = render(); // the spectrum on the floor: the top at 0 dB
    const auto background = image.getPixelAt (150, (int) levelRow (-30.0f, 0.0f));
    for (const float db : { -20.0f, -40.0f, -60.0f, -80.0f })
    {
        const int row = (int) std::round (levelRow (db, 0.0f));
        EXPECT_NE (image.getPixelAt (150, row), background) << db << " dB";
        int labelPixels = 0;
        for (int y = row - 11; y < row; ++y)
            for (int x = 5; x < 40; ++x)
                labelPixels += image.getPixelAt (x, y) != image.getPixelAt (x, row - 14) ? 1 : 0;
        EXPECT_GT (labelPixels, 10) << db << " dB";
    }
}

// A software context that runs a change at the first thing painted, as the audio thread may
// publish a new spectrum while the view paints.
struct ContextChangingTheFeed : juce::LowLevelGraphicsSoftwareRenderer
{
    ContextChangingTheFeed (const juce::Image& image, std::function<void()> change)
        : juce::LowLevelGraphicsSoftwareRenderer (image), pending (std::move (change))
    {
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        if (pending)
            std::exchange (pending, {})();
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    std::function<void()> pending;
};

// The scale's top and the curve under it come from one reading of the spectrum: a loud frame
// published while the view paints is not drawn above the top (it raises the top next time).
TEST_F (SpectrumViewTest, OnePaintDrawsTheSpectrumItSetItsScaleBy)
{
    fillSpectrum (-60.0f);
    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true);
    {
        ContextChangingTheFeed context (image, [this] { fillSpectrum (30.0f); });
        juce::Graphics g (context);
        view.paint (g);
    }
    ASSERT_EQ (view.shownTopDb, 0.0f) << "the top was set by the quiet frame";
    const int lineRow = (int) levelRow (-60.0f, 0.0f);
    for (int x : clearColumns)
    {
        EXPECT_TRUE (looksCyan (image.getPixelAt (x, lineRow))) << "x " << x;
        EXPECT_FALSE (looksCyan (image.getPixelAt (x, lineRow - 10))) << "x " << x;
    }
    render();
    EXPECT_EQ (view.shownTopDb, 50.0f) << "the next paint follows the loud frame";
}

//==============================================================================
// The settings that set the cut's scale, a cut and the row where its edge is expected.
struct CutCase
{
    float resDepthDb, lift, valueDb, edgeY;
};

void PrintTo (const CutCase& c, std::ostream* os)
{
    *os << c.valueDb << " dB at depth " << c.resDepthDb << " and lift " << c.lift;
}

class SpectrumViewCuts : public SpectrumViewTest, public ::testing::WithParamInterface<CutCase>
{
};

// The cut hangs from the top on a scale as deep as the settings let it cut.
TEST_P (SpectrumViewCuts, HangFromTheTopToTheirDepth)
{
    setParameter ("resDepth", GetParam().resDepthDb);
    setParameter ("lift", GetParam().lift);
    fillCut (GetParam().valueDb);
    const auto image = render();
    const int bottomRow = (int) GetParam().edgeY;
    for (int x : clearColumns)
    {
        EXPECT_TRUE (looksRed (image.getPixelAt (x, 3))) << "x " << x;
        EXPECT_TRUE (looksRed (image.getPixelAt (x, bottomRow - 3))) << "x " << x;
        EXPECT_FALSE (looksRed (image.getPixelAt (x, bottomRow + 3))) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumViewCuts,
                          ::testing::Values (CutCase { 9.0f, 0.5f, -6.0f, 2.0f + depthScale }, // up to 6 dB
                                             CutCase { 9.0f, 0.5f, -3.0f, 2.0f + 0.5f * depthScale },
                                             CutCase { 9.0f, 0.5f, -30.0f, 2.0f + depthScale }, // clamped
                                             CutCase { 18.0f, 1.0f, -9.0f, 2.0f + 0.5f * depthScale },
                                             CutCase { 0.0f, 0.5f, -3.0f, 2.0f + depthScale }), // at least 3 dB
                          testnames::Printed());

TEST (SpectrumViewDepthScale, SpansTheDeepestCutTheSettingsAllowOnThreeDecibelSteps)
{
    const std::tuple<float, float, float> cases[] = { { 9.0f, 0.5f, 6.0f },  { 18.0f, 1.0f, 18.0f },
                                                      { 7.0f, 1.0f, 9.0f },  { 0.0f, 1.0f, 3.0f },
                                                      { 18.0f, 0.0f, 3.0f }, { 18.0f, 2.0f, 18.0f } };
    for (const auto& [depth, lift, range] : cases)
        EXPECT_EQ (SpectrumView::depthRangeDb (depth, lift), range) << depth << " dB at lift " << lift;
}

// The scale is named at the right edge, at half and full depth, in the cut's colour.
TEST_F (SpectrumViewTest, DepthScaleIsLabelledAtHalfAndFullDepth)
{
    const auto labels = [this] (const juce::Image& image, float share) {
        const int row = (int) std::round (2.0f + depthScale * share);
        int red = 0;
        for (int y = row - 11; y < row; ++y)
            for (int x = viewWidth - 60; x < viewWidth - 5; ++x)
                red += looksRed (image.getPixelAt (x, y)) ? 1 : 0;
        return red;
    };
    const auto shallow = render();
    setParameter ("lift", 1.0f);
    setParameter ("resDepth", 18.0f);
    const auto deep = render();
    for (const float share : { 0.5f, 1.0f })
    {
        EXPECT_GT (labels (shallow, share), 10) << share;
        EXPECT_GT (labels (deep, share), 10) << share;
    }
    EXPECT_FALSE (differingPixels (shallow, deep).empty()) << "the labels name the depth";
}

//==============================================================================
struct ProfileCase
{
    bool useProfile;
    float bandDb;
    bool drawn;
};

void PrintTo (const ProfileCase& c, std::ostream* os)
{
    *os << (c.useProfile ? "used " : "unused ") << c.bandDb << " dB";
}

class SpectrumViewProfile : public SpectrumViewTest, public ::testing::WithParamInterface<ProfileCase>
{
};

TEST_P (SpectrumViewProfile, DrawnOnlyWhenUsedAndNotEmpty)
{
    fillCut (-18.0f); // its edge away from the top, where an empty profile would lie
    setParameter ("useProfile", 0.0f);
    const auto withoutProfile = render();

    setParameter ("useProfile", GetParam().useProfile ? 1.0f : 0.0f);
    setProfile (GetParam().bandDb);
    const auto changed = differingPixels (render(), withoutProfile);

    if (! GetParam().drawn)
    {
        EXPECT_TRUE (changed.empty());
        return;
    }
    const float lineY = 2.0f + depthScale * 0.9f * GetParam().bandDb / 6.0f; // defaults: a 6 dB scale
    EXPECT_GT (changed.size(), (size_t) viewWidth / 4);                      // dashed: 4 px on, 3 off
    for (auto p : changed)
        EXPECT_NEAR ((float) p.y, lineY, 2.0f) << "x " << p.x;
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumViewProfile,
                          ::testing::Values (ProfileCase { false, 5.0f, false }, ProfileCase { true, 0.0f, false },
                                             ProfileCase { true, 0.05f, false }, ProfileCase { true, 5.0f, true },
                                             ProfileCase { true, 2.0f, true }),
                          testnames::Printed());

//==============================================================================
TEST_F (SpectrumViewTest, LearnNoticeShowsOnlyWhileLearning)
{
    const auto idle = render();
    processor.engine.learnRunning.store (true);
    const auto changed = differingPixels (render(), idle);

    ASSERT_FALSE (changed.empty());
    const juce::Rectangle<int> noticeBox (9, 5, 302, 20);
    for (auto p : changed)
        EXPECT_TRUE (noticeBox.contains (p)) << p.x << ", " << p.y;
}

TEST (SpectrumViewLearnNotice, BlinksBetweenHalfAndFullOpacityEvery400Ms)
{
    for (auto [milliseconds, alpha] : { std::pair<juce::uint32, int> { 0, 0x80 },
                                        { 399, 0x80 },
                                        { 400, 0xFF },
                                        { 799, 0xFF },
                                        { 800, 0x80 },
                                        { 1200, 0xFF } })
        EXPECT_EQ (SpectrumView::learnNoticeAlpha (milliseconds), alpha) << milliseconds << " ms";
}

TEST_F (SpectrumViewTest, ZeroHeightDrawsNoGridLines)
{
    view.setSize (viewWidth, 0);
    const auto image = render (20); // room below the view, where a grid line would show
    const int gridColumn = (int) frequencyX (1000.0f);
    for (int y = 3; y < image.getHeight(); ++y)
        EXPECT_EQ (image.getPixelAt (gridColumn, y).getAlpha(), 0) << "y " << y;
}

} // namespace

//==============================================================================
TEST_F (SpectrumViewTest, BypassedTheCutsRestAndTheCaptionSaysSo)
{
    fillCut (-18.0f);
    const auto cutting = render();
    setParameter ("bypass", 1.0f);
    const auto bypassed = render();

    for (int x : clearColumns)
    {
        EXPECT_TRUE (looksRed (cutting.getPixelAt (x, 20))) << "x " << x;
        EXPECT_FALSE (looksRed (bypassed.getPixelAt (x, 20))) << "x " << x << ": no cut is drawn while bypassed";
    }
    // Only the cuts and the caption change: the caption box is the one place outside the cut region.
    const juce::Rectangle<int> captionBox (viewWidth - 211, 5, 202, 16);
    int captionPixels = 0;
    for (auto p : differingPixels (bypassed, cutting))
        if (p.y > (int) (0.55f * viewHeight) + 2)
            ADD_FAILURE() << "changed below the cut region at " << p.x << ", " << p.y;
        else if (captionBox.contains (p) && bypassed.getPixelAt (p.x, p.y).getRed() > 0x90)
            ++captionPixels; // the amber caption, over the dark background
    EXPECT_GT (captionPixels, 20);
}

// Listening to the delta, the caption says so in the cut's colour; only the caption changes.
TEST_F (SpectrumViewTest, ListeningToTheDeltaTheCaptionSaysSo)
{
    fillCut (-3.0f);
    const auto processed = render();
    setParameter ("delta", 1.0f);
    const auto listening = render();
    const juce::Rectangle<int> captionBox (viewWidth - 211, 5, 202, 16);
    int captionPixels = 0;
    for (auto p : differingPixels (listening, processed))
    {
        EXPECT_TRUE (captionBox.contains (p)) << p.x << ", " << p.y;
        captionPixels += looksRed (listening.getPixelAt (p.x, p.y)) ? 1 : 0;
    }
    EXPECT_GT (captionPixels, 20);
}

//==============================================================================
// A label over the curves, the switch that shows it and the line that crosses it: the caption
// in each of its states (crossed by the cut, or by the profile while bypassed, when no cut is
// drawn), and the cut scale's labels (in the cut's own colour).
struct LabelCase
{
    const char* name;
    const char* parameter; // switched on first, when given
    juce::Rectangle<int> box;
    int crossingRow;
    bool crossedByProfile;
};

void PrintTo (const LabelCase& c, std::ostream* os) { *os << c.name; }

class SpectrumViewLabels : public SpectrumViewTest, public ::testing::WithParamInterface<LabelCase>
{
};

// A curve that runs through a label leaves its letters as they were: none of it is drawn
// through the text, only around it.
TEST_P (SpectrumViewLabels, ReadOverACurveThatCrossesThem)
{
    const auto& label = GetParam();
    if (label.parameter != nullptr)
        setParameter (label.parameter, 1.0f);
    setParameter ("useProfile", 1.0f);
    const float depthDb = ((float) label.crossingRow - 2.0f) / depthScale * 6.0f; // defaults: a 6 dB scale
    const auto clear = render();
    if (label.crossedByProfile)
        setProfile (depthDb / 0.9f);
    else
        fillCut (-depthDb);
    const auto crossed = render();

    // The text's extent, from its bright pixels over the dark background.
    int first = label.box.getRight(), last = label.box.getX() - 1;
    for (int y = label.box.getY(); y < label.box.getBottom(); ++y)
        for (int x = label.box.getX(); x < label.box.getRight(); ++x)
            if (const auto c = clear.getPixelAt (x, y); std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 0x60)
            {
                first = std::min (first, x);
                last = std::max (last, x);
            }
    ASSERT_GT (last - first, 10) << "the label is drawn";

    int crossedPixels = 0;
    for (int y = label.box.getY(); y < label.box.getBottom(); ++y)
        for (int x = first - 1; x <= last + 1; ++x)
            crossedPixels += crossed.getPixelAt (x, y) != clear.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (crossedPixels, 0);
    EXPECT_FALSE (differingPixels (crossed, clear).empty()) << "the curve is drawn elsewhere";
}

const int halfDepthRow = (int) std::round (2.0f + 0.5f * depthScale);

INSTANTIATE_TEST_SUITE_P (
    Cases, SpectrumViewLabels,
    ::testing::Values (
        LabelCase { "Caption", nullptr, { viewWidth - 210, 6, 200, 14 }, 13, false },
        LabelCase { "DeltaCaption", "delta", { viewWidth - 210, 6, 200, 14 }, 13, false },
        LabelCase { "BypassCaption", "bypass", { viewWidth - 210, 6, 200, 14 }, 13, true },
        LabelCase {
            "HalfDepthLabel", nullptr, { viewWidth - 65, halfDepthRow - 12, 60, 11 }, halfDepthRow - 6, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SpectrumViewTest, DeviceNoticeIsDrawnOnlyWhileTheWindowHasOne)
{
    const auto quiet = render();
    processor.audioDeviceNotice = "Nessun dispositivo audio aperto.";
    const auto changed = differingPixels (render(), quiet);

    ASSERT_FALSE (changed.empty());
    const auto inner = juce::Rectangle<int> (viewWidth, viewHeight).reduced (40, 50);
    for (auto p : changed)
        EXPECT_TRUE (inner.contains (p)) << p.x << ", " << p.y;

    processor.audioDeviceNotice.clear();
    EXPECT_TRUE (differingPixels (render(), quiet).empty());
}
