#include "CaseNames.h"
#include "PluginProcessor.h"
#include "SpectrumView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int viewWidth = 512;
constexpr int viewHeight = 180;
const float depthScale = 0.55f * viewHeight - 2.0f;

// Columns clear of grid lines, labels and the caption.
constexpr int clearColumns[] = { 30, 110, 505 };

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
// A display value and the row where its curve's edge is expected.
struct CurveCase
{
    float valueDb, edgeY;
};

void PrintTo (const CurveCase& c, std::ostream* os) { *os << c.valueDb << " dB"; }

class SpectrumViewSpectrum : public SpectrumViewTest, public ::testing::WithParamInterface<CurveCase>
{
};

TEST_P (SpectrumViewSpectrum, LevelIsDrawnAtItsClampedHeight)
{
    fillSpectrum (GetParam().valueDb);
    const auto image = render();
    const int lineRow = (int) GetParam().edgeY;
    for (int x : clearColumns)
    {
        EXPECT_TRUE (looksCyan (image.getPixelAt (x, lineRow))) << "x " << x;
        EXPECT_FALSE (looksCyan (image.getPixelAt (x, lineRow - 2))) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumViewSpectrum,
                          ::testing::Values (CurveCase { -120.0f, viewHeight - 2.0f }, // below the floor
                                             CurveCase { 0.0f, 8.0f }, // the initial values, above the top
                                             CurveCase { -55.0f, (viewHeight - 2.0f) - (viewHeight - 10.0f) * 0.5f }),
                          testnames::Printed());

//==============================================================================
class SpectrumViewCuts : public SpectrumViewTest, public ::testing::WithParamInterface<CurveCase>
{
};

TEST_P (SpectrumViewCuts, HangFromTheTopToTheirDepth)
{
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
                          ::testing::Values (CurveCase { -18.0f, 0.55f * viewHeight },
                                             CurveCase { -30.0f, 0.55f * viewHeight }, // clamped at 18 dB
                                             CurveCase { -9.0f, 2.0f + 0.5f * depthScale }),
                          testnames::Printed());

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
    const float lineY = 2.0f + depthScale * 0.9f * GetParam().bandDb / 18.0f;
    EXPECT_GT (changed.size(), (size_t) viewWidth / 4); // dashed: 4 px on, 3 off
    for (auto p : changed)
        EXPECT_NEAR ((float) p.y, lineY, 2.0f) << "x " << p.x;
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectrumViewProfile,
                          ::testing::Values (ProfileCase { false, 10.0f, false }, ProfileCase { true, 0.0f, false },
                                             ProfileCase { true, 0.05f, false }, ProfileCase { true, 10.0f, true }),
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
