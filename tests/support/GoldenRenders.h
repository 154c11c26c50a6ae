#pragma once

#include "Engine.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Renders kept as expectations: the demo and a short harmonic clip through the engine in
// both modes, with both detectors, at the defaults and at a heavy setting, and the clip at
// 192 kHz and a melody learnt at 192 kHz with the harmonic detector. Each render is
// kept as the hash of its samples' bits, which must match on the reference platform, and
// as its levels in dB, which must match within a tolerance anywhere.
namespace testgolden
{

enum class Source
{
    demo,             // demo/demo.wav
    harmonicClip,     // a bowed tone with a body resonance, synthesised here
    harmonicClip192k, // the same at 192 kHz, where its light noise fills the bins up to 96 kHz
    melody192k        // six bowed notes on the same body resonance at 192 kHz
};

enum class Setting
{
    defaults, // the plug-in's: the first family's row
    heavy,    // noise 1, density 1, lift 1, depth 18 dB
    learnt    // the defaults after a LEARN pass over the source, which is then rendered again
};

struct Case
{
    Source source;
    bool lowLatency;
    kavofr::Detector detector;
    Setting setting;
};

std::string caseName (const Case& c);
std::vector<Case> allCases();
kavofr::Params paramsFor (const Case& c);

struct Stereo
{
    std::vector<float> left, right;
};

// The input of a source (read or synthesised once per process), and its sample rate.
const Stereo& sourceAudio (Source source);
double sourceRate (Source source);

// How the engine is run besides its settings: the form the CPU takes, or the baseline one.
struct RenderOptions
{
    bool baselineForm = false;
};

// The case through Engine::process in blocks of 512, with denormals flushed as the
// processor runs it.
Stereo render (const Case& c, const RenderOptions& options = {});

// Whether renders here must give the kept bits: x86-64 with this Debian's C library, the
// engine compiled without FMA (so that nothing is contracted), on a CPU with AVX2 and FMA
// (where the library runs its fused logarithm, which the engine's hop reproduces). Both
// vector forms, GCC and Clang, optimised or not, and the engine's own logarithm or the
// library's give the same bits there.
bool isReferencePlatform();

// What is kept of a render.
struct Fingerprint
{
    std::uint64_t hash = 0;      // FNV-1a over the samples' bits, left and right interleaved
    std::vector<float> levelsDb; // per channel and chunk of 24000 samples: rms, and rms of the first difference
};

Fingerprint fingerprintOf (const Stereo& audio);

// Largest distance in dB between two fingerprints' levels (infinite when their shapes differ).
double largestLevelDifferenceDb (const Fingerprint& a, const Fingerprint& b);

// The levels' tolerance on another platform. An engine whose products and sums round
// otherwise (measured: contracted into fused multiply-adds) moves the bells' choices and
// with them the zero-latency levels by up to 0.12 dB; the full-quality ones by under 0.05 dB.
constexpr double levelToleranceDb = 0.25;

// The expectations file: one line per case, by name.
std::map<std::string, Fingerprint> readExpectations();
// Replaces (or adds) one case's line, keeping the others (safe against concurrent writers).
void blessExpectation (const std::string& name, const Fingerprint& fingerprint);
// Set (KAVO_BLESS_GOLDEN=1) when the renders are to be kept as the new expectations.
bool blessing();

// The test's check of a render against its kept expectation: the same bits on the
// reference platform, the same levels within the tolerance anywhere; while blessing
// (on the reference platform only), the render becomes the expectation instead.
void expectBlessed (const std::string& name, const Stereo& audio);

std::string hex (std::uint64_t value);

} // namespace testgolden
