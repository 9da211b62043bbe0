#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace talvo {

// Writes speech down on this computer, one session at a time: open, feed audio, finish.
class SpeechRecognizer
{
public:
    // The audio a session takes: signed 16-bit samples.
    struct Format
    {
        int sampleRate = 16000;
        int channels = 1;
        bool operator==(const Format &) const = default;
    };
    // Words heard so far: a final result is settled; the next result replaces one that is not.
    struct Result
    {
        QString text;
        bool final = false;
    };

    virtual ~SpeechRecognizer() = default;

    // The locale this recogniser writes down for `locale` (a BCP-47 name), none when it cannot.
    virtual std::optional<QString> supportedLocale(const QString &locale) const = 0;
    // Opens a session, listening for `words` where it can; the audio it wants. Throws Error.
    virtual Format open(const QString &locale, const QList<QString> &words) = 0;
    // Audio of the opened format; any thread may call it.
    virtual void feed(const QByteArray &samples) = 0;
    // Ends the session: at once when cancelling, else once the audio fed so far is written down.
    virtual QCoro::Task<> finish(bool cancel) = 0;

    // Results, on the thread that opened the session.
    std::function<void(const Result &)> onResult;
};

// The microphone while a session listens: it runs until it is destroyed.
class AudioInput
{
public:
    virtual ~AudioInput() = default;
};

// Opens the microphone, handing `samples` the audio in `format` (on a thread of its own) and
// `level` one loudness per 2,048 frames (on the caller's thread). Throws Error.
using OpenMicrophone = std::function<std::unique_ptr<AudioInput>(SpeechRecognizer::Format format,
                                                                 std::function<void(const QByteArray &)> samples,
                                                                 std::function<void(float)> level)>;

} // namespace talvo
