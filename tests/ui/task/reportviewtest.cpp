/*
 * Checks the page that shows a research report and files its proposals as GitHub issues. A button
 * on a proposal's card opens a question, the answer there calls the filing function given to
 * ReportView, and the result turns the card's buttons into a link or shows a problem. Filing
 * stands in for that function and holds each call at a gate, so a test can look at the page while
 * a filing is under way and then call finish. The remaining tests cover links: which addresses are
 * offered, what LinkQuestion asks before a browser opens, and what happens when none does.
 */
#include "ui/pages/task/reportview.h"

#include "core/platform/error.h"
#include "support/awaittask.h"
#include "support/gate.h"
#include "support/screens.h"
#include "support/sheetclick.h"
#include "ui/design/controlbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

const QString fileIt = QStringLiteral("File this issue");
const QString fileAndStart = QStringLiteral("File and start");
const QString openFiled = QStringLiteral("Filed issue · Open on GitHub");

// Proposals 1 and 2 can still be filed and 3 already has its issue, so the cards show both states.
// Index and list position differ by one: proposals[0] has index 1.
ResearchDocument report()
{
    ResearchDocument document;
    document.job = QStringLiteral("j-1");
    document.commit = QStringLiteral("4f2a9c81e0d3b7a1");
    // Each odd piece serves a check below: a web link that asks first, a mail link that does
    // nothing, HTML that stays text, and an image address that must not be read.
    document.markdown = QStringLiteral(
        "# Upload retries\n\nThe retry loop keeps its counter across attempts, so after three failures every later "
        "upload gives up at once. See [the uploader](https://github.com/acme/web/blob/dev/src/upload.ts) and "
        "[mail us](mailto:team@example.com).\n\n- Reset the counter per upload\n- Add a test for a flaky network\n\n"
        "Say <b>hi</b>. ![](file:///dev/zero)\n");
    ResearchProposal reset{1,
                           QStringLiteral("acme/web"),
                           QStringLiteral("Reset the retry counter per upload"),
                           QStringLiteral("…"),
                           {},
                           {},
                           {}};
    ResearchProposal flaky{
        2, QStringLiteral("acme/web"), QStringLiteral("Test uploads on a flaky network"), QStringLiteral("…"), {}, {},
        {}};
    ResearchProposal filed{3,
                           QStringLiteral("acme/api"),
                           QStringLiteral("Log the retry count"),
                           QStringLiteral("…"),
                           {},
                           QStringLiteral("https://github.com/acme/api/issues/41"),
                           {}};
    document.proposals = {reset, flaky, filed};
    return document;
}

// Filing waits on a gate the test opens; it fails while `refuse` holds a sentence.
struct Filing
{
    test::Gate gate;
    // Index and start choice of each call, written down before the wait, so a test can check what
    // was asked while the filing is still held.
    QList<std::pair<qint64, bool>> calls;
    qsizetype passed = 0; // filings let through the gate
    // Read after the gate opens, so what counts is its value when finish runs, not when the button
    // was clicked.
    std::optional<QString> refuse;

    // The returned function keeps a pointer to this Filing, which must therefore outlive the view.
    // The tests declare it before the view for that reason, as locals are destroyed in reverse
    // order.
    ReportView::FileProposal function()
    {
        return [this](qint64 index, bool start) -> QCoro::Task<FileProposalResult> {
            calls.append({index, start});
            // Waits for the next emission of the signal, so each finish lets through the filings
            // that are waiting at that moment.
            co_await qCoro(&gate, &test::Gate::opened);
            // Counted before a possible throw, so a refused filing also ends the wait in finish.
            ++passed;
            if (refuse)
                throw Error(*refuse);
            // The issue number follows from the index: proposal 1 becomes issue 51, proposal 2
            // issue 52.
            co_return FileProposalResult{QStringLiteral("https://github.com/acme/web/issues/%1").arg(50 + index), {}};
        };
    }
    // Lets the waiting filings through and waits for them, however long a loaded machine
    // takes to fire the gate, and for what the view queued on their results.
    void finish()
    {
        gate.openLater();
        // Compares with calls.size() and not with a fixed number, so finish works for a first
        // filing as well as for later ones in the same test.
        EXPECT_TRUE(test::waitUntil([this] { return passed == calls.size(); }));
        test::spinFor(std::chrono::milliseconds(0));
    }
};

