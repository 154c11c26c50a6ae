// Data published for the editor: display curves and block meters.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

void Engine::prepareDisplay()
{
    const float binWidth = sampleRate / (float) fftSize;
    displayNormDb = 20.0f * std::log10 (0.25f * (float) fftSize);
    for (int i = 0; i < displayPoints; ++i)
    {
        const float f = 20.0f * std::pow (1000.0f, ((float) i + 0.5f) / (float) displayPoints);
        displayBins[(size_t) i] = std::clamp ((int) std::lround (f / binWidth), 1, numBins - 1);
    }
}

// The editor reads each point and meter on its own, in no order among them, so a
// value needs only to be published whole: a release store (a plain store on x86,
// where a sequentially consistent one is an exchange that drains the store buffer).
// The audio thread writes them all, so it reads its own back relaxed.
void Engine::updateDisplay()
{
    constexpr auto publish = std::memory_order_release;
    for (int i = 0; i < displayPoints; ++i)
    {
        const auto bin = (size_t) displayBins[(size_t) i];
        displayCut[(size_t) i].store (cutDb[bin] * cutMix, publish); // the cut as applied at the mix
        const float level = spectrumDb[bin] - displayNormDb;
        const float held = displaySpectrum[(size_t) i].load (std::memory_order_relaxed) - 1.5f;
        displaySpectrum[(size_t) i].store (std::max (held, level), publish);
    }
}

void Engine::publishMeters (int numSamples)
{
    constexpr auto publish = std::memory_order_release;
    if (numSamples < 1)
    {
        inputPeakDb.store (-180.0f, publish);
        outputPeakDb.store (-180.0f, publish);
        glueReductionDb.store (glueCurrentReductionDb, publish);
        limitReductionDb.store (0.0f, publish);
        return;
    }
    inputPeakDb.store (toDb (blockInputPeak), publish);
    outputPeakDb.store (toDb (blockOutputPeak), publish);
    glueReductionDb.store (glueCurrentReductionDb, publish);
    limitReductionDb.store (std::max (0.0f, blockLimitReduction), publish);
}

} // namespace kavofr
