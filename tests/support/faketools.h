#pragma once

// Puts the fake build tools (support/fakebin: xcodebuild, xcrun, swift and gh) first on
// PATH for the life of the object, and lets a test script what each call does:
//
//     FakeTools tools;
//     tools.play("xcodebuild", "echo 'Test Case ...' ; exit 65");   // every call
//     tools.play("xcodebuild", "sleep 30", 2);                      // the second call only
//     ... run the code ...
//     EXPECT_EQ(tools.calls("xcrun"), ...);
//
// A snippet is sourced by sh with $bundle set to the result bundle path the call was given.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace talvo::test {

class FakeTools
{
public:
    FakeTools();
    ~FakeTools();
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    // The snippet for call `call` (from 1) of `tool`, or for all its calls (0).
    void play(const QString &tool, const QString &snippet, int call = 0);
    // A file of the fakes' folder ("simctl-runtimes.json", ...).
    void write(const QString &name, const QByteArray &bytes);

    // Every call of `tool` (all tools when empty), its arguments joined by blanks.
    QStringList calls(const QString &tool = {}) const;

    // The fakes' state folder; "origins/<owner>/<name>.git" there is what gh clones.
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
};

} // namespace talvo::test
