// The rules of the workspace sheets, and the address check of the create sheet.
#include "core/sphere/sheetrules.h"
#include "core/sphere/sheetmodels.h"
#include "core/sphere/spherelogo.h"

#include "support/awaittask.h"
#include "support/fakesphereserver.h"
#include "support/sharedenvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace talvo {
namespace {

using test::awaitTask;
using test::SphereAnswer;

TEST(SheetRulesTest, SlugKeepsAsciiRunsJoinedByHyphens)
{
    const struct
    {
        QString name;
        QString slug;
    } cases[] = {
        {u"  \u00dcn\u00efcode Caf\u00e9!!"_s, u"unicode-cafe"_s},
        {u"Acme, Inc."_s, u"acme-inc"_s},
        {u"\u6771\u4eac"_s, u""_s},
        {u"Stra\u00dfe 5"_s, u"stra-e-5"_s},
        // The cut at 30 may fall right after a hyphen.
        {u"abcdefghijklmnopqrstuvwxyz123 z"_s, u"abcdefghijklmnopqrstuvwxyz123-"_s},
        {u"abcdefghijklmnopqrstuvwxyz1234567"_s, u"abcdefghijklmnopqrstuvwxyz1234"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sphereSlug(c.name), c.slug) << qPrintable(c.name);
}

TEST(SheetRulesTest, EmailAndTeamDomain)
{
    const struct
    {
        QString text;
        bool email;
        std::optional<QString> domain;
    } cases[] = {
        {u"ann@Acme.Example"_s, true, u"acme.example"_s},
        {u"ann@GMAIL.COM"_s, true, std::nullopt},
        {u"ann@proton.me"_s, true, std::nullopt},
        {u"1+ann@users.noreply.github.com"_s, true, std::nullopt},
        {u"ann@eu.users.noreply.github.com"_s, true, std::nullopt},
        {u"ann@localhost"_s, false, u"localhost"_s},
        {u"ann"_s, false, std::nullopt},
        {u"a n@x.org"_s, false, u"x.org"_s},
        {u"a@b@x.org"_s, false, u"x.org"_s},
        {u"a@x.org;"_s, false, u"x.org;"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isEmail(c.text), c.email) << qPrintable(c.text);
        EXPECT_EQ(teamDomain(c.text), c.domain) << qPrintable(c.text);
    }
    EXPECT_EQ(teamDomain(std::nullopt), std::nullopt);
}

TEST(SheetRulesTest, CommitSplitsAtWholeCharacterSeparatorsAndDropsCaseDuplicates)
{
    const struct
    {
        QStringList tags;
        QString draft;
        QStringList after;
    } cases[] = {
        {{}, u"a@x.org, b@x.org;c@x.org"_s, {u"a@x.org"_s, u"b@x.org"_s, u"c@x.org"_s}},
        {{}, u"a@x.org\tb@x.org\nc@x.org"_s, {u"a@x.org"_s, u"b@x.org"_s, u"c@x.org"_s}},
        // "\r\n" is one character holding a line feed, and separates as a line feed does; a lone
        // "\r" doesn't. A separator with a combining mark on it still separates, mark and all.
        {{}, u"a@x.org\r\nb@x.org\r\n"_s, {u"a@x.org"_s, u"b@x.org"_s}},
        {{}, u"a@x.org\rb@x.org"_s, {u"a@x.org\rb@x.org"_s}},
        {{}, u"a@x.org,\u0301b@x.org \u20DD;\u0308c@x.org"_s, {u"a@x.org"_s, u"b@x.org"_s, u"c@x.org"_s}},
        {{u"Ann@X.org"_s}, u"ann@x.org,"_s, {u"Ann@X.org"_s}},
        {{}, u"Bo@x.org bo@x.org BO@X.ORG"_s, {u"Bo@x.org"_s}},
        {{}, u"bob,"_s, {u"bob"_s}},
    };
    for (const auto &c : cases) {
        const QStringList after = commitDraft(c.tags, c.draft);
        EXPECT_EQ(after, c.after) << qPrintable(c.draft);
        for (const QString &tag : after)
            EXPECT_FALSE(tag.contains(QRegularExpression(u"[ ,;\n\t]"_s))) << qPrintable(tag);
    }
    EXPECT_TRUE(holdsTagSeparator(u"a@x.org\r\n"_s));
    EXPECT_FALSE(holdsTagSeparator(u"a@x.org\r"_s));
    EXPECT_TRUE(holdsTagSeparator(u"a@x.org\n"_s));
    EXPECT_EQ(removeTag({u"a"_s, u"A"_s, u"b"_s, u"a"_s}, u"a"_s), (QStringList{u"A"_s, u"b"_s}));
}

TEST(SheetRulesTest, AddressesLeaveOutADraftEqualToATag)
{
    EXPECT_EQ(sheetAddresses({u"a@x.org"_s}, u" \tb@x.org "_s), (QStringList{u"a@x.org"_s, u"b@x.org"_s}));
    EXPECT_EQ(sheetAddresses({u"a@x.org"_s}, u"A@X.ORG"_s), QStringList{u"a@x.org"_s});
    EXPECT_EQ(sheetAddresses({}, u" \t "_s), QStringList{});
}

TEST(SheetRulesTest, FlowLinesWrapAndShareACentre)
{
    // Exact fit: 50 + 6 + 44 = 100.
    QList<FlowLine> lines = flowLines({{50, 24}, {44, 24}}, 100, 6);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).width, 100);
    // One pixel over moves the item to a line of its own.
    lines = flowLines({{50, 24}, {45, 30}}, 100, 6);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1).y, 30);
    EXPECT_EQ(lines.at(1).items, (QList<QPair<int, int>>{{1, 0}}));
    EXPECT_EQ(flowHeight(lines), 60);
    // An over-wide item sits alone and sticks out.
    lines = flowLines({{10, 24}, {300, 24}, {10, 24}}, 100, 6);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1).width, 300);
    // Mixed heights share a line whose height is the tallest.
    lines = flowLines({{20, 24}, {160, 30}}, 200, 6);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).height, 30);
    EXPECT_EQ(lines.at(0).items.at(1).second, 26);
    EXPECT_EQ(flowHeight(flowLines({}, 100, 6)), 0);
}

