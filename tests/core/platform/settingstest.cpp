#include "core/platform/settings.h"

#include "support/testhome.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

class SettingsTest : public testing::Test
{
protected:
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    static mode_t permissions(const QString &path)
    {
        struct stat status = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_mode & 07777;
    }

    static void writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    QTemporaryDir m_dir{test::TestHome::path() + QStringLiteral("/settings-XXXXXX")};
};

TEST_F(SettingsTest, StoredValuesWinOverFallbacks)
{
    Settings settings(file("fallbacks.conf"));
    settings.registerFallbacks(
        {{QStringLiteral("claude.model"), QStringLiteral("opus")}, {QStringLiteral("runner.keepAvailable"), true}});
    settings.registerFallbacks({{QStringLiteral("claude.model"), QStringLiteral("sonnet")}});

    EXPECT_EQ(settings.stringValue(QStringLiteral("claude.model")), QStringLiteral("sonnet"));
    EXPECT_TRUE(settings.boolValue(QStringLiteral("runner.keepAvailable")));
    EXPECT_TRUE(settings.contains(QStringLiteral("claude.model")));
    EXPECT_FALSE(settings.contains(QStringLiteral("codex.model")));
    EXPECT_FALSE(settings.value(QStringLiteral("codex.model")).isValid());

    settings.setValue(QStringLiteral("claude.model"), QStringLiteral("haiku"));
    settings.setValue(QStringLiteral("runner.keepAvailable"), false);
    EXPECT_EQ(settings.stringValue(QStringLiteral("claude.model")), QStringLiteral("haiku"));
    EXPECT_FALSE(settings.boolValue(QStringLiteral("runner.keepAvailable")));

    settings.remove(QStringLiteral("claude.model"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("claude.model")), QStringLiteral("sonnet"));

    // Values survive into a new wrapper, keys spelled as given.
    settings.sync();
    Settings reopened(file("fallbacks.conf"));
    EXPECT_FALSE(reopened.boolValue(QStringLiteral("runner.keepAvailable")));
    EXPECT_FALSE(reopened.contains(QStringLiteral("claude.model")));
}

