// The recogniser installed on this computer, fed spoken words through the path a microphone
// takes: a person's recording from pocketsphinx-testdata, converted to the recogniser's format.
// (A voice made by espeak-ng is not understood: "open the pull request" came back as "the
// little weak where".)
#include "core/composer/voice.h"
#include "core/composer/voicelanguages.h"
#include "core/platform/audiocapture.h"
#include "core/platform/pocketsphinxrecognizer.h"
#include "core/platform/settings.h"

#include "support/awaittask.h"
#include "support/testhome.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// A microphone that plays `samples` of `rate` into the session at once, as the capture
// thread would, converted the same way.
OpenMicrophone playing(QByteArray samples, int rate)
{
    return [samples, rate](SpeechRecognizer::Format format, std::function<void(const QByteArray &)> feed,
                           std::function<void(float)>) {
        AudioConverter converter({rate, 1, AudioFormat::Sample::int16}, format.sampleRate);
        for (qsizetype at = 0; at < samples.size(); at += 4096)
            feed(converter.convert(samples.mid(at, 4096)));
        return std::make_unique<AudioInput>();
    };
}

QString heard(QByteArray samples, int rate)
{
    // The words, however long a loaded machine takes to load the model: no deadline here.
    Voice voice({[] { return std::make_unique<PocketSphinxRecognizer>(); }, playing(std::move(samples), rate),
                 [](std::chrono::milliseconds) { return QCoro::sleepFor(std::chrono::minutes(1)); },
                 [] { return QLocale(QLocale::English, QLocale::UnitedStates); }},
                nullptr);
    voice.listen(TalkKey::Key::controlOption, {});
    auto said = std::make_shared<std::optional<QString>>();
    voice.setPhase(Voice::Phase::finishing);
    voice.enqueue([&voice, said]() -> QCoro::Task<> {
        QCoro::Task<QString> closing = voice.finish(false);
        *said = co_await std::move(closing);
    });
    waitUntil([said] { return said->has_value(); }, std::chrono::milliseconds(60000));
    EXPECT_FALSE(voice.problem()) << voice.problem().value_or(QString()).toStdString();
    return said->value_or(u"(nothing)"_s);
}

TEST(SpeechTest, SpokenWordsComeBackAndSilenceGivesNone)
{
    QFile recording(u"/usr/share/pocketsphinx/test/data/goforward.raw"_s); // 16 kHz, mono, 16-bit
    if (!PocketSphinxRecognizer::installed() || !recording.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "needs pocketsphinx-en-us and pocketsphinx-testdata";

    const QString words = heard(recording.readAll(), 16000);
    int right = 0;
    for (const QString &word : {u"go"_s, u"forward"_s, u"ten"_s, u"meters"_s})
        right += words.split(u' ').contains(word);
    EXPECT_GE(right, 3) << words.toStdString();

    EXPECT_EQ(heard(QByteArray(2 * 16000 * 2, '\0'), 16000), QString()) << "two seconds of silence";
}

TEST(SpeechTest, OnlyTheInstalledLanguageIsWrittenDown)
{
    if (!PocketSphinxRecognizer::installed())
        GTEST_SKIP() << "needs pocketsphinx-en-us";
    const PocketSphinxRecognizer recognizer;
    EXPECT_EQ(recognizer.supportedLocale(u"en-US"_s), u"en-US"_s);
    EXPECT_FALSE(recognizer.supportedLocale(u"pt-BR"_s));
}

// With "System language", every English desktop is served by the US model, a C or POSIX
// desktop too; another language is refused with a sentence in its own name.
TEST(SpeechTest, TheSystemLanguageFindsTheInstalledModel)
{
    if (!PocketSphinxRecognizer::installed())
        GTEST_SKIP() << "needs pocketsphinx-en-us";
    QTemporaryDir folder(TestHome::path() + u"/speech-XXXXXX"_s);
    Settings settings(folder.filePath(u"voice.conf"_s));
    const PocketSphinxRecognizer recognizer;
    struct Case
    {
        QString system;
        std::optional<QString> written; // the model's locale; none: refused
        QString name;
    };
    for (const Case &c : {Case{u"en_US"_s, u"en-US"_s, u"English"_s}, Case{u"en_GB"_s, u"en-US"_s, {}},
                          Case{u"en_AU"_s, u"en-US"_s, {}}, Case{u"C"_s, u"en-US"_s, u"English"_s},
                          Case{u"POSIX"_s, u"en-US"_s, u"English"_s}, Case{u"de_DE"_s, std::nullopt, u"Deutsch"_s}}) {
        SCOPED_TRACE(c.system.toStdString());
        const QLocale locale = voiceLocale(settings, QLocale(c.system));
        EXPECT_EQ(recognizer.supportedLocale(locale.name().replace(u'_', u'-')), c.written);
        if (!c.name.isEmpty()) {
            EXPECT_EQ(voiceLanguageName(locale), c.name);
        }
    }
}

} // namespace
} // namespace talvo::test