TEST(SheetRulesTest, GraphemesAndShortLink)
{
    const QString flag = u"\U0001F1EB\U0001F1EE"_s; // one user-perceived character
    EXPECT_EQ(firstGraphemes(flag + flag + u"ab"_s, 2), flag + flag);
    EXPECT_EQ(graphemeCount(flag + u"e\u0301"_s), 2);

    // A head of n characters is n characters as a text of its own, whatever it holds: controls,
    // marks after a control or a flag, joiners and lone surrogates.
    const QString texts[] = {
        flag.left(2) + u"\u0E33\u007F"_s,
        flag.left(2) + u"\u0903a"_s,
        u"\uFE0F\u200D\u0085\u0E33"_s,
        u"\u0301\u200Ca\u0915"_s + flag.left(2),
        u"a\r\n\u0301\r\r\n"_s,
        u"\U0001F469\u200D\U0001F4BB\u0301x"_s,
        QChar(0xD800) + u"\u0301"_s + QChar(0xDC00) + u"e\u0301"_s + QChar(0) + u"\u200D"_s,
        u"\u0600a\u1100\u1161\u11A8\uAC00\u11A8b"_s,
        flag + flag.left(2) + u"\u0E33"_s,
        u"\U000E0020\u0301\u00AD\u0903"_s,
    };
    for (const QString &text : texts) {
        const int total = graphemeCount(text);
        for (int n = 0; n <= total + 1; ++n) {
            const QString head = firstGraphemes(text, n);
            EXPECT_TRUE(text.startsWith(head));
            EXPECT_EQ(graphemeCount(head), std::min(n, total)) << n << " of " << text.toUtf8().toHex().constData();
            EXPECT_FALSE(head.size() < text.size() && text.at(head.size()).isLowSurrogate()
                         && head.back().isHighSurrogate());
        }
    }
    EXPECT_EQ(graphemeCount(u"\U0001F469\u200D\U0001F4BB"_s), 1);
    EXPECT_EQ(graphemeCount(u"a\r\n\u0301"_s), 3);
    EXPECT_EQ(graphemeCount(u"\u1100\u1161\u11A8"_s), 1);
    EXPECT_EQ(shortLink(u"https://s.example/join#id=1&secret=zz"_s), u"https://s.example/join#\u2026"_s);
}

// A "git" first on PATH that runs `body`, for the life of the object.
class FakeGit
{
public:
    FakeGit()
        : m_path(qgetenv("PATH"))
    {
    }
    ~FakeGit()
    {
        qputenv("PATH", m_path);
        test::seedSharedEnvironment();
    }
    void play(const QByteArray &body)
    {
        QFile script(m_folder.filePath(u"git"_s));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_folder.path().toUtf8() + ':' + m_path);
        test::seedSharedEnvironment();
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
};

TEST(SheetRulesTest, OwnEmailAsksGitWithoutAPrompt)
{
    FakeGit git;
    git.play(R"(echo "  $GIT_TERMINAL_PROMPT:$*  ")");
    EXPECT_EQ(awaitTask(gitGlobalEmail()), u"0:config --global user.email"_s);
    git.play("exit 1");
    EXPECT_EQ(awaitTask(gitGlobalEmail()), std::nullopt);
}

