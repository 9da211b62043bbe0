// The workspace's knowledge and settings panes: their words for admins and members, the names
// they are given, and the column they scroll.
#include "ui/pages/workspace/workspacepanes.h"
#include "ui/pages/workspace/spheresettingsview.h"

#include "core/sphere/spherefixture.h"
#include "support/awaittask.h"
#include "support/screens.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace talvo {
namespace {

// Builds the two panes with set names and roles, then reads back what a user would meet: label
// texts, buttons, fonts and the place of the column. Most checks run from tables of cases, each
// pairing an input with the exact words or widths expected. The last test drives the settings pane
// from faked server and runner answers: these are set first, the page's model reads them, and the
// pane's heading must follow. The helper here gathers the texts of labels not hidden within a
// pane, so a label that exists but is hidden doesn't count as shown.
QStringList shownTexts(const QWidget &pane)
{
    QStringList texts;
    for (const QLabel *label : pane.findChildren<QLabel *>())
        if (label->isVisibleTo(&pane))
            texts.append(label->text());
    return texts;
}

TEST(KnowledgePane, AdminsSeeTheDisabledButtonAndMembersOnlyWhoCanConnect)
{
    const QString noSources = u"No knowledge sources yet"_s;
    const QString coming = u"Coming: your Plexum, connected once for everyone here."_s;
    const struct
    {
        bool admin;
        QString offer;
        const char *screen;
    } cases[] = {
        {true, u"Connect Plexum, or any graph or vector database with an MCP server."_s, "knowledge-pane-admin"},
        {false, u"An admin can connect one."_s, "knowledge-pane-member"},
    };
    for (const auto &c : cases) {
        KnowledgePane pane(u"Acme"_s, c.admin);
        pane.resize(720, 520);
        pane.show();
        const QStringList texts = shownTexts(pane);
        EXPECT_TRUE(texts.contains(noSources)) << c.screen;
        EXPECT_TRUE(texts.contains(c.offer)) << c.screen;
        // Checks both ways at once: the line must be there for an admin and absent for a member.
        EXPECT_EQ(texts.contains(coming), c.admin) << c.screen;
        const QList<QPushButton *> buttons = pane.findChildren<QPushButton *>();
        if (c.admin) {
            // Stops the test here on any other count, since at(0) below would read past an empty
            // list.
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons.at(0)->text(), u"Add knowledge source"_s);
            EXPECT_FALSE(buttons.at(0)->isEnabled());
            // The spy must be in place before the click. A disabled button emits no clicked
            // signal, so the count stays at 0.
            QSignalSpy clicks(buttons.at(0), &QAbstractButton::clicked);
            QTest::mouseClick(buttons.at(0), Qt::LeftButton);
            EXPECT_EQ(clicks.count(), 0) << "clicking it does nothing";
        } else {
            // findChildren also returns hidden buttons, so for a member the button must not exist
            // at all; hiding it would fail.
            EXPECT_TRUE(buttons.isEmpty()) << "a member gets no button";
        }
        test::saveScreen(&pane, QString::fromLatin1(c.screen));
    }
}

TEST(SpherePanes, NamesGoInUnchangedAndAnEmptyNameLeavesTheFixedPieces)
{
    const struct
    {
        QString name;
        QString sentence;
        QString settings;
    } cases[] = {
        {u"acme & co <b>"_s, u"Knowledge systems every Talvo in acme & co <b>\u2019s Talvosphere has access to."_s,
         u"acme & co <b> settings"_s},
        {QString(), u"Knowledge systems every Talvo in \u2019s Talvosphere has access to."_s, u" settings"_s},
    };
    for (const auto &c : cases) {
        KnowledgePane knowledge(c.name, false);
        EXPECT_EQ(knowledge.sentence()->text(), c.sentence);
        // text() returns the same string whether or not a label renders markup, so only the format
        // proves that "<b>" is drawn as typed.
        EXPECT_EQ(knowledge.sentence()->textFormat(), Qt::PlainText);
        EXPECT_EQ(knowledge.heading().text(), u"Knowledge"_s);
        // The pane must also stand without a page, its heading then coming from the name alone.
        SphereSettingsPane settings(c.name, nullptr);
        EXPECT_EQ(settings.heading().text(), c.settings);
        EXPECT_EQ(settings.heading().textFormat(), Qt::PlainText);
    }
}

