/*
 * Records the default microphone and turns it into mono 16-bit samples for a recognizer and
 * loudness levels for a meter. Opening makes a Capture, which owns a thread and a Reader living on
 * it, and waits until the Reader has started or throws. Each read is cut to whole frames, measured
 * on its first channel and passed through the AudioConverter, which keeps its state between reads.
 * Samples are handed over on the reading thread, while levels are posted to the thread that opened
 * the capture. Destroying the Capture stops the device first and then the thread.
 */
#include "core/platform/audiocapture.h"

#include "core/platform/error.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talvo {

namespace {

AudioFormat fromQt(const QAudioFormat &format)
{
    AudioFormat ours{format.sampleRate(), format.channelCount(), AudioFormat::Sample::unknown};
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        ours.sample = AudioFormat::Sample::uint8;
        break;
    case QAudioFormat::Int16:
        ours.sample = AudioFormat::Sample::int16;
        break;
    case QAudioFormat::Int32:
        ours.sample = AudioFormat::Sample::int32;
        break;
    case QAudioFormat::Float:
        ours.sample = AudioFormat::Sample::float32;
        break;
    // Other formats stay unknown. That makes a frame 0 bytes long, so framesIn counts none and no
    // audio comes out.
    default:
        break;
    }
    return ours;
}

// One sample of channel `channel` of frame `frame`, from -1 to 1.
float sampleAt(const char *data, const AudioFormat &format, qsizetype frame, int channel)
{
    // In 16-bit stereo, channel 1 of frame 3 starts at byte (3 * 2 + 1) * 2 = 14.
    const qsizetype offset = (frame * format.channels + channel) * format.bytesPerSample();
    switch (format.sample) {
    case AudioFormat::Sample::uint8:
        // Unsigned samples rest at 128: 0 becomes -1 and 255 becomes about 0.992.
        return (quint8(data[offset]) - 128) / 128.0f;
    case AudioFormat::Sample::int16: {
        qint16 value;
        // Copied rather than cast, since the bytes needn't be aligned for the type.
        std::memcpy(&value, data + offset, sizeof value);
        return value / 32768.0f;
    }
    case AudioFormat::Sample::int32: {
        qint32 value;
        std::memcpy(&value, data + offset, sizeof value);
        return float(value / 2147483648.0);
    }
    case AudioFormat::Sample::float32: {
        float value;
        std::memcpy(&value, data + offset, sizeof value);
        return value;
    }
    case AudioFormat::Sample::unknown:
        break;
    }
    return 0;
}

qsizetype framesIn(const QByteArray &input, const AudioFormat &format)
{
    const int frameBytes = format.bytesPerFrame();
    // Bytes after the last whole frame aren't counted: 10 bytes at 4 per frame are 2 frames. A
    // frame of no size gives 0 instead of a division by zero.
    return frameBytes > 0 ? input.size() / frameBytes : 0;
}

const QString noInput = QStringLiteral("Talvo can't hear you. Check the microphone in your sound settings.");

// Reads the microphone on its own thread: converts, measures and hands on.
class Reader : public QObject
{
public:
    Reader(SpeechRecognizer::Format format, std::function<void(const QByteArray &)> samples,
           std::function<void(float)> level, QObject *levels)
        : m_format(format)
        , m_samples(std::move(samples))
        , m_level(std::move(level))
        , m_levels(levels)
    {
    }

    // Must run on the reader's thread, because the audio source and its device are made here and
    // belong to the thread that makes them. False means there is no microphone or it wouldn't
    // start.
    bool start()
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return false;
        QAudioFormat wanted;
        wanted.setSampleRate(m_format.sampleRate);
        wanted.setChannelCount(1);
        wanted.setSampleFormat(QAudioFormat::Int16);
        // The recognizer's own format is tried first; otherwise the device's preferred one is
        // recorded and the converter brings it to the wanted rate.
        const QAudioFormat format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
        m_source = new QAudioSource(device, format, this);
        m_input = fromQt(format);
        m_converter.emplace(m_input, m_format.sampleRate);
        QIODevice *io = m_source->start();
        if (!io || m_source->error() != QAudio::NoError)
            return false;
        connect(io, &QIODevice::readyRead, this, [this, io] { read(io->readAll()); });
        return true;
    }
    void stop()
    {
        // There is no source when start found no device.
        if (m_source)
            m_source->stop();
    }

private:
    void read(QByteArray bytes)
    {
        // A read may end inside a frame: its start waits for the next.
        bytes.prepend(std::exchange(m_partial, {}));
        const int frameBytes = std::max(m_input.bytesPerFrame(), 1);
        // With 4-byte frames, 10 bytes leave the last 2 here and 8 to work on. The minimum of 1
        // above keeps an unknown format from dividing by zero.
        m_partial = bytes.right(bytes.size() % frameBytes);
        bytes.chop(m_partial.size());
        const qsizetype frames = framesIn(bytes, m_input);
        // At 48 kHz the limit is 600 * 48000 = 28,800,000 frames. Later reads are taken from the
        // device but neither measured nor handed on. The read that crosses the limit still passes
        // whole.
        if (!frames || m_heard >= qint64(audiocapture::longestTalkSeconds) * m_input.sampleRate)
            return;
        m_heard += frames;
        const QList<float> first = firstChannel(bytes, m_input);
        m_meter.append(first);
        // 5000 gathered frames give two levels and leave 904 for the next read.
        while (m_meter.size() >= audiocapture::framesPerLevel) {
            const float value = level(std::span<const float>(m_meter.constData(), audiocapture::framesPerLevel));
            m_meter.remove(0, audiocapture::framesPerLevel);
            // Posted with copies of the callback and value, so reading doesn't wait for the meter.
            QMetaObject::invokeMethod(
                m_levels, [level = m_level, value] { level(value); }, Qt::QueuedConnection);
        }
        const QByteArray converted = m_converter->convert(bytes);
        // A short read may not complete an output sample; its frames stay in the converter's sums.
        if (!converted.isEmpty())
            m_samples(converted);
    }

    SpeechRecognizer::Format m_format;
    std::function<void(const QByteArray &)> m_samples;
    std::function<void(float)> m_level;
    QPointer<QObject> m_levels;
    QAudioSource *m_source = nullptr;
    AudioFormat m_input;
    std::optional<AudioConverter> m_converter;
    QList<float> m_meter;
    QByteArray m_partial;
    qint64 m_heard = 0; // frames
};

