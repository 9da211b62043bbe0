/*
 * Covers what the tray shows and does: the spoken counts, the drawn face with its badge, the
 * menu's lines and actions, and the link for reporting a problem. Each tray is built on callbacks
 * that only write their name into a list, so triggering a menu line quits or opens nothing. Icons
 * are checked by the alpha of chosen pixels and menus by their visible text, and some tests also
 * save a picture of what they built.
 */
#include "support/screens.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/shell/menubarlabel.h"
#include "ui/shell/talvotray.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(MenuBarLabel, SpeaksTheCountsInWords)
{
    // A count of zero is left out, and with both at zero only the name remains. The verb follows
    // the number: 1 "needs you", 3 "need you".
    const struct
    {
        int working;
        int needsYou;
        const char *spoken;
    } cases[] = {
        {0, 0, "Talvo"},
        {2, 0, "Talvo: 2 working"},
        {2, 1, "Talvo: 2 working, 1 needs you"},
        {0, 3, "Talvo: 3 need you"},
        {1, 1, "Talvo: 1 working, 1 needs you"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MenuBarLabel::accessibilityText(c.working, c.needsYou), QString::fromLatin1(c.spoken));
}

TEST(MenuBarLabel, TheFaceHasClearEyesAndABadgeOnlyWithACount)
{
    for (const int pixels : {16, 22, 32}) {
        SCOPED_TRACE(pixels);
        const QImage plain = MenuBarLabel::icon(pixels, 0);
        // The sample points below are in the icon's design units, so this scale carries the same
        // spot of the face to each pixel size.
        const qreal scale = pixels / MenuBarLabel::designSize;
        // The middle of the face is painted; the middle of an eye is cut out.
        EXPECT_GT(qAlpha(plain.pixel(qRound(9 * scale), qRound(13 * scale))), 200);
        // The alpha must be exactly 0, so the eye has to be a hole that shows the panel through
        // it, not a patch of another colour.
        EXPECT_EQ(qAlpha(plain.pixel(qRound(5.9 * scale), qRound(8.1 * scale))), 0);
        // The corner stays clear until there is something to count.
        EXPECT_EQ(qAlpha(plain.pixel(pixels - 2, pixels - 2)), 0);
        const QImage counted = MenuBarLabel::icon(pixels, 2);
        // The badge is sampled 28% in from the bottom right corner: at 16 pixels that is 16 - 4 =
        // 12, at 32 it is 32 - 9 = 23.
        const int badgeMiddle = pixels - qRound(pixels * 0.28);
        EXPECT_GT(qAlpha(counted.pixel(badgeMiddle, badgeMiddle)), 200);
    }
}

// The icons as a light panel would hold them, at each size and count.
class IconSheet : public QWidget
{
public:
    // Four sizes across and three counts down, in cells of 48 with a margin of 8 on every side,
    // make 208 by 160.
    IconSheet() { setFixedSize(4 * 48 + 16, 3 * 48 + 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(36, 36, 38));
        int y = 8;
        for (const int count : {0, 2, 12}) {
            int x = 8;
            for (const int pixels : {16, 22, 24, 32}) {
                const QImage image = MenuBarLabel::icon(pixels, count);
                // Each icon is centred in its cell; one of 16 pixels starts (48 - 16) / 2 = 16 in
                // from the cell's edge.
                painter.drawImage(QPoint(x + (48 - pixels) / 2, y + (48 - pixels) / 2), image);
                x += 48;
            }
            y += 48;
        }
    }
};

// The callbacks are matched to the tray's actions by position, so a change in the order of those
// members must be made here too. They hold a reference to `called`, which is why each test
// declares the list before its tray.
TalvoTray::Actions recording(QStringList &called)
{
    const auto note = [&called](const char *name) {
        return [&called, name] { called.append(QString::fromLatin1(name)); };
    };
    return {note("open"),    note("screen"), note("stop"),   note("settings"), note("first"),
            note("restart"), note("check"),  note("report"), note("quit")};
}

// Hidden actions are skipped, so a line that exists but isn't shown is missing here as it is for
// the user, and positions in this list can differ from those in actions().
QStringList titles(const QMenu &menu)
{
    QStringList lines;
    for (const QAction *action : menu.actions())
        if (action->isVisible())
            lines.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return lines;
}

TEST(TalvoTray, TheMenuKeepsItsOrderAndShowsTheUpdateLineOnlyWithAnOffer)
{
    QStringList called;
    TalvoTray tray(recording(called));
    tray.setStatus(QStringLiteral("1 agent is working. Nothing needs you."));
    tray.setVersion(QStringLiteral("0.1.0 (12)"));
    const QStringList withoutOffer = {
        QStringLiteral("1 agent is working. Nothing needs you."),
        QStringLiteral("---"),
        QStringLiteral("Open Talvo"),
        QStringLiteral("Show Talvo Your Screen\u2026"),
        QStringLiteral("Stop All Agents"),
        QStringLiteral("Settings\u2026"),
        QStringLiteral("Show First Launch\u2026"),
        QStringLiteral("---"),
        QStringLiteral("Talvo 0.1.0 (12)"),
        QStringLiteral("Check for Updates\u2026"),
        QStringLiteral("Report a Problem\u2026"),
        QStringLiteral("---"),
        QStringLiteral("Quit Talvo"),
    };
    EXPECT_EQ(titles(*tray.menu()), withoutOffer);

    tray.setUpdateOffer(QStringLiteral("Update 0.2.0 available"), false);
    QStringList withOffer = withoutOffer;
    // Position 9 is just after the version line, at 8, and pushes "Check for Updates" down to 10.
    withOffer.insert(9, QStringLiteral("Update 0.2.0 available"));
    EXPECT_EQ(titles(*tray.menu()), withOffer);
    test::saveScreen(tray.menu(), QStringLiteral("tray-menu"));

    // A second offer must reuse the same line with new text; the true makes it a notice that can't
    // be clicked.
    tray.setUpdateOffer(QStringLiteral("Restarting after this check\u2026"), true);
    const QAction *update = tray.menu()->actions().at(9);
    EXPECT_EQ(update->text(), QStringLiteral("Restarting after this check\u2026"));
    EXPECT_FALSE(update->isEnabled());
    // Taking the offer back must restore the first menu exactly, with no empty line or extra
    // separator left behind.
    tray.setUpdateOffer(std::nullopt, false);
    EXPECT_EQ(titles(*tray.menu()), withoutOffer);

    // The status and version lines do nothing; every other line does its own thing.
    EXPECT_FALSE(tray.menu()->actions().at(0)->isEnabled());
    // Lines are triggered from the top down, so `called` also proves the order. "restart" is not
    // expected, since the offer was withdrawn above.
    for (QAction *action : tray.menu()->actions())
        if (action->isEnabled() && !action->isSeparator())
            action->trigger();
    EXPECT_EQ(called,
              (QStringList{QStringLiteral("open"), QStringLiteral("screen"), QStringLiteral("stop"),
                           QStringLiteral("settings"), QStringLiteral("first"), QStringLiteral("check"),
                           QStringLiteral("report"), QStringLiteral("quit")}));

    // The shortcuts go with the window as well: Ctrl for Command, Alt for Option, Meta for Control.
    QStringList shortcuts;
    // The portable form reads the same in every language. The action without a shortcut gives an
    // empty string, which keeps its place in the comparison.
    for (const QAction *action : tray.windowActions())
        shortcuts.append(action->shortcut().toString(QKeySequence::PortableText));
    EXPECT_EQ(shortcuts,
              (QStringList{QStringLiteral("Ctrl+O"), QStringLiteral("Meta+Ctrl+Alt+."), QStringLiteral("Ctrl+,"),
                           QString(), QStringLiteral("Ctrl+Q")}));
}

// The menu keeps its width as the status changes, so that its lines stay in place: a status
// longer than the other lines goes on over more lines, whole, with the runner away too.
TEST(TalvoTray, TheMenuKeepsItsWidthAndShowsALongStatusWhole)
{
    QStringList called;
    TalvoTray tray(recording(called));
    tray.setVersion(QStringLiteral("0.1.0 (12)"));
    const QString longest =
        QStringLiteral("Talvo can't reach the runner. 4 agents are working, 2 waiting. 3 jobs are ready to publish, "
                       "1 job failed, 2 jobs need you.");
    const QString busy = QStringLiteral("12 agents are working, 3 waiting. 2 jobs are ready to publish, 1 job failed, "
                                        "1 job is ready to review, 1 job needs you.");
    // The width is taken before any status is set, so every later status is held to a width it had
    // no part in.
    const int width = tray.menu()->sizeHint().width();
    // The longest status comes twice, once after a short one and once at the end, so the menu is
    // seen to grow, shrink and grow again.
    for (const QString &status : {QStringLiteral("All quiet."), longest, busy,
                                  QStringLiteral("1 agent is working. Nothing needs you."), longest}) {
        SCOPED_TRACE(status.toStdString());
        tray.setStatus(status);
        EXPECT_EQ(tray.status(), status);
        EXPECT_EQ(tray.menu()->sizeHint().width(), width);
        const QStringList lines = tray.statusLines();
        // Joining the lines with single spaces must give the status back, so breaks may fall only
        // at spaces and no word may be lost. The ellipsis check below rules out a line cut short.
        EXPECT_EQ(lines.join(u' '), status);
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(QChar(u'\u2026'))) << line.toStdString();
    }
    // The loop ended on the longest status, so this is the one that must have wrapped.
    EXPECT_GE(tray.statusLines().size(), 2);
    test::saveScreen(tray.menu(), QStringLiteral("tray-menu-long-status"));
    // Going back to a short status must drop the extra lines and still leave the width alone.
    tray.setStatus(QStringLiteral("All quiet."));
    EXPECT_EQ(tray.statusLines(), QStringList{QStringLiteral("All quiet.")});
    EXPECT_EQ(tray.menu()->sizeHint().width(), width);
}

