/*
 * Checks the logo component's embedded picture, its placement within a parent and its painting.
 * The placement tests use the embedded picture, since its proportions determine the expected
 * bounds, while the painting test swaps in a plain 100 x 50 picture whose scaled edges are easy to
 * work out. Tests that change image or padded do so before calling placeIn or taking a snapshot,
 * because the results depend on them.
 */
#include "CaseNames.h"
#include "KavoStudioLogo.h"
#include "PixelChecks.h"

#include <gtest/gtest.h>

namespace
{

TEST (Logo, EmbeddedPictureDecodesAt963By232)
{
    KavoStudioLogo logo;
    ASSERT_TRUE (logo.image.isValid());
    EXPECT_EQ (logo.image.getWidth(), 963);
    EXPECT_EQ (logo.image.getHeight(), 232);
}

struct PlacementCase
{
    int parentWidth, parentHeight;
    bool padded;
    juce::Rectangle<int> bounds;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    *os << c.parentWidth << "x" << c.parentHeight << (c.padded ? " padded" : "");
}

class LogoPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (LogoPlacement, ScalesWithTheParentAndKeepsTheAspectRatio)
{
    KavoStudioLogo logo;
    logo.padded = GetParam().padded;
    logo.placeIn (GetParam().parentWidth, GetParam().parentHeight);
    EXPECT_EQ (logo.getBounds(), GetParam().bounds);
}

// Halving the parent turns 139 x 34 into 70 x 17 after rounding to whole pixels. Padding starts
// the bounds 4 px further up and left and makes them 9 px wider and 8 px taller.
INSTANTIATE_TEST_SUITE_P (Parents, LogoPlacement,
                          ::testing::Values (PlacementCase { 1200, 740, false, { 20, 13, 139, 34 } },
                                             PlacementCase { 1200, 740, true, { 16, 9, 148, 42 } },
                                             PlacementCase { 600, 370, false, { 10, 6, 70, 17 } }),
                          testnames::Printed());

TEST (Logo, PlacedLastItStaysInFrontWhileClicksReachTheComponentBeneath)
{
    juce::Component parent, beneath;
    KavoStudioLogo logo;
    parent.setSize (1200, 740);
    // A bare Component starts invisible, and getComponentAt finds nothing in an invisible one.
    parent.setVisible (true);
    parent.addAndMakeVisible (logo);
    // Added after the logo, so it lies in front until placeIn raises the logo again.
    parent.addAndMakeVisible (beneath);
    beneath.setBounds (0, 0, 300, 60);

    logo.placeIn (1200, 740);
    EXPECT_EQ (parent.getIndexOfChildComponent (&logo), parent.getNumChildComponents() - 1);
    // The logo's centre, near (89, 30), lies within both children, so the hit has to pass through
    // the logo in front.
    EXPECT_EQ (parent.getComponentAt (logo.getBounds().getCentre()), &beneath);
}

TEST (Logo, WithoutAPictureItDrawsNothingAndIsNotPlaced)
{
    KavoStudioLogo logo;
    logo.image = {};
    logo.placeIn (1200, 740);
    EXPECT_TRUE (logo.getBounds().isEmpty());

    // placeIn left the bounds empty, so a size is forced here to give painting an area.
    logo.setSize (139, 34);
    EXPECT_TRUE (isFullyTransparent (logo.createComponentSnapshot (logo.getLocalBounds())));
}

// inside must show the picture's colour and outside whatever surrounds it: nothing, or the
// translucent plate where a padded row samples it.
struct DrawCase
{
    int width, height;
    bool padded;
    juce::Point<int> inside, outside;
    juce::uint32 outsideArgb;
};

void PrintTo (const DrawCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << (c.padded ? " padded" : "") << " inside x" << c.inside.x << " y" << c.inside.y;
}

class LogoDrawing : public ::testing::TestWithParam<DrawCase>
{
};

TEST_P (LogoDrawing, PictureIsCentredAndScaledToFit)
{
    const auto picture = juce::Colour (0xff3366cc);
    KavoStudioLogo logo;
    // One flat, opaque colour survives scaling unchanged away from the border, so a sample tells
    // only whether the picture covers that point.
    logo.image = makeCanvas (100, 50, picture);
    logo.padded = GetParam().padded;
    logo.setSize (GetParam().width, GetParam().height);

    const auto drawn = logo.createComponentSnapshot (logo.getLocalBounds());
    EXPECT_TRUE (pixelIs (drawn, GetParam().inside.x, GetParam().inside.y, picture));
    EXPECT_TRUE (pixelIs (drawn, GetParam().outside.x, GetParam().outside.y, juce::Colour (GetParam().outsideArgb)));
}

// Samples keep clear of the picture's resampled border.
// 100 x 50 in 200 x 200: scale 2, rows 50 ... 150. In 400 x 100: scale 2, columns 100 ... 300.
// Padded 200 x 100: backplate everywhere but the rounded corners, picture 160 x 80 at (20, 10).
INSTANTIATE_TEST_SUITE_P (Boxes, LogoDrawing,
                          ::testing::Values (DrawCase { 200, 200, false, { 100, 52 }, { 100, 47 }, 0x00000000u },
                                             DrawCase { 200, 200, false, { 100, 147 }, { 100, 152 }, 0x00000000u },
                                             DrawCase { 400, 100, false, { 102, 50 }, { 97, 50 }, 0x00000000u },
                                             DrawCase { 200, 100, true, { 23, 13 }, { 18, 50 }, 0xe0141110u },
                                             DrawCase { 200, 100, true, { 176, 86 }, { 1, 1 }, 0x00000000u }),
                          testnames::Printed());

} // namespace