class Capture : public AudioInput
{
public:
    Capture(SpeechRecognizer::Format format, std::function<void(const QByteArray &)> samples,
            std::function<void(float)> level)
    {
        m_reader = new Reader(format, std::move(samples), std::move(level), &m_levels);
        // The reader is made without a parent, since an object with one can't be moved to another
        // thread.
        m_reader->moveToThread(&m_thread);
        // The reader and its audio source are deleted on their own thread as it ends.
        QObject::connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
        m_thread.start();
        bool started = false;
        // Waits for the answer, which is what keeps the reference to the local flag valid.
        QMetaObject::invokeMethod(
            m_reader, [this, &started] { started = m_reader->start(); }, Qt::BlockingQueuedConnection);
        if (!started) {
            // A constructor that throws gets no destructor call, and a QThread must not be
            // destroyed while it runs, so the thread is ended here.
            stopThread();
            throw Error(noInput);
        }
    }
    ~Capture() override { stopThread(); }

private:
    void stopThread()
    {
        // The device is stopped while the thread's event loop still runs; after quit this blocking
        // call would never be answered.
        QMetaObject::invokeMethod(
            m_reader, [reader = m_reader] { reader->stop(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QObject m_levels; // on the opening thread: levels are told there
    QThread m_thread;
    Reader *m_reader;
};

} // namespace

float level(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    float power = 0;
    for (float sample : samples)
        power += sample * sample;
    power /= float(samples.size());
    // The floor keeps silence from reaching log10(0). A mean power of 0.01 is -20 dB, which gives
    // (-20 + 50) / 50 = 0.6.
    const float decibels = 10 * std::log10(std::max(power, 1e-10f));
    return std::clamp((decibels + 50) / 50, 0.0f, 1.0f);
}

int AudioFormat::bytesPerSample() const
{
    switch (sample) {
    case Sample::uint8:
        return 1;
    case Sample::int16:
        return 2;
    case Sample::int32:
    case Sample::float32:
        return 4;
    case Sample::unknown:
        break;
    }
    return 0;
}

QList<float> firstChannel(const QByteArray &input, const AudioFormat &from)
{
    const qsizetype frames = framesIn(input, from);
    QList<float> samples(frames);
    for (qsizetype frame = 0; frame < frames; ++frame)
        samples[frame] = sampleAt(input.constData(), from, frame, 0);
    return samples;
}

// From 48000 to 16000 Hz the step is 3 frames per sample; from 8000 to 16000 it is 0.5, so each
// frame gives two.
AudioConverter::AudioConverter(AudioFormat from, int rate)
    : m_from(from)
    // A format without a rate is taken frame for frame.
    , m_step(from.sampleRate > 0 ? double(from.sampleRate) / std::max(rate, 1) : 1)
{
}

QByteArray AudioConverter::convert(const QByteArray &input)
{
    const qsizetype frames = framesIn(input, m_from);
    const int channels = std::max(m_from.channels, 1);
    QByteArray output;
    // Room for a sample per frame at most, counted in double so that no step overflows it;
    // slower input than output grows the rest as it comes.
    output.reserve((qsizetype(std::min(double(frames), double(frames) / m_step)) + 1) * qsizetype(sizeof(qint16)));
    for (qsizetype frame = 0; frame < frames; ++frame) {
        float mono = 0;
        for (int channel = 0; channel < channels; ++channel)
            mono += sampleAt(input.constData(), m_from, frame, channel);
        m_sum += mono / channels;
        m_summed += 1;
        m_filled += 1;
        // The small tolerance absorbs rounding in fractional steps. From 44100 to 16000 Hz the
        // step is 2.75625: the third frame completes a sample and 0.24375 carries over to the
        // next.
        if (m_filled + 1e-9 < m_step)
            continue;
        const float mean = float(m_sum / m_summed);
        // Clamped before scaling so the result fits 16 bits: full scale gives 32767 or -32767.
        const auto value = qint16(std::lround(std::clamp(mean, -1.0f, 1.0f) * 32767));
        // A frame of slower input covers several output samples.
        for (; m_filled + 1e-9 >= m_step; m_filled -= m_step)
            output.append(reinterpret_cast<const char *>(&value), sizeof value);
        // Only the sums start again; m_filled keeps its remainder, or the output would drift from
        // the wanted rate.
        m_sum = 0;
        m_summed = 0;
    }
    return output;
}

namespace audiocapture {

// Recording is already running when this returns. It throws Error when no microphone could be
// started, and the samples callback must cope with being called on the reading thread.
std::unique_ptr<AudioInput> open(SpeechRecognizer::Format format, std::function<void(const QByteArray &)> samples,
                                 std::function<void(float)> level)
{
    return std::make_unique<Capture>(format, std::move(samples), std::move(level));
}

} // namespace audiocapture

} // namespace talvo
