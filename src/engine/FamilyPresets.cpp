/*
 * Supplies a fixed, read-only table of starting settings, one row of a name and twelve numbers for
 * each instrument family.
 */
#include "Params.h"

namespace kavofr
{

const std::vector<FamilyPreset>& familyPresets()
{
    // name, focusLo, focusHi, sensitivity, sharpness, speed, lowFreq, lowTighten,
    // presenceHz, presence, air, density, resDepth
    static const std::vector<FamilyPreset> table {
        { "Archi (Strings)", 150.0f, 8000.0f, 0.55f, 0.55f, 0.45f, 170.0f, -2.0f, 3200.0f, 3.0f, 2.5f, 0.45f, 9.0f },
        { "Archi gravi (Low Str)", 50.0f, 3500.0f, 0.50f, 0.50f, 0.40f, 90.0f, -1.5f, 1600.0f, 2.5f, 1.5f, 0.50f,
          9.0f },
        { "Ottoni (Brass)", 180.0f, 6500.0f, 0.60f, 0.60f, 0.50f, 150.0f, -1.5f, 2500.0f, 2.5f, 1.5f, 0.55f, 10.0f },
        { "Legni (Woodwinds)", 250.0f, 9000.0f, 0.55f, 0.65f, 0.55f, 220.0f, -2.0f, 3800.0f, 2.5f, 2.5f, 0.40f, 8.0f },
        { "Percussioni", 60.0f, 10000.0f, 0.45f, 0.45f, 0.75f, 120.0f, -1.0f, 4000.0f, 2.0f, 2.0f, 0.60f, 7.0f },
        { "Solisti (Soloists)", 200.0f, 11000.0f, 0.55f, 0.70f, 0.55f, 180.0f, -1.5f, 3000.0f, 3.0f, 3.0f, 0.40f,
          8.0f },
        { "Coro (Choir)", 180.0f, 8000.0f, 0.55f, 0.55f, 0.45f, 160.0f, -2.0f, 3500.0f, 2.5f, 3.0f, 0.40f, 8.0f },
        { "Ensemble completo", 100.0f, 12000.0f, 0.45f, 0.50f, 0.45f, 140.0f, -1.5f, 3000.0f, 2.0f, 2.0f, 0.45f, 7.0f },
    };
    // The table is static, built on the first call, so this reference stays valid after returning
    // and later calls allocate nothing.
    return table;
}

} // namespace kavofr
