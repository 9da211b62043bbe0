#pragma once

#include "core/platform/speechrecognizer.h"

#include <span>

namespace talvo {

// The loudness of samples, 0 to 1: their mean power in decibels, -50 dB and below 0, 0 dB 1.
float level(std::span<const float> samples);

// How captured audio is laid out: frames of `channels` samples, interleaved.
struct AudioFormat
{
    enum class Sample { unknown, uint8, int16, int32, float32 };
    int sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::unknown;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channels; }
};

// Turns captured audio into mono signed 16-bit samples at another rate, each output sample
// the mean of the input frames it covers; a stream may come in pieces of any size.
class AudioConverter
{
public:
    AudioConverter(AudioFormat from, int rate);
    // Unknown sample formats give nothing.
    QByteArray convert(const QByteArray &input);

private:
    AudioFormat m_from;
    double m_step; // input frames per output sample
    double m_filled = 0; // input frames towards the next sample, with what the last left over
    double m_sum = 0; // of the frames since the last sample
    int m_summed = 0;
};

// The first channel of captured audio as floats from -1 to 1, for the level meter.
QList<float> firstChannel(const QByteArray &input, const AudioFormat &from);

// The microphone through Qt Multimedia, read on a thread of its own.
namespace audiocapture {

// Frames per level: about 23 levels a second at 48 kHz.
inline constexpr int framesPerLevel = 2048;
// A hands-free talk hears at most this long.
inline constexpr int longestTalkSeconds = 600;

std::unique_ptr<AudioInput> open(SpeechRecognizer::Format format, std::function<void(const QByteArray &)> samples,
                                 std::function<void(float)> level);

} // namespace audiocapture

} // namespace talvo