// The text must match exactly. The result is null when no button has it, or when the match isn't a
// QPushButton, and callers that click it directly rely on the button being there.
QPushButton *boxButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// The question before filing takes a click that lands in it whatever window was active, and
// with it the keys: Escape there cancels the filing.
TEST(ReportView, TheFilingQuestionTakesAClickWhateverWindowWasActive)
{
    Filing filing;
    ReportView view(report(), filing.function());
    view.resize(800, 900);
    view.show();
    view.cardButton(1, fileIt)->click();
    // The question can be read right after the click, because it opens without blocking: a box run
    // with its own event loop would not return to the test.
    QMessageBox *box = view.confirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(takesAClickWhateverWindowWasActive(box));
    // Opening the question must not call the filing function yet.
    EXPECT_TRUE(filing.calls.isEmpty());
}

TEST(ReportView, FilingAsksFirstAndTakesTheChoiceOfTheButton)
{
    Filing filing;
    ReportView view(report(), filing.function());
    view.resize(800, 900);
    view.show();

    view.cardButton(1, fileAndStart)->click();
    QMessageBox *box = view.confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("File ‘Reset the retry counter per upload’?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Create in acme/web: Reset the retry counter per upload"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    saveScreen(box, QStringLiteral("report-confirm"));
    // The choice travels with the button: "File and start" arrives as true in the recorded call,
    // and "File this issue" as false further down.
    boxButton(box, fileAndStart)->click();
    EXPECT_EQ(filing.calls, (QList<std::pair<qint64, bool>>{{1, true}}));

    // Proposal 2 is checked too: one filing under way holds the buttons of the other card as well.
    // isEnabledTo looks at the widgets below the window, so the state of the window itself doesn't
    // count.
    for (qint64 index : {1, 2})
        for (ControlButton *button : view.cardButtons(index))
            EXPECT_FALSE(button->isEnabledTo(view.window())) << "every filing button waits";
    filing.finish();
    EXPECT_TRUE(view.cardButton(1, openFiled));
    EXPECT_TRUE(view.cardButton(2, fileIt)->isEnabledTo(view.window()));

    view.cardButton(2, fileIt)->click();
    ASSERT_TRUE(view.confirmation());
    QTest::keyClick(view.confirmation(), Qt::Key_Escape);
    // A deleteLater is carried out by the event loop, which doesn't run between these lines.
    // Sending the event by hand makes confirmation() answer for the time after the box is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed box goes
    EXPECT_FALSE(view.confirmation()) << "Escape closes the question";
    EXPECT_EQ(filing.calls.size(), 1) << "and files nothing";

    // A filing asked and answered after it: one that the Escape had queued has come by then.
    view.cardButton(2, fileIt)->click();
    ASSERT_TRUE(view.confirmation()) << "no filing holds the buttons";
    boxButton(view.confirmation(), fileIt)->click();
    filing.finish();
    EXPECT_EQ(filing.calls, (QList<std::pair<qint64, bool>>{{1, true}, {2, false}})) << "Escape filed nothing";
    EXPECT_TRUE(view.cardButton(2, openFiled));
}

// The blue of a link among a widget's painted pixels.
int bluePixels(QWidget *widget)
{
    // The loops below use the image's size and not the widget's, since on a scaled screen the
    // grabbed image has more pixels than the widget has units.
    const QImage image = widget->grab().toImage();
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Grey has nearly equal parts and doesn't count: for 120, 120, 120 the test is 120 >
            // 180. A blue of 40, 100, 200 does, with 200 > 100. The comparison adds 1 or 0.
            blue += pixel.blue() > pixel.red() + 60;
        }
    return blue;
}

// "File and start" from the keyboard: the report the focus lands on while the buttons wait
// shows no caret, and the link that takes the pressed button's place, under the pointer, is
// drawn as a link.
TEST(ReportView, FilingLeavesNoCaretInTheReportAndTheFiledLinkBlue)
{
    Filing filing;
    ReportView view(report(), filing.function());
    view.resize(800, 900);
    view.show();
    QApplication::setActiveWindow(&view);
    // A widget gets the keyboard focus only in the active window. Without this wait the page might
    // draw no caret for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QWidget *page = view.document()->viewport();
    // The picture to compare with, taken before the report has had the focus. Both later grabs
    // must equal it pixel for pixel.
    const QImage unfocused = page->grab().toImage();

    ControlButton *start = view.cardButton(1, fileAndStart);
    // The pointer rests where the filed link will appear, so the new button starts its life under
    // it.
    QTest::mouseMove(start, start->rect().center());
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(view.confirmation());
    boxButton(view.confirmation(), fileAndStart)->click();
    // Puts the focus on the report explicitly, with the reason a Tab key gives, so the caret check
    // doesn't depend on where the focus went when the buttons were disabled.
    view.document()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(page->grab().toImage(), unfocused) << "a caret in the report";

    filing.finish();
    ControlButton *link = view.cardButton(1, openFiled);
    ASSERT_TRUE(link);
    QTest::mouseMove(link, link->rect().center());
    // Whether a widget is under the mouse changes through events, so the test waits for it. Only
    // then does the colour tell how the link looks with the pointer on it.
    ASSERT_TRUE(waitUntil([&] { return link->underMouse(); }));
    EXPECT_GT(bluePixels(link), 0) << "grey under the pointer";
    EXPECT_EQ(page->grab().toImage(), unfocused) << "a caret in the report after filing";
}

