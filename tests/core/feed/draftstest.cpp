// Composer drafts: kept as typed, removed when blank, dropped seven days after their last
// save, and read back from the settings file.

#include "core/feed/drafts.h"
#include "core/platform/settings.h"

#include "support/testhome.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace talvo {
namespace {

// Every call below is handed this moment or one derived from it, so expiry does not depend on the
// day the tests run.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
const QString home = Drafts::homeKey();
const QString task = Drafts::taskKey(QStringLiteral("j1"));

class DraftsTest : public testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("drafts.conf")); }

    // An entry written as the store holds it, saved `age` seconds before now.
    void store(const QVariantMap &entries) { m_settings.setValue(QLatin1StringView(Drafts::settingsKey), entries); }
    // A negative age gives a time after now. The time is kept as a double of seconds since the
    // epoch, not as a date or a string.
    static QVariantMap entry(const QString &text, double age)
    {
        return {{QStringLiteral("text"), text}, {QStringLiteral("at"), double(now.toSecsSinceEpoch()) - age}};
    }
    // Reads the raw map, bypassing expiry, so that a test can tell what is still stored from what
    // loadDrafts() lets through.
    QVariantMap stored() const { return m_settings.value(QLatin1StringView(Drafts::settingsKey)).toMap(); }

    // Must stay declared before m_settings, whose initializer calls path() and so needs the folder
    // to exist already.
    QTemporaryDir m_dir{test::TestHome::path() + QStringLiteral("/drafts-XXXXXX")};
    Settings m_settings{path()};
};

TEST_F(DraftsTest, KeepsTheTextAsTypedAndRemovesBlankOnes)
{
    saveDraft(QStringLiteral("  fix the upload \n"), home, m_settings, now);
    EXPECT_EQ(draftText(home, m_settings, now), QStringLiteral("  fix the upload \n"));
    EXPECT_EQ(stored().value(home).toMap().value(QStringLiteral("at")).toDouble(), double(now.toSecsSinceEpoch()));

    // A second draft under another key shows that a blank save removes its own entry and leaves
    // the rest.
    saveDraft(QStringLiteral("other"), task, m_settings, now);
    for (const char *blank : {"   ", "\n\n", ""}) {
        saveDraft(QString::fromLatin1(blank), home, m_settings, now);
        EXPECT_EQ(draftText(home, m_settings, now), QString()) << blank;
        EXPECT_FALSE(stored().contains(home));
    }
    EXPECT_EQ(draftText(task, m_settings, now), QStringLiteral("other"));
}

TEST_F(DraftsTest, ExpireSevenDaysAfterTheLastSave)
{
    const double week = Drafts::lifetimeSeconds;
    // The limit itself is already too old: an age of week - 1 second is live, an age of exactly
    // week is not. "textTime" holds the very second of now, but as a string, so it is dropped for
    // its type and not its age. "numberText" has a time far in the future and stays live, although
    // its text is no string.
    store({{QStringLiteral("fresh"), entry(QStringLiteral("a"), week - 1)},
           {QStringLiteral("week"), entry(QStringLiteral("b"), week)},
           {QStringLiteral("older"), entry(QStringLiteral("c"), week + 3600)},
           {QStringLiteral("future"), entry(QStringLiteral("d"), -3600)},
           {QStringLiteral("noTime"), QVariantMap{{QStringLiteral("text"), QStringLiteral("e")}}},
           {QStringLiteral("textTime"),
            QVariantMap{{QStringLiteral("text"), QStringLiteral("f")},
                        {QStringLiteral("at"), QStringLiteral("1773144000")}}},
           {QStringLiteral("numberText"), QVariantMap{{QStringLiteral("text"), 5}, {QStringLiteral("at"), 1.0e10}}}});

    const QVariantMap live = loadDrafts(m_settings, now);
    // QVariantMap keeps its keys sorted, so the expected names are in alphabetical order, not in
    // the order stored above.
    EXPECT_EQ(QStringList(live.keys()),
              (QStringList{QStringLiteral("fresh"), QStringLiteral("future"), QStringLiteral("numberText")}));
    EXPECT_EQ(draftText(QStringLiteral("week"), m_settings, now), QString());
    // The entry counts as live in the map above, yet a text that is not a string reads as no
    // draft.
    EXPECT_EQ(draftText(QStringLiteral("numberText"), m_settings, now), QString());
    EXPECT_EQ(stored().size(), 7) << "reading never writes";

    // The next save of any draft writes back only the live ones.
    saveDraft(QStringLiteral("new"), home, m_settings, now);
    // The list relies on the home key sorting between "future" and "numberText".
    EXPECT_EQ(QStringList(stored().keys()),
              (QStringList{QStringLiteral("fresh"), QStringLiteral("future"), home, QStringLiteral("numberText")}));
}

TEST_F(DraftsTest, AStoreThatIsNotAMapOfMapsReadsAsEmpty)
{
    // One entry that is not a map spoils the whole store, the good entry included, and the next
    // save then writes its own draft alone.
    store({{QStringLiteral("good"), entry(QStringLiteral("a"), 0)}, {QStringLiteral("bad"), QStringLiteral("text")}});
    EXPECT_EQ(draftText(QStringLiteral("good"), m_settings, now), QString());
    saveDraft(QStringLiteral("kept"), task, m_settings, now);
    EXPECT_EQ(QStringList(stored().keys()), QStringList{task});

    m_settings.setValue(QLatin1StringView(Drafts::settingsKey), QStringLiteral("garbage"));
    EXPECT_TRUE(loadDrafts(m_settings, now).isEmpty());
}

TEST_F(DraftsTest, SurviveARelaunchInAPrivateFile)
{
    saveDraft(QStringLiteral("half a thought"), Drafts::conversationKey(QStringLiteral("c1")), m_settings, now);
    saveDraft(QStringLiteral("fresh start"), Drafts::conversationKey(std::nullopt), m_settings, now);
    m_settings.sync();

    struct stat status = {};
    // The mask removes the file type bits from the mode, which leaves read and write for the owner
    // and nothing for others.
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600);

    const Settings relaunched(path());
    EXPECT_EQ(draftText(QStringLiteral("conversation:c1"), relaunched, now), QStringLiteral("half a thought"));
    // Six days later the draft is still there; at seven days to the second it is gone.
    EXPECT_EQ(draftText(QStringLiteral("conversation:new"), relaunched, now.addDays(6)), QStringLiteral("fresh start"));
    EXPECT_EQ(draftText(QStringLiteral("conversation:new"), relaunched, now.addDays(7)), QString());
}

TEST(TrimmedNonEmpty, TrimsWhiteSpaceAndLineBreaks)
{
    EXPECT_EQ(trimmedNonEmpty(QStringLiteral(" \t\n\u2028")), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(QStringLiteral("\n go \n")), QStringLiteral("go"));
}

} // namespace
} // namespace talvo
