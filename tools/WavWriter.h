#pragma once

#include <JuceHeader.h>

// A writer of `format` on `stream` (taken over when the writer is made; 32 bits
// means IEEE float), through whichever writer API the framework offers. Null on failure.
inline std::unique_ptr<juce::AudioFormatWriter> createFormatWriter (juce::AudioFormat& format,
                                                                    std::unique_ptr<juce::OutputStream> stream,
                                                                    double sampleRate, int channels, int bitsPerSample)
{
    if (stream == nullptr)
        return nullptr;

    // The framework's FLAC quality options run from 0 (fastest) to 8; 5 is the usual default.
    const int quality = dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr ? 5 : 0;
#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && JUCE_BUILDNUMBER >= 9)
    std::unique_ptr<juce::OutputStream> out = std::move (stream);
    auto options = juce::AudioFormatWriterOptions {}
                       .withSampleRate (sampleRate)
                       .withNumChannels (channels)
                       .withBitsPerSample (bitsPerSample)
                       .withQualityOptionIndex (quality);
    if (bitsPerSample == 32)
        options = options.withSampleFormat (juce::AudioFormatWriterOptions::SampleFormat::floatingPoint);
    return format.createWriterFor (out, options);
#else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, quality));
    if (writer != nullptr)
        stream.release();
    return writer;
#endif
}

inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::FileOutputStream> stream,
                                                                 double sampleRate, int channels, int bitsPerSample)
{
    if (stream == nullptr || ! stream->openedOk())
        return nullptr;
    juce::WavAudioFormat wav;
    return createFormatWriter (wav, std::move (stream), sampleRate, channels, bitsPerSample);
}