TEST_F(SettingsTest, ChangedOnlyWhenTheValueReallyChanges)
{
    // Values read back from a file are text; the same value set again is no change.
    writeFile(file("changes.conf"), "[General]\nflag=true\ncount=5\n", 0600);
    Settings settings(file("changes.conf"));
    settings.registerFallbacks({{QStringLiteral("voice.language"), QStringLiteral("en")}});
    QSignalSpy spy(&settings, &Settings::changed);

    const struct
    {
        const char *step;
        std::function<void()> action;
        QStringList emitted;
    } steps[] = {
        {"same boolean as stored text", [&] { settings.setValue(QStringLiteral("flag"), true); }, {}},
        {"same integer as stored text", [&] { settings.setValue(QStringLiteral("count"), 5); }, {}},
        {"new integer", [&] { settings.setValue(QStringLiteral("count"), 6); }, {QStringLiteral("count")}},
        {"the fallback's value",
         [&] { settings.setValue(QStringLiteral("voice.language"), QStringLiteral("en")); },
         {}},
        {"removing a value equal to the fallback", [&] { settings.remove(QStringLiteral("voice.language")); }, {}},
        {"a new key",
         [&] { settings.setValue(QStringLiteral("remote.hostname"), QStringLiteral("desk")); },
         {QStringLiteral("remote.hostname")}},
        {"the same value again",
         [&] { settings.setValue(QStringLiteral("remote.hostname"), QStringLiteral("desk")); },
         {}},
        {"removing it",
         [&] { settings.remove(QStringLiteral("remote.hostname")); },
         {QStringLiteral("remote.hostname")}},
        {"removing an absent key", [&] { settings.remove(QStringLiteral("remote.hostname")); }, {}},
        {"an invalid value removes",
         [&] { settings.setValue(QStringLiteral("flag"), QVariant()); },
         {QStringLiteral("flag")}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        spy.clear();
        step.action();
        QStringList emitted;
        for (const QList<QVariant> &arguments : spy)
            emitted.append(arguments.at(0).toString());
        EXPECT_EQ(emitted, step.emitted);
    }
}

// A text reads back as it was written, in the session that wrote it and after a restart. A
// copy of the file stands for the restart: QSettings keeps a file it read for the process.
TEST_F(SettingsTest, TextsReadBackAsWrittenAfterARestart)
{
    const QString texts[] = {
        u"\uFEFFAnn"_s, u"\uFEFF"_s,    u"\uFEFF\uFEFFtwo marks"_s, u"Ann \uFEFF"_s, u"\"Ann\" \U0001F98A"_s,
        u""_s,          u"@at first"_s, u"a, b; c = d"_s,           u" spaced "_s,
    };
    const QVariantMap draft{{u"text"_s, u"\uFEFFdraft"_s}, {u"at"_s, 5}};
    {
        Settings settings(file("texts.conf"));
        for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
            settings.setValue(u"text%1"_s.arg(i), texts[i]);
            EXPECT_EQ(settings.stringValue(u"text%1"_s.arg(i)), texts[i]) << "in the same session, " << i;
        }
        settings.setValue(u"drafts"_s, draft);
    }
    ASSERT_TRUE(QFile::copy(file("texts.conf"), file("restarted.conf")));
    Settings restarted(file("restarted.conf"));
    QSignalSpy spy(&restarted, &Settings::changed);
    for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
        SCOPED_TRACE(i);
        const QString key = u"text%1"_s.arg(i);
        EXPECT_EQ(restarted.stringValue(key), texts[i]);
        EXPECT_EQ(restarted.value(key).typeId(), QMetaType::QString);
        restarted.setValue(key, texts[i]);
        EXPECT_TRUE(spy.isEmpty()) << "the same text again is no change";
    }
    EXPECT_EQ(restarted.value(u"drafts"_s).toMap(), draft);
}

// What an older copy wrote reads as it did: plain texts, and bytes that are not a text.
TEST_F(SettingsTest, OlderFilesReadAsBefore)
{
    writeFile(file("older-texts.conf"),
              "[General]\nname=Ann \\\"A\\\"\nurl=http://127.0.0.1:7777\nbytes=@ByteArray(\\x1\\x2)\n", 0600);
    Settings settings(file("older-texts.conf"));
    EXPECT_EQ(settings.stringValue(u"name"_s), u"Ann \"A\""_s);
    EXPECT_EQ(settings.stringValue(u"url"_s), u"http://127.0.0.1:7777"_s);
    EXPECT_EQ(settings.value(u"bytes"_s), QVariant(QByteArray("\x01\x02")));
}

TEST_F(SettingsTest, TheFileIsOnlyForTheUser)
{
    // The application's own file, in the user's configuration folder.
    {
        Settings settings;
        EXPECT_EQ(settings.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Brindle/Talvo.conf"));
        settings.setValue(QStringLiteral("runnerURL"), QStringLiteral("http://127.0.0.1:7777"));
        settings.sync();
        EXPECT_EQ(permissions(settings.fileName()), 0600u);
    }

    // A file left readable by an older copy is tightened, and stays so when QSettings
    // writes it again.
    const QString older = file("older.conf");
    writeFile(older, "[General]\nrunnerURL=http://127.0.0.1:7777\n", 0644);
    Settings settings(older);
    EXPECT_EQ(permissions(older), 0600u);
    settings.setValue(QStringLiteral("runnerURL"), QStringLiteral("http://127.0.0.1:8888"));
    settings.sync();
    EXPECT_EQ(permissions(older), 0600u);

    // A file removed behind its back comes back private when QSettings writes it on its own
    // from the event loop.
    ASSERT_TRUE(QFile::remove(older));
    settings.setValue(QStringLiteral("runnerURL"), QStringLiteral("http://127.0.0.1:9999"));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(QFile::exists(older));
    EXPECT_EQ(permissions(older), 0600u);
}

} // namespace
} // namespace talvo