// A normal session's summary, with the jobs that need the user, shows whole on one line.
TEST(TalvoTray, TheMenuHoldsANormalSessionsSummaryWhole)
{
    QStringList called;
    TalvoTray tray(recording(called));
    tray.setVersion(QStringLiteral("0.1.0 (12)"));
    for (const QString &status : {QStringLiteral("4 agents are working, 1 waiting. 1 job is ready to publish."),
                                  QStringLiteral("4 agents are working, 1 waiting. 2 jobs are ready to publish, 1 job "
                                                 "needs you."),
                                  QStringLiteral("Connecting to the runner\u2026 1 agent is working. Nothing needs "
                                                 "you.")}) {
        SCOPED_TRACE(status.toStdString());
        tray.setStatus(status);
        // The whole list is compared because the last status has an ellipsis of its own, so
        // looking for one would not tell a shortened line from a full one.
        EXPECT_EQ(tray.statusLines(), QStringList{status});
    }
    test::saveScreen(tray.menu(), QStringLiteral("tray-menu-session"));
}

TEST(TalvoTray, TheCountAndTheToolTipFollowTheWork)
{
    QStringList called;
    TalvoTray tray(recording(called));
    EXPECT_EQ(tray.count(), 0);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Talvo"));
    // The badge number is the sum of both counts, 1 + 1 = 2, while the tooltip keeps them apart.
    tray.setCounts(1, 1);
    EXPECT_EQ(tray.count(), 2);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Talvo: 1 working, 1 needs you"));

    IconSheet sheet;
    test::saveScreen(&sheet, QStringLiteral("tray-icons"));
}

TEST(TalvoTray, TheProblemReportCarriesTheVersionAndSystemLines)
{
    // The system name has an "&" in it on purpose, as that character separates items in a query.
    // Left unescaped it would end the body after "Debian 12".
    const QUrl report = TalvoTray::problemReport(QStringLiteral("unknown version"), QStringLiteral("Debian 12 & co"));
    EXPECT_EQ(report.adjusted(QUrl::RemoveQuery), TalvoTray::issueTracker);
    const QUrlQuery query(report);
    // Full decoding turns the percent escapes back into characters, so the values are compared as
    // a reader of the report would see them.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("Problem with Talvo"));
    EXPECT_EQ(
        query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QStringLiteral("What happened, and what you expected:\n\n\n---\nTalvo unknown version\nLinux Debian 12 & co"));
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("co")).size(), 0); // "&" stays inside the body
}

} // namespace
} // namespace talvo