TEST(SphereLogoTest, AFailedWriteReportsFalseAndRemovingBumpsTheTiles)
{
    QImage logo(4, 4, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    QSignalSpy changed(&SphereTile::changes(), &SphereTile::changed);
    EXPECT_FALSE(SphereTile::saveLogo(QImage()));
    EXPECT_EQ(changed.size(), 0);
    ASSERT_TRUE(SphereTile::saveLogo(logo));
    EXPECT_TRUE(QFile::exists(SphereTile::logoFile()));
    // A folder in the way of the file: the write fails.
    QFile::remove(SphereTile::logoFile());
    ASSERT_TRUE(QDir().mkpath(SphereTile::logoFile()));
    EXPECT_FALSE(SphereTile::saveLogo(logo));
    QDir(SphereTile::logoFile()).removeRecursively();
    SphereTile::removeLogo();
    EXPECT_FALSE(QFile::exists(SphereTile::logoFile()));
    EXPECT_EQ(changed.size(), 3);
}

class AvailabilityTest : public testing::Test
{
protected:
    test::FakeSphereServer server;
    std::shared_ptr<CreateSphereModel> model =
        CreateSphereModel::make([] { return std::optional<Runner>(); }, {}, [this] { return server.base(); });

    // Past the moment a check for what was just typed would be sent: a timer of the check's
    // pause and a little more, started after the model's, fires after it.
    void passCheckDelay()
    {
        ASSERT_TRUE(test::passTimer(CreateSphereModel::checkDelay + CreateSphereModel::checkDelay / 3));
    }
};

TEST_F(AvailabilityTest, AsksOncePerSettledSlugAndRemembersVerdicts)
{
    server.on("GET", "/v0.1/spheres/acme", SphereAnswer{401, {}});
    server.on("GET", "/v0.1/spheres/acme2", SphereAnswer{404, {}});
    model->setName(u"ac"_s);
    EXPECT_EQ(model->slugProblem(), u"At least 3 characters"_s);
    passCheckDelay();
    model->setName(u"acm"_s);
    model->setName(u"acme"_s);
    // The verdict for "acme" comes after anything asked for "ac" or "acm".
    ASSERT_TRUE(test::waitUntil([&] { return model->slugProblem() == u"acme is taken"_s; }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).target, "/v0.1/spheres/acme");
    EXPECT_FALSE(model->canCreate());
    model->setTypedSlug(u"Acme2"_s);
    EXPECT_EQ(model->slug(), u"acme2"_s);
    ASSERT_TRUE(test::waitUntil([&] { return model->slugFree(); }));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(model->canCreate());
    model->setName(u"Something else"_s); // the typed slug holds
    model->setTypedSlug(u"acme"_s);
    EXPECT_EQ(model->slugProblem(), u"acme is taken"_s); // at once, before any answer
}

TEST_F(AvailabilityTest, DropsTheAnswerForAnEarlierSlug)
{
    // The slug moves on as the check for "slow" arrives, before its answer is written; the
    // check for "other" is asked and answered after it, with a verdict that leaves "slow"'s alone.
    server.on("GET", "/v0.1/spheres/slow", [&](const test::SphereRequest &) {
        model->setTypedSlug(u"other"_s);
        return SphereAnswer{404, {}};
    });
    server.on("GET", "/v0.1/spheres/other", SphereAnswer{401, {}});
    model->setTypedSlug(u"slow"_s);
    ASSERT_TRUE(test::waitUntil([&] { return model->slugProblem() == u"other is taken"_s; }));
    ASSERT_EQ(server.requests().size(), 2);
    model->setTypedSlug(u"slow"_s);
    EXPECT_FALSE(model->slugFree());
}

TEST_F(AvailabilityTest, CanCreateTable)
{
    model->setName(u"Acme"_s);
    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty.append(u"p%1@x.org"_s.arg(i));
    const struct
    {
        QStringList tags;
        QString draft;
        bool can;
    } cases[] = {
        {{}, {}, true},
        {{u"a@x.org"_s}, u"b@x.org"_s, true},
        {{u"a@x.org"_s}, u"b@x"_s, false},
        {{u"bob"_s}, {}, false},
        {fifty, u"P0@X.ORG"_s, true},
        {fifty, {}, true},
        {fifty, u"q@x.org"_s, false},
    };
    for (const auto &c : cases) {
        model->setEmails(c.tags);
        model->setDraft(c.draft);
        EXPECT_EQ(model->canCreate(), c.can) << qPrintable(c.draft) << c.tags.size();
        EXPECT_EQ(model->tooManyAddresses(), model->allEmails().size() > 50);
    }
    model->setEmails({});
    model->setDraft({});
    model->setName(u" A "_s);
    EXPECT_FALSE(model->canCreate());
    model->setName(QString(41, u'x'));
    EXPECT_EQ(model->name().size(), 40);
}

} // namespace
} // namespace talvo
