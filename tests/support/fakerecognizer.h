#pragma once

// A recogniser that hears what the test says it heard: its results are played when a
// session opens or finishes, and its finish takes as long as the test wants.

#include "core/platform/speechrecognizer.h"

#include <QCoroTimer>

#include <chrono>
#include <memory>

namespace talvo::test {

struct FakeHearing
{
    QList<QString> localeRefused; // the locales it cannot write down
    QList<SpeechRecognizer::Result> onFinish; // played as the session finishes
    std::function<QString()> said; // then this, as a final result, when it is not empty
    std::chrono::milliseconds finishing{5}; // how long a finish takes; negative: forever
    std::chrono::milliseconds cancelling{0}; // and a cancel
    int opened = 0;
    int finished = 0;
    int cancelled = 0;
    QList<QString> words; // the words of the last session
    qsizetype fed = 0; // bytes of audio
    QString lastLocale;
};

class FakeRecognizer : public SpeechRecognizer
{
public:
    explicit FakeRecognizer(std::shared_ptr<FakeHearing> hearing)
        : m_hearing(std::move(hearing))
    {
    }
    std::optional<QString> supportedLocale(const QString &locale) const override
    {
        if (m_hearing->localeRefused.contains(locale))
            return std::nullopt;
        return locale;
    }
    Format open(const QString &locale, const QList<QString> &words) override
    {
        ++m_hearing->opened;
        m_hearing->words = words;
        m_hearing->lastLocale = locale;
        return {};
    }
    void feed(const QByteArray &samples) override { m_hearing->fed += samples.size(); }
    QCoro::Task<> finish(bool cancel) override
    {
        std::shared_ptr<FakeHearing> hearing = m_hearing;
        if (cancel) {
            ++hearing->cancelled;
            if (hearing->cancelling.count() != 0)
                co_await QCoro::sleepFor(hearing->cancelling.count() < 0 ? std::chrono::hours(1) : hearing->cancelling);
            co_return;
        }
        if (hearing->finishing.count() < 0) {
            co_await QCoro::sleepFor(std::chrono::hours(1));
            co_return;
        }
        if (hearing->finishing.count() > 0)
            co_await QCoro::sleepFor(hearing->finishing);
        for (const Result &result : std::as_const(hearing->onFinish))
            if (onResult)
                onResult(result);
        if (const QString said = hearing->said ? hearing->said() : QString(); !said.isEmpty() && onResult)
            onResult({said, true});
        ++hearing->finished;
    }
    // Plays a result now, as a live recogniser does while the user talks.
    void hear(const QString &text, bool final)
    {
        if (onResult)
            onResult({text, final});
    }

private:
    std::shared_ptr<FakeHearing> m_hearing;
};

// A microphone that hears nothing.
inline std::unique_ptr<AudioInput> silentMicrophone(SpeechRecognizer::Format, std::function<void(const QByteArray &)>,
                                                    std::function<void(float)>)
{
    return std::make_unique<AudioInput>();
}

// Makes fake recognisers; `made` gets each recogniser made.
inline std::function<std::unique_ptr<SpeechRecognizer>()> fakeRecognizers(std::shared_ptr<FakeHearing> hearing,
                                                                          QList<FakeRecognizer *> *made = nullptr)
{
    return [hearing, made] {
        auto recognizer = std::make_unique<FakeRecognizer>(hearing);
        if (made)
            made->append(recognizer.get());
        return recognizer;
    };
}

} // namespace talvo::test