TEST(ReportView, AProblemGoesWhenTheNextFilingStarts)
{
    Filing filing;
    // The filing throws an Error with this sentence, and the view must show it word for word.
    filing.refuse = QStringLiteral("GitHub refused the issue.");
    ReportView view(report(), filing.function());
    view.show();
    view.cardButton(2, fileIt)->click();
    boxButton(view.confirmation(), fileIt)->click();
    filing.finish();
    EXPECT_EQ(view.problemText(), QStringLiteral("GitHub refused the issue."));
    EXPECT_EQ(filing.calls, (QList<std::pair<qint64, bool>>{{2, false}}));

    // The second try succeeds. The problem is read before finish, so an empty text there comes
    // from the start of the filing and not from its result.
    filing.refuse.reset();
    view.cardButton(2, fileIt)->click();
    boxButton(view.confirmation(), fileIt)->click();
    EXPECT_EQ(view.problemText(), QString()) << "cleared as the filing starts";
    filing.finish();
    EXPECT_TRUE(view.cardButton(2, openFiled));
}

// Filing names a proposal by its index: an index sent twice is one card, the first, and no
// card is left offering a filing that another card's answer made.
TEST(ReportView, AnIndexSentTwiceIsOneCard)
{
    ResearchDocument document = report();
    // A copy of proposal 2 under index 1, put between the two. The list then has the indexes 1, 1,
    // 2, 3, and the second entry carries the title of index 2, so a card made for it would show
    // that title twice.
    ResearchProposal again = document.proposals.at(1);
    again.index = 1;
    document.proposals.insert(1, again);
    Filing filing;
    ReportView view(document, filing.function());
    view.show();
    // Counts labels by their full text among all descendants, so a card that was kept but not
    // expected is found too.
    const auto shown = [&](const QString &text) {
        qsizetype times = 0;
        for (const QLabel *label : view.findChildren<QLabel *>())
            times += label->text() == text;
        return times;
    };
    EXPECT_EQ(shown(QStringLiteral("Reset the retry counter per upload")), 1);
    EXPECT_EQ(shown(QStringLiteral("Test uploads on a flaky network")), 1) << "on its own card, index 2, only";
    qsizetype fileButtons = 0;
    for (const ControlButton *button : view.findChildren<ControlButton *>())
        fileButtons += button->text() == fileIt;
    EXPECT_EQ(fileButtons, 2) << "one for index 1, one for index 2";

    view.cardButton(1, fileIt)->click();
    boxButton(view.confirmation(), fileIt)->click();
    filing.finish();
    fileButtons = 0;
    // Counted afresh, since the filing changed the buttons. One is left, that of index 2: a second
    // card for index 1 would still offer its own.
    for (const ControlButton *button : view.findChildren<ControlButton *>())
        fileButtons += button->text() == fileIt;
    EXPECT_EQ(fileButtons, 1) << "index 1 is filed wherever it showed";
}

TEST(ReportView, FiledAddressesAreOfferedOnlyOnGitHub)
{
    ResearchDocument document = report();
    // Neither a script address nor plain http to GitHub counts as a filed issue to open. Both
    // cards lose their link, and without a filing function they have no other button either.
    document.proposals[0].filed = QStringLiteral("javascript:alert(1)");
    document.proposals[1].filed = QStringLiteral("http://github.com/acme/web/issues/9");
    QList<QUrl> opened;
    ReportView view(document, {});
    view.setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    EXPECT_TRUE(view.cardButtons(1).isEmpty()) << "not filed, and no filing without onFile";
    EXPECT_TRUE(view.cardButtons(2).isEmpty());
    ControlButton *filed = view.cardButton(3, openFiled);
    ASSERT_TRUE(filed);
    // This link opens at once: the test answers no question, and the opener has its address right
    // after the click.
    filed->click();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://github.com/acme/api/issues/41"))}));
}

