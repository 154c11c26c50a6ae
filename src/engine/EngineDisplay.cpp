// Data published for the editor: display curves and block meters.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace kavofr
{

void Engine::updateDisplay()
{
    const float binWidth = sampleRate / (float) fftSize;
    const float frameNorm = 20.0f * std::log10 (0.25f * (float) fftSize);
    for (int i = 0; i < displayPoints; ++i)
    {
        const float f = 20.0f * std::pow (1000.0f, ((float) i + 0.5f) / (float) displayPoints);
        const int bin = std::clamp ((int) std::lround (f / binWidth), 1, numBins - 1);
        displayCut[(size_t) i].exchange (cutDb[(size_t) bin]);
        const float level = spectrumDb[(size_t) bin] - frameNorm;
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
