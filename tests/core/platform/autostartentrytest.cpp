/*
 * Switches the login autostart entry on and off inside a temporary folder and looks at the desktop
 * file, or the error, that results. The first two tests steer AutostartEntry through
 * XDG_CONFIG_HOME and drive its asynchronous calls to their end with awaitTask, so a step sees
 * what the one before it left on disk. The other two leave the environment alone and give chosen
 * paths and texts to isOnAt() and contents().
 */
#include "core/platform/autostartentry.h"
#include "core/platform/error.h"
#include "support/awaittask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// Points XDG_CONFIG_HOME at a folder of the test's own for as long as it lives.
class ConfigHome
{
public:
    explicit ConfigHome(const QString &folder)
        : m_was(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    }
    // Runs even when an ASSERT leaves the test early, so later tests in this process don't inherit
    // the folder.
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", m_was); }

private:
    QByteArray m_was;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this helper only, which therefore has to return void; the
    // calling test goes on, marked as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AutostartEntry, OnAndOffAtTheUsersAutostartFolder)
{
    QTemporaryDir home;
    // Declared after home and so destroyed before it: the variable stops naming the folder before
    // the folder is deleted.
    const ConfigHome config(home.path());
    const QString entry = home.path() + u"/autostart/talvo.desktop"_s;
    EXPECT_EQ(AutostartEntry::path(), entry);
    EXPECT_FALSE(test::awaitTask(AutostartEntry::isOn())) << "no entry is off";

    test::awaitTask(AutostartEntry::set(true));
    EXPECT_TRUE(test::awaitTask(AutostartEntry::isOn()));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray words = written.readAll();
    EXPECT_TRUE(words.startsWith("[Desktop Entry]\n")) << words.constData();
    EXPECT_TRUE(words.contains(" --at-login\n"));
    EXPECT_TRUE(words.contains("Hidden=false\n"));

    test::awaitTask(AutostartEntry::set(false));
    EXPECT_FALSE(test::awaitTask(AutostartEntry::isOn()));
    EXPECT_TRUE(QFileInfo::exists(entry)) << "off keeps the entry, hidden, so a system one stays off too";
    QFile hidden(entry);
    ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
    EXPECT_TRUE(hidden.readAll().contains("Hidden=true\n"));
}

TEST(AutostartEntry, AFolderThatCannotBeMadeSaysSo)
{
    QTemporaryDir home;
    // A file where the configuration folder should be: no one, root included, can make the
    // autostart folder in it.
    writeFile(home.path() + u"/config"_s, "not a folder");
    const ConfigHome config(home.path() + u"/config"_s);
    // Switching off has to fail as well, because it writes an entry too, one with Hidden=true.
    for (const bool on : {true, false}) {
        try {
            test::awaitTask(AutostartEntry::set(on));
            ADD_FAILURE() << "writing into a file succeeded";
        } catch (const Error &error) {
            EXPECT_TRUE(error.sentence().startsWith(on ? u"Talvo couldn't set itself to open at login: "_s
                                                       : u"Talvo couldn't stop opening at login: "_s))
                << error.sentence().toStdString();
        }
    }
    // Reading is more lenient than writing: a path that leads through a plain file counts as off
    // and doesn't throw.
    EXPECT_FALSE(test::awaitTask(AutostartEntry::isOn()));
}

TEST(AutostartEntry, WhatReadsAsOn)
{
    QTemporaryDir folder;
    // An entry is on when it has a [Desktop Entry] group without Hidden=true in it. Blanks around
    // key and value don't matter, the case of the value does, and a Hidden in another group
    // doesn't count.
    const struct
    {
        const char *name;
        QByteArray words;
        bool on;
    } cases[] = {
        {"ours, on", AutostartEntry::contents(u"/usr/bin/talvo"_s, true), true},
        {"ours, off", AutostartEntry::contents(u"/usr/bin/talvo"_s, false), false},
        {"hidden with blanks", "[Desktop Entry]\nExec=talvo\n Hidden = true \n", false},
        {"Hidden in another group", "[Desktop Entry]\nExec=talvo\n[Desktop Action x]\nHidden=true\n", true},
        {"Hidden=True is not true", "[Desktop Entry]\nHidden=True\n", true},
        {"no entry group", "Exec=talvo\n", false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        // The case's name becomes the file's name, so it must be unique and free of slashes.
        const QString path = folder.path() + u"/"_s + QString::fromLatin1(c.name) + u".desktop"_s;
        writeFile(path, c.words);
        EXPECT_EQ(AutostartEntry::isOnAt(path), c.on) << c.name;
    }
    EXPECT_FALSE(AutostartEntry::isOnAt(folder.path() + u"/missing.desktop"_s));
}

TEST(AutostartEntry, TheProgramIsQuotedAsTheFormatAsks)
{
    const QByteArray words = AutostartEntry::contents(u"/opt/my apps/$talvo\\100%"_s, true);
    // Two rounds of escaping add up. Quoting turns $ into \$ and the single backslash into two;
    // the rule for string values then doubles each backslash, which gives \\$ and four
    // backslashes. The % is doubled because a lone one begins a field code.
    EXPECT_TRUE(words.contains(R"(Exec="/opt/my apps/\\$talvo\\\\100%%" --at-login)")) << words.constData();
}

} // namespace
} // namespace talvo
