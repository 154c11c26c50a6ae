/*
 * Draws the logo image over the editor and lets mouse clicks through to what lies behind. The
 * editor calls placeIn from its resized, which sets this component's bounds, and paint then fits
 * the image into those bounds. Without a valid image placeIn leaves the bounds alone, which also
 * avoids dividing by a height of zero.
 */
#include "KavoStudioLogo.h"

#include "KavoLogoData.h"

KavoStudioLogo::KavoStudioLogo()
    // The cache lets every open editor share one decoded copy.
    : image (juce::ImageCache::getFromMemory (KavoLogoData::studio_logo_png, KavoLogoData::studio_logo_pngSize))
{
    setInterceptsMouseClicks (false, false);
}

void KavoStudioLogo::placeIn (int parentWidth, int parentHeight)
{
    if (! image.isValid())
        return;

    // The height follows the parent's width, while relY follows its height: in a 1200 by 740
    // parent the logo is 33.6 high and sits at 20, 13.
    const auto height = relHeight * (float) parentWidth;
    const auto width = (float) image.getWidth() * height / (float) image.getHeight();
    const auto pad = padded ? 0.12f * height : 0.0f;

    setBounds (juce::roundToInt (relX * (float) parentWidth - pad),
               juce::roundToInt (relY * (float) parentHeight - pad), juce::roundToInt (width + 2.0f * pad),
               juce::roundToInt (height + 2.0f * pad));
    toFront (false);
}

void KavoStudioLogo::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (padded)
    {
        g.setColour (juce::Colour (0xe0141110));
        g.fillRoundedRectangle (bounds, 0.18f * bounds.getHeight());
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! image.isValid())
        return;

    // The padding made the bounds 1.24 times the logo's height, and a tenth of that, 0.124, comes
    // off each side again here.
    const auto content = padded ? bounds.reduced (0.1f * bounds.getHeight()) : bounds;
    const auto imageWidth = (float) image.getWidth();
    const auto imageHeight = (float) image.getHeight();
    const auto scale = juce::jmin (content.getWidth() / imageWidth, content.getHeight() / imageHeight);
    if (scale <= 0.0f)
        return;

    // Images take the context's opacity, which the translucent backplate colour would otherwise leave set.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (scale).translated (
                                       content.getX() + 0.5f * (content.getWidth() - imageWidth * scale),
                                       content.getY() + 0.5f * (content.getHeight() - imageHeight * scale)));
}
