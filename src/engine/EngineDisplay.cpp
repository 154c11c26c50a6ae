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

void Engine::updateDisplay()
{
    for (int i = 0; i < displayPoints; ++i)
    {
        const auto bin = (size_t) displayBins[(size_t) i];
        displayCut[(size_t) i].exchange (cutDb[bin]);
        const float level = spectrumDb[bin] - displayNormDb;
        const float held = displaySpectrum[(size_t) i].load() - 1.5f;
        displaySpectrum[(size_t) i].exchange (std::max (held, level));
    }
}

void Engine::publishMeters (int numSamples)
{
    if (numSamples < 1)
    {
        inputPeakDb.exchange (-180.0f);
        outputPeakDb.exchange (-180.0f);
        glueReductionDb.exchange (glueCurrentReductionDb);
        limitReductionDb.exchange (0.0f);
        return;
    }
    inputPeakDb.exchange (toDb (blockInputPeak));
    outputPeakDb.exchange (toDb (blockOutputPeak));
    glueReductionDb.exchange (glueCurrentReductionDb);
    limitReductionDb.exchange (std::max (0.0f, blockLimitReduction));
}

} // namespace kavofr