TEST(ReportView, TheDocumentHasNoHtmlNoResourcesAndAsksBeforeAWebLink)
{
    QList<QUrl> opened;
    ReportView view(report(), {});
    view.setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    view.resize(800, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ReportDocument *document = view.document();
    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("Say <b>hi</b>."))) << "HTML stays text";
    // Read from /dev/zero, the image would never end.
    EXPECT_TRUE(document->document()
                    ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///dev/zero")))
                    .toByteArray()
                    .isEmpty());
    // Shows that the request for the image did reach the document's own loading. Otherwise the
    // empty result above could merely mean that nothing had asked.
    EXPECT_GT(document->resourceLoads(), 0);
    // The browser widget must not follow links by itself, or a click would bypass the question.
    // The view acts on anchorClicked instead, which the lines below emit by hand.
    EXPECT_FALSE(document->openLinks());
    EXPECT_GT(document->height(), 100) << "as tall as its text";

    Q_EMIT document->anchorClicked(QUrl(QStringLiteral("mailto:team@example.com")));
    Q_EMIT document->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(view.findChildren<QMessageBox *>().isEmpty()) << "nothing asked, nothing opened";

    Q_EMIT document->anchorClicked(QUrl(QStringLiteral("https://github.com/acme/web/blob/dev/src/upload.ts")));
    const QList<QMessageBox *> asked = view.findChildren<QMessageBox *>();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first()->text(), QStringLiteral("Open github.com in your browser?"));
    // Cancel is the default, so pressing Enter without reading doesn't open the page. The button
    // is compared by its text, which makes the check independent of the label's wording.
    EXPECT_EQ(asked.first()->defaultButton()->text(), asked.first()->button(QMessageBox::Cancel)->text());
    EXPECT_TRUE(opened.isEmpty());
    boxButton(asked.first(), QStringLiteral("Open"))->click();
    EXPECT_EQ(opened.size(), 1);

    view.copyButton()->click();
    // The copy is the Markdown source as it came, not the text as the page renders it.
    EXPECT_EQ(QApplication::clipboard()->text(), report().markdown);
    saveScreen(&view, QStringLiteral("report"));
}

TEST(LinkQuestion, ShowsTheAddressAsItWillOpen)
{
    const struct
    {
        const char *url;
        bool opens;
        // Compared only for addresses that open. A name with letters outside ASCII is expected in
        // its encoded form, so "bücher" shows as "xn--bcher-kva" and can't pass for a similar
        // name.
        QString host;
    } cases[] = {
        {"https://example.com/a", true, QStringLiteral("example.com")},
        {"http://bücher.example/a", true, QStringLiteral("xn--bcher-kva.example")},
        {"mailto:team@example.com", false, QString()},
        {"file:///etc/passwd", false, QString()},
        {"javascript:alert(1)", false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(LinkQuestion::opens(url), c.opens);
        if (c.opens) {
            EXPECT_EQ(LinkQuestion::hostText(url), c.host);
        }
    }
    // U+202E turns the direction of the text after it, so "gpj.exe" would be drawn as "exe.jpg".
    // The shown address must not contain the character itself.
    const QUrl bidi(QStringLiteral("https://example.com/\u202Egpj.exe"));
    EXPECT_FALSE(LinkQuestion::shownAddress(bidi).contains(QChar(0x202E)));
    // 20 + 200 = 220 characters. The shortened form fills shownLength exactly, with the ellipsis
    // counted in, and keeps the start, where the host stands.
    const QUrl longOne(QStringLiteral("https://example.com/") + QString(200, u'a'));
    const QString shown = LinkQuestion::shownAddress(longOne);
    EXPECT_EQ(shown.size(), LinkQuestion::shownLength);
    EXPECT_TRUE(shown.contains(u'\u2026'));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("https://example.com/")));

    QWidget parent;
    parent.resize(400, 300);
    QMessageBox *box = LinkQuestion::ask(&parent, QUrl(QStringLiteral("https://bücher.example/report?id=1")), {});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Open xn--bcher-kva.example in your browser?"));
    saveScreen(box, QStringLiteral("link-question"));
    box->reject();

    // "Open" with no browser to take the address: it is copied, and a message says so.
    const QUrl address(QStringLiteral("https://example.com/report?id=1"));
    QList<QUrl> tried;
    // An opener that returns false reports that nothing took the address. The view of the outcome
    // is then the clipboard and a second message, both checked below.
    box = LinkQuestion::ask(&parent, address, [&tried](const QUrl &url) {
        tried << url;
        return false;
    });
    ASSERT_TRUE(box);
    QAbstractButton *open = nullptr;
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("Open"))
            open = button;
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(tried, QList<QUrl>{address});
    EXPECT_EQ(QApplication::clipboard()->text(), address.toString());
    QMessageBox *told = nullptr;
    // Found by its title, because the question is a child of the same parent and may still exist
    // when the message appears.
    for (QMessageBox *shown : parent.findChildren<QMessageBox *>())
        if (shown->windowTitle() == QStringLiteral("No Browser"))
            told = shown;
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->isVisible());
    EXPECT_TRUE(told->text().contains(QStringLiteral("copied"))) << told->text().toStdString();
    EXPECT_EQ(told->informativeText(), address.toString());
    saveScreen(told, QStringLiteral("link-no-browser"));
    told->close();
}

} // namespace
} // namespace talvo::test
