#pragma once

#include <JuceHeader.h>

// A WAV writer on `stream` (taken over when the writer is made; 32 bits means
// IEEE float), through whichever writer API the framework offers. Null on failure.
inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::FileOutputStream> stream,
                                                                 double sampleRate, int channels, int bitsPerSample)
{
    if (stream == nullptr || ! stream->openedOk())
        return nullptr;

    juce::WavAudioFormat wav;
#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && JUCE_BUILDNUMBER >= 9)
    std::unique_ptr<juce::OutputStream> out = std::move (stream);
    auto options = juce::AudioFormatWriterOptions {}
                       .withSampleRate (sampleRate)
                       .withNumChannels (channels)
                       .withBitsPerSample (bitsPerSample);
    if (bitsPerSample == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    return wav.createWriterFor (out, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();
    return writer;
#endif
}
