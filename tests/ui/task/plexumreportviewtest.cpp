/*
 * Checks how a job's Plexum report turns into lines of text, and when the task page shows them.
 * The first two tests build a PlexumReportView straight from a report and compare its visible
 * labels, in order, with the expected sentences. The last one goes through the store instead: an
 * edit to the permissions area reaches PlexumSection through the feed view, and the section
 * decides whether it is visible. fullReport supplies the report with every kind of line these
 * tests expect.
 */
#include "ui/pages/task/plexumreportview.h"
#include "ui/design/palette.h"

#include "support/feedviewfixture.h"
#include "support/screens.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using Gaps = PlexumJobReport::Gaps;

// Asks isHidden and not isVisible: a child of a window that isn't on screen is never visible, and
// these tests read the labels before the view is shown. The order is that of labels(), which the
// tests rely on.
QList<QString> visibleTexts(const PlexumReportView &view)
{
    QList<QString> texts;
    for (const QLabel *label : view.labels())
        if (!label->isHidden())
            texts.append(label->text());
    return texts;
}

PlexumJobReport fullReport()
{
    PlexumJobReport report;
    report.connected = true;
    // Deliberately out of order and with a tie. The view sums the counts, 2 + 2 + 5 = 9, and lists
    // the largest first, then equal counts by name: c 5, a 2, b 2.
    report.calls = {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 2}, {QStringLiteral("c"), 5}};
    report.context = true;
    report.saved = {QStringLiteral("s-1"), QStringLiteral("s-2")};
    report.unreachable = QStringLiteral("Plexum didn't answer for 3 minutes.");
    Gaps gaps;
    gaps.noResults = {QStringLiteral("upload retry policy")};
    // The same entry twice, with markup in it: both must get a line of their own, and the tags
    // must appear as typed.
    gaps.missing = {QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")};
    gaps.unknownFiles = {QStringLiteral("src/upload/retry.ts")};
    gaps.failed = {{QStringLiteral("search"), QStringLiteral("timed out")}};
    gaps.notSent = QStringLiteral("the job was stopped");
    report.gaps = gaps;
    return report;
}

TEST(PlexumReportViewTest, ShowsTheReportsLinesInOrderAsPlainText)
{
    PlexumReportView view(fullReport());
    view.resize(480, view.sizeHint().height());
    EXPECT_EQ(visibleTexts(view),
              (QList<QString>{
                  QStringLiteral("Plexum didn't answer for 3 minutes."),
                  QStringLiteral("Asked Plexum 9 times: c 5, a 2, b 2"),
                  QStringLiteral("Plexum\u2019s context was ready before it started"),
                  QStringLiteral("Session saved: s-1, s-2"),
                  QStringLiteral("Where the graph fell short"),
                  QStringLiteral("\u2022 No results: upload retry policy"),
                  QStringLiteral("\u2022 Not in the graph: <b>x</b>"),
                  QStringLiteral("\u2022 Not in the graph: <b>x</b>"), // both equal lines show
                  QStringLiteral("\u2022 A file it didn\u2019t know: src/upload/retry.ts"),
                  QStringLiteral("\u2022 search failed: timed out"),
                  QStringLiteral("Not sent to Plexum: the job was stopped"),
              }));
    // With a plain text format a QLabel doesn't interpret tags, where its automatic format could
    // take "<b>x</b>" for rich text.
    for (const QLabel *label : view.labels())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The indexes follow the expected list above: 0 is the line about no answer, 4 the heading of
    // the gaps, 5 the first gap. A line added to fullReport before them shifts these numbers.
    const QList<QLabel *> labels = view.labels();
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), Palette::orange);
    EXPECT_EQ(labels[4]->textInteractionFlags() & Qt::TextSelectableByMouse, 0); // the heading
    EXPECT_NE(labels[5]->textInteractionFlags() & Qt::TextSelectableByMouse, 0);
    EXPECT_EQ(labels[5]->font().pixelSize(), 14);
    saveScreen(&view, QStringLiteral("plexum-report-full"));

    // A new report re-texts the lines it shares with the old one in place.
    QLabel *headline = labels[1];
    // The call counts are the one difference from the first report, so the line at index 1 keeps
    // its place and changes its words. A total of 1 reads "once" and not "1 times".
    PlexumJobReport quiet = fullReport();
    quiet.calls = {{QStringLiteral("search"), 1}};
    view.setReport(quiet);
    // Compares the pointers: a view that rebuilt its labels could show the right text and still
    // fail here.
    EXPECT_EQ(view.labels()[1], headline);
    EXPECT_EQ(headline->text(), QStringLiteral("Asked Plexum once: search 1"));
}

TEST(PlexumReportViewTest, GapsWithOnlyASendingShowNoGroup)
{
    PlexumJobReport report;
    report.saved = {QStringLiteral("s-1")};
    Gaps gaps;
    // A successful sending is no shortfall. The gaps are set, yet neither the heading nor a line
    // about the sending may appear.
    gaps.sent = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    gaps.session = QStringLiteral("s-1");
    report.gaps = gaps;
    PlexumReportView view(report);
    view.resize(480, view.sizeHint().height());
    EXPECT_EQ(visibleTexts(view),
              (QList<QString>{QStringLiteral("Didn\u2019t ask Plexum"), QStringLiteral("Session saved: s-1")}));
    saveScreen(&view, QStringLiteral("plexum-report-quiet"));
}

TEST(PlexumReportViewTest, TheTaskPagesSectionShowsOnlyAReportWorthShowing)
{
    FeedViewFixture feed;
    QWidget page;
    // The page is the section's parent and deletes it. The page is declared after the feed, so
    // both go before the feed view that the section was given.
    auto *section = new PlexumSection(feed.view(), &page);
    // A child counts as visible only while its window is shown. Without this call the checks for a
    // hidden section would pass whatever the section did.
    page.show();
    section->setJob(QStringLiteral("j-1"));
    EXPECT_FALSE(section->isVisible());

    const auto setReport = [&](std::optional<PlexumJobReport> report) {
        // The section isn't told about the report: it has to notice the change in the store. Each
        // call replaces the whole entry of job j-1.
        feed.store.edit(FeedArea::permissions, [&](FeedState &state) {
            RunnerJobExtras extras;
            extras.plexum = std::move(report);
            state.permissions.extras.insert(QStringLiteral("j-1"), extras);
        });
    };
    // Being connected is by itself nothing to show, so the section stays hidden although the job
    // now has a report.
    PlexumJobReport connectedOnly;
    connectedOnly.connected = true;
    setReport(connectedOnly);
    EXPECT_FALSE(section->isVisible());
    setReport(fullReport());
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->view()->rows(), plexumReportRows(fullReport()));
    // The report of j-1 is still in the store. Job j-2 has none, so changing the job alone must
    // hide the section.
    section->setJob(QStringLiteral("j-2"));
    EXPECT_FALSE(section->isVisible());
}

} // namespace
} // namespace talvo::test