TEST(SpherePanes, AColumnOfAtMost540CentredUnderA28PixelHeading)
{
    KnowledgePane pane(u"Acme"_s, true);
    EXPECT_EQ(pane.heading().font().pixelSize(), 28);
    EXPECT_EQ(pane.heading().font().weight(), QFont::DemiBold);
    // A wide pane caps the column at 540; a narrow one leaves 20 pixels on each side, so 400 gives
    // 360.
    const struct
    {
        int width;
        int column;
    } widths[] = {{1000, 540}, {400, 400 - 40}};
    for (const auto &w : widths) {
        pane.resize(w.width, 600);
        pane.show();
        // Lets pending layout work run after the resize, so that the geometry read below is
        // current.
        QApplication::processEvents();
        const QWidget *column = pane.heading().parentWidget();
        const int viewport = pane.viewport()->width();
        EXPECT_EQ(column->width(), w.column) << w.width;
        const int left = column->mapTo(pane.viewport(), QPoint()).x();
        // With a viewport of 1000 the column starts at (1000 - 540) / 2 = 230, with one of 400 at
        // 20. The tolerance of 1 allows for rounding when the space left over is odd.
        EXPECT_NEAR(left, (viewport - column->width()) / 2, 1) << w.width;
        EXPECT_GE(left, 20) << w.width;
        EXPECT_EQ(column->mapTo(pane.viewport(), QPoint()).y(), 16) << w.width;
    }
}

TEST(SpherePanes, TheSettingsPaneHoldsTheWorkspaceSettingsPage)
{
    SphereSettingsModel::Parts parts;
    // No runner is on offer, so the page has nothing to read from and its refresh must still come
    // to an end.
    parts.runner = [] { return std::optional<Runner>(); };
    parts.openURL = [](const QUrl &) { return true; };
    auto *page = new SphereSettingsView(std::move(parts));
    SphereSettingsPane pane(u"Acme"_s, page);
    EXPECT_EQ(pane.page(), page);
    // The page was made without a parent; being below the pane's widget, it is deleted along with
    // the pane.
    EXPECT_TRUE(pane.widget()->isAncestorOf(page));
    pane.resize(720, 760);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return !page->model().refreshing(); }));
    // Both points are mapped to the same widget, which makes their heights comparable: the page
    // begins below the heading.
    EXPECT_GT(page->mapTo(pane.widget(), QPoint()).y(), pane.heading().mapTo(pane.widget(), QPoint()).y());
    test::saveScreen(&pane, u"sphere-settings-pane"_s);
}

// The settings pane's heading names the workspace its page shows: the name the panel opened it
// with until the page has read, then the name read, renamed or another workspace's, and none
// once this Talvo is in no workspace.
class SphereSettingsPaneTest : public test::SphereFixture
{
protected:
    // Sets the three answers read for one workspace: its name with the owner as sole admin, no
    // members and no invitations. A second call for the same workspace, as in the renamed case,
    // must take the place of the first.
    void answerName(const QByteArray &sphere, const QString &name)
    {
        const QJsonObject answer{{u"name"_s, name}, {u"admins"_s, QJsonArray{owner}}};
        server.on("GET", "/v0.1/spheres/" + sphere, test::SphereAnswer{200, QJsonDocument(answer).toJson()},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/" + sphere + "/members", test::SphereAnswer{200, R"({"members":[]})"},
                  "directory:read");
        server.on("GET", "/v0.1/spheres/" + sphere + "/invitations", test::SphereAnswer{200, R"({"invitations":[]})"},
                  "admin");
    }
};

TEST_F(SphereSettingsPaneTest, TheHeadingFollowsTheWorkspaceThePageShows)
{
    answerMembership(membership());
    answerName("acme", u"Walk Lab"_s);
    runner.on("GET", "/v1/talvid/sphere/pins", test::FakeAnswer::json(200, "[]"));
    SphereSettingsModel::Parts parts;
    parts.runner = source();
    parts.openURL = [](const QUrl &) { return true; };
    auto *page = new SphereSettingsView(std::move(parts));
    SphereSettingsPane pane(u"Walk Lab"_s, page);
    EXPECT_EQ(pane.heading().text(), u"Walk Lab settings"_s) << "before the page has read";
    pane.resize(720, 760);
    pane.show();
    // Not refreshing alone would also hold before a read began; joined shows that the membership
    // has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return page->model().joined() && !page->model().refreshing(); }));
    EXPECT_EQ(pane.heading().text(), u"Walk Lab settings"_s);

    // The cases run in order on one pane, so each starts from the heading the last one left. The
    // third thus also shows that a name returns after there was none.
    const struct
    {
        const char *name;
        QByteArray membership;
        QByteArray sphere;
        QString read;
        QString heading;
    } cases[] = {
        {"renamed", membership(), "acme", u"Walk Lab Two"_s, u"Walk Lab Two settings"_s},
        {"in no workspace",
         membership({{u"state"_s, u"none"_s}, {u"sphere"_s, QJsonValue()}}),
         "acme",
         {},
         u"Talvosphere settings"_s},
        {"another workspace", membership({{u"sphere"_s, u"beta"_s}}), "beta", u"Beta"_s, u"Beta settings"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both answers must be in place before the refresh, which would otherwise read those of
        // the case before.
        answerMembership(c.membership);
        answerName(c.sphere, c.read);
        // Waits for the whole refresh, so the heading is checked at once, with no polling.
        test::awaitTask(page->model().sphere().refresh());
        EXPECT_EQ(pane.heading().text(), c.heading);
        // Screen readers are given the accessible name, which must change together with the
        // visible heading.
        EXPECT_EQ(pane.accessibleName(), c.heading);
    }
}

} // namespace
} // namespace talvo
