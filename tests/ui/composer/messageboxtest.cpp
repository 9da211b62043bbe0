/*
 * Tests the message box with real key, drop, focus and input method events, together with the
 * tray, voice, drafts, attach menu and chip row around it. Input goes to the editor or the send
 * slot, and the box answers through its text, its signals and callbacks, or the Tray and Voice it
 * was given. Work that ends later, such as attaching a file, layout, animation and speech, is
 * waited for with waitUntil before it is checked. The clipboard and the session type belong to the
 * whole process, so tests that change them clear or restore them.
 */
#include "ui/composer/messagebox.h"
#include "core/composer/tray.h"
#include "core/composer/voice.h"
#include "core/feed/drafts.h"
#include "core/platform/error.h"
#include "core/platform/settings.h"
#include "ui/composer/attachmenu.h"
#include "ui/composer/chiprow.h"
#include "ui/composer/composereditor.h"
#include "ui/composer/draftkeeper.h"
#include "ui/composer/regionpicker.h"
#include "ui/composer/usagegauge.h"

#include "support/awaittask.h"
#include "support/awkwardclipboards.h"
#include "support/fakerecognizer.h"
#include "support/paste.h"
#include "support/screens.h"
#include "support/testhome.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using namespace Qt::StringLiterals;

// Fixed time for the draft keeper's tests, so that a draft's age comes out the same on every run.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// Counts a key that reaches `widget`, passed up from its children.
class KeyCatch : public QObject
{
public:
    // `caught` runs while the key is being delivered, so whatever it refers to must outlive this
    // object.
    KeyCatch(QWidget &widget, int key, std::function<void()> caught)
        : m_key(key)
        , m_caught(std::move(caught))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A key press climbs to the parent only when the child it was sent to ignored it. A count
        // of 0 therefore means that a child kept the key.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            m_caught();
        // False lets the widget handle the event as usual: the filter counts and never swallows.
        return false;
    }

private:
    int m_key;
    std::function<void()> m_caught;
};

// A box in a shown page, its editor focused.
struct Page
{
    // The order matters: focus is set only once the page is shown and active, since a widget in an
    // inactive window does not hold the focus that hasFocus() and focusWidget() report.
    Page()
    {
        page.resize(520, 400);
        box = new MessageBox(tray, &page);
        box->setGeometry(20, 300, 480, box->heightForWidth(480));
        page.show();
        QApplication::setActiveWindow(&page);
        box->editor()->setFocus();
    }
    // Declared before the page and so destroyed after it: the box, which works on this tray, goes
    // with the page.
    Tray tray;
    QWidget page;
    // Owned by the page as its child; a test must not delete it.
    MessageBox *box;
};

TEST(ComposerLineCount, CountsLaidOutLinesAndTheLineAfterABreakOnce)
{
    // An empty text still takes one line, and a trailing break opens one more: "word" and its
    // break count 2.
    EXPECT_EQ(composerLineCount(u""_s, 300), 1);
    EXPECT_EQ(composerLineCount(u"a"_s, 300), 1);
    EXPECT_EQ(composerLineCount(u"word\n"_s, 300), 2);
    EXPECT_EQ(composerLineCount(u"a\nb\nc"_s, 300), 3);
    const QString wide(60, u'm');
    // The exact number depends on the font, so only a lower bound is checked; it also makes sure
    // that the limit of 2 below really cuts the count short.
    const int wrapped = composerLineCount(wide, 100);
    EXPECT_GE(wrapped, 3) << "a word wider than the width breaks";
    EXPECT_EQ(composerLineCount(wide, 100, 2), 2) << "never counts past the limit";
    // A width of 0 must still yield a line rather than none.
    EXPECT_GE(composerLineCount(u"ab"_s, 0), 1);
}

// Ctrl+V takes what the clipboard holds as plain text, read once; a clipboard with nothing to
// give, whatever state it is in, changes nothing.
TEST(MessageBox, APasteTakesPlainTextAndNothingFromAnAwkwardClipboard)
{
    Page p;
    // Starting from some text reveals both a stray insertion and a stray clearing.
    p.box->setText(u"kept"_s);
    for (const AwkwardClipboard &clipboard : awkwardClipboards()) {
        SCOPED_TRACE(clipboard.name);
        clipboard.put();
        QTest::keyClick(p.box->editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(p.box->text(), u"kept"_s);
    }
    // The two formats hold different words, so the result shows which was taken: " and more" is
    // the plain one, "bold" the styled one.
    auto *styled = new QMimeData;
    styled->setHtml(u"<b>bold</b>"_s);
    styled->setText(u" and more"_s);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(styled);
    QTest::keyClick(p.box->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(p.box->text(), u"kept and more"_s);
    QGuiApplication::clipboard()->clear();
}

// A paste by key or by the editor's own menu is the clipboard's text whole: a U+FEFF that opens
// it is a character like any other.
TEST(MessageBox, APasteByKeyOrMenuKeepsEveryCharacterOfTheClipboard)
{
    Page p;
    for (const test::PasteBy by : {test::PasteBy::key, test::PasteBy::menu}) {
        SCOPED_TRACE(test::pasteName(by));
        // Emptied for each way of pasting, so the second result is not appended to the first.
        p.box->setText(QString());
        auto *data = new QMimeData;
        // Given as raw bytes: EF BB BF is U+FEFF in UTF-8, which a decoder may take for a byte
        // order mark and drop.
        data->setData(u"text/plain"_s,
                      "\xEF\xBB\xBF"
                      "hi");
        QGuiApplication::clipboard()->setMimeData(data);
        ASSERT_TRUE(test::paste(p.box->editor(), by));
        EXPECT_EQ(p.box->text(), u"\uFEFFhi"_s);
    }
    QGuiApplication::clipboard()->clear();
}

// + › File… goes through the real file dialog: a 12-byte file becomes a chip, and one over
// 100 MB is refused with the size limit's sentence. Files dropped on the box's editor come in
// the same way; a drop of anything else stays the editor's.
TEST(MessageBox, FilesComeInFromTheDialogAndFromADrop)
{
    QTemporaryDir chosen(TestHome::path() + u"/chosen-XXXXXX"_s);
    const QString small = chosen.filePath(u"notes.txt"_s);
    const QString big = chosen.filePath(u"big.bin"_s);
    {
        // The inner scope closes both files before the dialog offers them, which also writes out
        // the 12 bytes still buffered.
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello world\n");
        QFile large(big);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // 101 × 1024 × 1024 is 105,906,176 bytes, over 100 MB whether a megabyte is counted as
        // 1000 or as 1024 squared.
        ASSERT_TRUE(large.resize(101LL * 1024 * 1024)); // sparse: nothing is written
    }
    Page p;
    p.box->setAttachments(true);
    // Chooses a file as a user would, from menu entry to dialog. An ASSERT that fails in here
    // leaves only this lambda, not the test, so the waits after each call are needed to stop it.
    const auto pick = [&](const QString &path) {
        p.box->attachMenu()->rebuild();
        QAction *files = nullptr;
        for (QAction *action : p.box->attachMenu()->menu()->actions())
            files = action->text() == u"File…"_s ? action : files;
        ASSERT_NE(files, nullptr);
        files->trigger();
        QFileDialog *dialog = nullptr;
        // The visibility check matters on the second call, when the first dialog may be closed but
        // not yet deleted.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *open = qobject_cast<QFileDialog *>(window); open && open->isVisible())
                    dialog = open;
            return dialog != nullptr;
        }));
        dialog->selectFile(path);
        // QFileDialog makes accept() protected, while QDialog has it public; the call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept(); // as its Open button does
    };

    pick(small);
    ASSERT_TRUE(waitUntil([&] { return p.tray.items().size() == 1; })) << "the dialog's choice arrives";
    EXPECT_EQ(p.tray.items().first().title(), u"notes.txt"_s);
    EXPECT_TRUE(p.box->chipRow()->isVisible());
    pick(big);
    ASSERT_TRUE(waitUntil([&] { return p.tray.problem().has_value(); }));
    EXPECT_EQ(p.tray.problem()->text, u"Talvo couldn't attach the file: big.bin is larger than 100 MB."_s);
    // The refused file adds nothing and leaves the first one attached.
    EXPECT_EQ(p.tray.items().size(), 1);

    // A text edit is a scroll area and gets its drops on the viewport, so the events are sent
    // there.
    QWidget *target = p.box->editor()->viewport();
    const auto drop = [&](QMimeData &data) {
        const QPointF at(10, 10);
        // A drop follows a drag enter, as in a real drag. Both events only borrow the data, so it
        // may live on the caller's stack.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(small)});
    EXPECT_TRUE(drop(files));
    ASSERT_TRUE(waitUntil([&] { return p.tray.items().size() == 2; }));
    EXPECT_FALSE(p.tray.problem()) << "a file that came in clears the sentence";
    EXPECT_TRUE(p.box->text().isEmpty()) << "the file is attached, not pasted as its address";

    QMimeData words;
    words.setText(u"Ship it"_s);
    // The returned acceptance is ignored here; what counts is that the words reach the editor and
    // the tray stays at two items.
    drop(words);
    EXPECT_EQ(p.box->text(), u"Ship it"_s) << "text dropped is the editor's";
    EXPECT_EQ(p.tray.items().size(), 2);
}

// Home's box and the conversation's share one tray: what Home's box refused is said over Home's
// box only, not over the conversation's once the user opens it, and is still there back home.
TEST(MessageBox, ARefusalIsSaidAtTheBoxThatAsked)
{
    QTemporaryDir chosen(TestHome::path() + u"/refused-XXXXXX"_s);
    const QString big = chosen.filePath(u"big.bin"_s);
    {
        QFile large(big);
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(101LL * 1024 * 1024)); // sparse: nothing is written
    }
    // Declared before the window so that it outlives both boxes, which share it.
    Tray tray;
    QStackedWidget window;
    MessageBox *boxes[2] = {};
    // Taken by reference, so that each new box is stored in the array and not in a copy of the
    // pointer.
    for (MessageBox *&box : boxes) {
        auto *page = new QWidget;
        box = new MessageBox(tray, page);
        box->setAttachments(true);
        box->setGeometry(20, 300, 480, box->heightForWidth(480));
        // The stack takes ownership of the page, and the first one added becomes the current page,
        // so Home's is seen first.
        window.addWidget(page);
    }
    MessageBox *home = boxes[0];
    MessageBox *conversation = boxes[1];
    window.resize(520, 400);
    window.show();
    QApplication::setActiveWindow(&window);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(big)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // Sent to Home's editor alone, which makes Home's box the one that asked.
    QApplication::sendEvent(home->editor()->viewport(), &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(home->editor()->viewport(), &dropped);
    const QString sentence = u"Talvo couldn't attach the file: big.bin is larger than 100 MB."_s;
    ASSERT_TRUE(waitUntil([&] { return home->hint() && home->hint()->isVisible(); }));
    EXPECT_EQ(home->hint()->text(), sentence);

    window.setCurrentIndex(1);
    // A box may have no hint widget at all, so null is tested before visibility.
    EXPECT_TRUE(!conversation->hint() || !conversation->hint()->isVisible())
        << "the conversation's box says " << conversation->hint()->text().toStdString();
    EXPECT_FALSE(shows(&window, {sentence}));

    window.setCurrentIndex(0);
    ASSERT_NE(home->hint(), nullptr);
    EXPECT_TRUE(home->hint()->isVisible()) << "Home's box says it again";
    // The tray still holds the problem at this point; changing pages affects only which box shows
    // it.
    EXPECT_EQ(tray.problem()->text, sentence);
}

// In a Wayland session, Talvo running through XWayland too, "+" › Screenshot refuses at once:
// no window leaves the screen, no picker opens over a black picture, and the box says why.
TEST(MessageBox, AWaylandSessionRefusesTheScreenCapture)
{
    // Remembers whether the variable was set at all, so an unset one is removed again rather than
    // left as an empty value.
    const std::optional<QByteArray> session =
        qEnvironmentVariableIsSet("XDG_SESSION_TYPE") ? std::optional(qgetenv("XDG_SESSION_TYPE")) : std::nullopt;
    qputenv("XDG_SESSION_TYPE", "wayland");
    Page p;
    p.box->setAttachments(true);
    p.box->attachMenu()->rebuild();
    QAction *screenshot = nullptr;
    for (QAction *action : p.box->attachMenu()->menu()->actions())
        screenshot = action->text() == u"Screenshot"_s ? action : screenshot;
    ASSERT_NE(screenshot, nullptr);
    screenshot->trigger();
    EXPECT_TRUE(p.page.isVisible()) << "no window left the screen";
    // Kept in a variable instead of asserted on the spot: a failing ASSERT would leave the test
    // with the environment still changed for those that follow.
    const bool refused = waitUntil([&] { return p.box->hint() && p.box->hint()->isVisible(); });
    if (session)
        qputenv("XDG_SESSION_TYPE", *session);
    else
        qunsetenv("XDG_SESSION_TYPE");
    ASSERT_TRUE(refused);
    EXPECT_EQ(p.box->hint()->text(), u"This desktop session doesn't let Talvo see the screen."_s);
    // Looks through every top-level window, since the test has no pointer to a picker that might
    // have opened.
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<RegionPicker *>(window) && window->isVisible()) << "a picker opened";
    EXPECT_TRUE(p.tray.items().isEmpty());
}

// A box laid out in a shown page, as Home's is: every chip shows whole above the editor as
// attachments come and go, not only the first one that opened the row.
TEST(MessageBox, EveryChipShowsWholeAsAttachmentsComeAndGo)
{
    Tray tray;
    QWidget page;
    page.resize(520, 400);
    // Here a layout places the box, with a stretch above that can give way. At a fixed geometry,
    // as in Page, the test could not tell whether the box gets room for its row.
    auto *column = new QVBoxLayout(&page);
    column->addStretch();
    auto *box = new MessageBox(tray, &page);
    box->setLabel(u"Message Talvo"_s);
    box->setPlaceholder(u"What do you want me to work on?"_s);
    box->setAttachments(true);
    column->addWidget(box);
    page.show();
    QApplication::setActiveWindow(&page);

    const Attachment text{Attachment::Kind::clipboardText, u"/tmp/clipboard-0b12de.txt"_s};
    const Attachment notes{Attachment::Kind::file, u"/tmp/0B12DE34-1111-2222-3333-444455556666-notes.txt"_s};
    const Attachment shot{Attachment::Kind::screenshot, u"/tmp/screenshot-77aa.png"_s};
    // Each step replaces the tray's whole list, so the row goes through 1, 2, 3, 2 and 0 chips.
    const struct
    {
        const char *name;
        QList<Attachment> items;
    } steps[] = {
        {"the first opens the row", {text}}, {"a second joins it", {text, notes}}, {"a third", {text, notes, shot}},
        {"one taken out", {text, shot}},     {"the last taken out", {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        tray.setItems(step.items);
        // Once the box has laid out the row it grew or shrank.
        EXPECT_TRUE(waitUntil([&] {
            const ChipRow *row = box->chipRow();
            // The second condition catches a row in the wrong state: visible without items, or
            // hidden with some.
            if (row->chips().size() != step.items.size() || row->isVisible() == step.items.isEmpty())
                return false;
            // With no items a hidden row is enough. Otherwise each chip must lie inside the row,
            // the row above the editor, and the row inside the box.
            return step.items.isEmpty()
                || (std::all_of(
                        row->chips().cbegin(), row->chips().cend(),
                        [row](const Chip *chip) { return chip->isVisible() && row->rect().contains(chip->geometry()); })
                    && row->geometry().bottom() <= box->editor()->geometry().top()
                    && box->rect().contains(row->geometry()));
        }));
        // Repeats the waited conditions one by one, so that a failure names the chip or the edge
        // that is wrong and not just a timeout.
        ChipRow *row = box->chipRow();
        ASSERT_EQ(row->chips().size(), step.items.size());
        EXPECT_EQ(row->isVisible(), !step.items.isEmpty());
        if (step.items.isEmpty())
            continue;
        for (Chip *chip : row->chips()) {
            EXPECT_TRUE(chip->isVisible()) << chip->title().toStdString();
            EXPECT_TRUE(row->rect().contains(chip->geometry())) << chip->title().toStdString() << " inside the row";
        }
        // The two geometries can be compared directly only while row and editor have the same
        // parent, because each is given in its parent's coordinates.
        EXPECT_LE(row->geometry().bottom(), box->editor()->geometry().top()) << "the row above the editor";
        EXPECT_TRUE(box->rect().contains(row->geometry())) << "the box makes room for the row";
        if (step.items.size() == 3)
            saveScreen(box, u"messagebox-chips"_s);
    }
}

// A box the user has not typed in has nothing to undo: its menu offers no Undo until a word is
// typed, and undoing that leaves nothing more to undo.
TEST(MessageBox, AnUntouchedBoxOffersNoUndo)
{
    Page p;
    const auto undoOffered = [&] {
        // The caller owns the menu that the editor creates, and the smart pointer frees it on each
        // return.
        const std::unique_ptr<QMenu> menu(p.box->editor()->createStandardContextMenu());
        // Found by object name, so the check does not depend on the wording of the entry. A menu
        // without the entry counts as not offering it.
        for (const QAction *action : menu->actions())
            if (action->objectName() == u"edit-undo"_s)
                return action->isEnabled();
        return false;
    };
    EXPECT_FALSE(undoOffered());
    p.box->setText(u"a kept draft"_s);
    EXPECT_FALSE(undoOffered()) << "a text set is no edit";
    p.box->setText(QString());
    QTest::keyClicks(p.box->editor(), u"hello"_s);
    EXPECT_TRUE(undoOffered());
    // Typing may be stored as one undo step or as several, so the loop runs until none is left.
    // The text must then be empty: "a kept draft", set earlier, must not come back.
    while (p.box->editor()->document()->isUndoAvailable())
        p.box->editor()->undo();
    EXPECT_EQ(p.box->text(), QString());
}

TEST(MessageBox, ReturnSendsShiftReturnBreaksTheLine)
{
    Page p;
    QSignalSpy sent(p.box, &MessageBox::sendRequested);
    // The editor is still empty here: the box raises the signal anyway and leaves it to the
    // receiver to refuse.
    QTest::keyClick(p.box->editor(), Qt::Key_Return);
    EXPECT_EQ(sent.size(), 1) << "a blank Return still asks the page";
    QTest::keyClicks(p.box->editor(), u"hello"_s);
    // Ctrl+Return sends as well. The box does not clear its text when it sends, which is why
    // "hello" is still there for the line break below.
    QTest::keyClick(p.box->editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(p.box->metrics().editorHeight, 22);
    EXPECT_FALSE(p.box->metrics().isMultiline);

    QTest::keyClick(p.box->editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(p.box->text(), u"hello\n"_s);
    EXPECT_TRUE(p.box->metrics().isMultiline);
    // One line takes 22 pixels, so two take 44; the next check makes sure the editor widget really
    // has the height the metrics promise.
    EXPECT_EQ(p.box->metrics().editorHeight, 44);
    EXPECT_EQ(p.box->editor()->height(), 44);
}

TEST(MessageBox, EscapeStopsATurnThenGoesToTheEscape)
{
    Page p;
    bool running = true;
    int stops = 0;
    int escapes = 0;
    // The return value tells the box whether there was a turn to stop. The first Escape gets true
    // and ends there; the second gets false and goes on to the escape callback, giving 2 stops and
    // 1 escape.
    p.box->setOnStop([&] {
        ++stops;
        const bool was = running;
        running = false;
        return was;
    });
    p.box->setOnEscape([&] { ++escapes; });
    QTest::keyClick(p.box->editor(), Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(escapes, 0);
    QTest::keyClick(p.box->editor(), Qt::Key_Escape);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(escapes, 1);
}

TEST(MessageBox, ReturnDuringACompositionSendsNothing)
{
    Page p;
    QSignalSpy sent(p.box, &MessageBox::sendRequested);
    // Text being composed and not yet committed: a Return at this point belongs to the input
    // method, so the box must not send.
    QInputMethodEvent composing(u"ka"_s, {});
    QCoreApplication::sendEvent(p.box->editor(), &composing);
    QTest::keyClick(p.box->editor(), Qt::Key_Return);
    EXPECT_EQ(sent.size(), 0);
    // An event with a commit string and no composing text ends the composition, after which Return
    // sends again.
    QInputMethodEvent commit;
    commit.setCommitString(u"か"_s);
    QCoreApplication::sendEvent(p.box->editor(), &commit);
    QTest::keyClick(p.box->editor(), Qt::Key_Return);
    EXPECT_EQ(sent.size(), 1);
}

TEST(MessageBox, EditorGrowsToTheCapOfItsMaximumHeight)
{
    Page p;
    // An empty box is one 22-pixel line plus 24 pixels around it.
    EXPECT_EQ(p.box->heightForWidth(480), 46);
    p.box->setMaximumBoxHeight(200);
    p.box->setText(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10"_s);
    // A full box has 66 pixels around its text, 198 - 132. Of the 200 allowed that leaves 134,
    // which holds six lines of 22, 132 in all; the remaining 2 pixels stay unused.
    EXPECT_EQ(p.box->metrics().editorHeight, 132) << "six whole lines, not a part of a seventh";
    EXPECT_EQ(p.box->heightForWidth(480), 198);
    p.box->setText({});
    EXPECT_EQ(p.box->metrics().editorHeight, 22);
}

TEST(MessageBox, SlotOffersStopWhileATurnRunsAndTalkOrSendOtherwise)
{
    Page p;
    // A voice without any parts is enough for the slot to offer Talk, as nothing is recorded here.
    Voice voice;
    p.box->setVoice(&voice);
    p.box->setAttachments(true);
    EXPECT_EQ(p.box->sendSlot()->accessibleName(), u"Talk"_s);
    p.box->setText(u"hi"_s);
    EXPECT_EQ(p.box->sendSlot()->accessibleName(), u"Send"_s);
    int stopped = 0;
    // A coroutine lambda reads its captures through the lambda object, not its own frame. Nothing
    // is awaited in this one, so it is done with them before the call returns.
    p.box->setStopTurn([&]() -> QCoro::Task<> {
        ++stopped;
        co_return;
    });
    // A running turn outranks the text: "hi" is still in the box, yet the slot offers Stop.
    p.box->setWorking(true);
    EXPECT_EQ(p.box->sendSlot()->accessibleName(), u"Stop"_s);
    p.box->sendSlot()->setFocus();
    QTest::keyClick(p.box->sendSlot(), Qt::Key_Space);
    EXPECT_EQ(stopped, 1);
}

// Send grows in on the box's spring while the box is seen; in a hidden box it is there at once.
TEST(MessageBox, SendGrowsInOnlyWhileSeen)
{
    Tray tray;
    // Without a parent and not shown, so the box counts as unseen.
    MessageBox hidden(tray);
    hidden.setText(u"hi"_s);
    EXPECT_EQ(hidden.sendSlot()->sendPresence(), 1.0) << "nothing animates unseen";

    Page p;
    p.box->setAttachments(true);
    EXPECT_EQ(p.box->sendSlot()->sendPresence(), 0.0);
    p.box->setText(u"hi"_s);
    // Read before the event loop runs again, so the spring cannot have reached its end yet.
    EXPECT_LT(p.box->sendSlot()->sendPresence(), 1.0) << "grows in";
    ASSERT_TRUE(waitUntil([&] { return p.box->sendSlot()->sendPresence() == 1.0; }));
    p.box->setText({});
    ASSERT_TRUE(waitUntil([&] { return p.box->sendSlot()->sendPresence() == 0.0; }));
    EXPECT_EQ(p.box->sendSlot()->accessibleName(), u"Hold Ctrl+Alt to talk"_s) << "without a voice, the talk picture";
}

TEST(MessageBox, TabGoesEditorMenuGaugeSlot)
{
    Page p;
    p.box->setAttachments(true);
    // An empty list of rows is enough to put the gauge on the Tab path.
    p.box->setUsage(QList<UsageRow>{});
    p.box->setText(u"hi"_s);
    p.box->editor()->setFocus();
    QList<QWidget *> order;
    for (int i = 0; i < 3; ++i) {
        // Each Tab goes to whatever has the focus by then, so the walk continues from the last
        // stop. The editor must pass the key on and not insert a tab character.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (QList<QWidget *>{p.box->attachMenu(), p.box->gauge(), p.box->sendSlot()}));
}

// A box shown as its own window loses its editor's focus while the window closes in its
// destructor, after the box's own members went.
TEST(MessageBox, ABoxThatIsItsOwnWindowGoesWithItsEditorFocused)
{
    Tray tray;
    auto *box = new MessageBox(tray);
    box->resize(480, box->heightForWidth(480));
    box->show();
    QApplication::setActiveWindow(box);
    box->editor()->setFocus();
    // Without the focus, the deletion below would not go through the focus loss that this test is
    // about.
    ASSERT_TRUE(box->editor()->hasFocus());
    // The deletion is itself the check: the test passes if it completes without a crash.
    delete box;
}

// A talk from the box's talk button: its words come into the box, and the keys with them, so
// that a second press on the button, now Send, sends nothing the user did not hear read back.
TEST(MessageBox, ATalkFromItsButtonLeavesTheKeysOnItsWords)
{
    auto hearing = std::make_shared<FakeHearing>();
    hearing->onFinish = {{u"deploy it"_s, true}};
    Voice voice({fakeRecognizers(hearing), silentMicrophone, {}, {}}, nullptr);
    Page p;
    p.box->setVoice(&voice);
    QAbstractButton *slot = p.box->sendSlot();
    slot->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slot, Qt::Key_Space);
    ASSERT_TRUE(p.box->isListening());
    // The first press starts the talk and the second ends it. The words arrive some time after
    // that, hence the wait.
    QTest::keyClick(slot, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return p.box->text() == u"deploy it"_s; }));
    // The focus was on the slot, so only the box can have moved it to the editor.
    EXPECT_EQ(QApplication::focusWidget(), p.box->editor());
    EXPECT_TRUE(p.box->sendSlot()->state().send.shown) << "the words wait in the box, unsent";
}

// Escape while the box listens ends its talk and drops what was heard; it goes no further, so
// the page does not also go back.
TEST(MessageBox, EscapeWhileItListensEndsTheTalkAndNothingElse)
{
    // From the words' field and from the talk button.
    for (const bool fromSlot : {false, true}) {
        SCOPED_TRACE(fromSlot ? "the talk button" : "the field");
        auto hearing = std::make_shared<FakeHearing>();
        hearing->onFinish = {{u"deploy it"_s, true}};
        Voice voice({fakeRecognizers(hearing), silentMicrophone, {}, {}}, nullptr);
        Page p;
        p.box->setVoice(&voice);
        int escapes = 0;
        p.box->setOnEscape([&] { ++escapes; });
        int reachedPage = 0;
        // Created after the page and the counter, so it is destroyed before either of them.
        KeyCatch pageKeys(p.page, Qt::Key_Escape, [&] { ++reachedPage; });
        p.box->toggleListening();
        ASSERT_TRUE(p.box->isListening());
        // The cast gives both branches a common type, which pointers to two unrelated widget
        // classes lack.
        QWidget *at = fromSlot ? static_cast<QWidget *>(p.box->sendSlot()) : p.box->editor();
        at->setFocus(Qt::TabFocusReason);
        QTest::keyClick(at, Qt::Key_Escape);
        EXPECT_FALSE(p.box->isListening());
        // The box stops listening at once, but the voice reaches idle only later.
        ASSERT_TRUE(waitUntil([&] { return voice.phase() == Voice::Phase::idle; }));
        // The session is cancelled and not finished, so the words prepared in onFinish do not
        // reach the box.
        EXPECT_EQ(hearing->cancelled, 1);
        EXPECT_EQ(p.box->text(), QString()) << "what was heard is dropped";
        // Two separate ways out are watched: the box's own escape callback, and the key event
        // climbing to the page.
        EXPECT_EQ(escapes, 0);
        EXPECT_EQ(reachedPage, 0);
    }
}

TEST(MessageBox, WordsOfAGoneBoxGoToItsDraft)
{
    QTemporaryDir folder(TestHome::path() + u"/box-XXXXXX"_s);
    Settings settings(folder.filePath(u"drafts.conf"_s));
    auto hearing = std::make_shared<FakeHearing>();
    // Finishing takes 20 ms, so the words are still on their way when the box is deleted below.
    hearing->finishing = std::chrono::milliseconds(20);
    hearing->onFinish = {{u"  and deploy it "_s, true}};
    Voice voice({fakeRecognizers(hearing), silentMicrophone, {}, {}}, nullptr);
    Tray tray;
    auto *box = new MessageBox(tray);
    box->keepDraft(u"home"_s, settings);
    box->setVoice(&voice);
    box->setText(u"Fix the build"_s);
    box->toggleListening();
    EXPECT_TRUE(box->isListening());
    box->stopListening();
    delete box;
    // "Fix the build" has 13 characters, so a longer draft means the spoken words were added.
    // Their outer spaces are trimmed and a single space joins the two parts.
    ASSERT_TRUE(waitUntil([&] { return draftText(u"home"_s, settings, QDateTime::currentDateTimeUtc()).size() > 13; }));
    EXPECT_EQ(draftText(u"home"_s, settings, QDateTime::currentDateTimeUtc()), u"Fix the build and deploy it"_s);
}

// While the box's words are written down the talk key may open a session of its own: the
// box's close sets idle only a voice that is still finishing.
TEST(MessageBox, ItsCloseEndsOnlyAVoiceStillFinishing)
{
    // `meanwhile` is the phase forced while the words are being written down, `after` the one
    // expected once they are in the box.
    struct Case
    {
        Voice::Phase meanwhile;
        Voice::Phase after;
    };
    for (const Case &c :
         {Case{Voice::Phase::finishing, Voice::Phase::idle}, Case{Voice::Phase::listening, Voice::Phase::listening},
          Case{Voice::Phase::idle, Voice::Phase::idle}}) {
        SCOPED_TRACE(int(c.meanwhile));
        auto hearing = std::make_shared<FakeHearing>();
        hearing->finishing = std::chrono::milliseconds(20);
        hearing->onFinish = {{u"deploy it"_s, true}};
        Voice voice({fakeRecognizers(hearing), silentMicrophone, {}, {}}, nullptr);
        Tray tray;
        MessageBox box(tray);
        box.setVoice(&voice);
        box.toggleListening();
        box.stopListening();
        // Set directly after stopListening(), within the 20 ms that finishing takes. It plays the
        // part of another session that changes the voice before the box's close is done.
        voice.setPhase(c.meanwhile);
        // The words arrive in all three cases; only the phase left behind differs.
        ASSERT_TRUE(waitUntil([&] { return box.text() == u"deploy it"_s; }));
        EXPECT_EQ(voice.phase(), c.after);
    }
}

// A microphone that can't be opened stops the box's talk and says why above the box, until
// the next talk begins; the talk key's failure is its own card's to tell.
TEST(MessageBox, AMicrophoneThatFailsIsToldAboveTheBox)
{
    const QString deaf = u"Talvo can't hear you. Check the microphone in your sound settings."_s;
    // Throws as soon as the microphone is opened. The return type is spelled out because the body
    // returns nothing it could be deduced from.
    const OpenMicrophone failing = [deaf](SpeechRecognizer::Format, std::function<void(const QByteArray &)>,
                                          std::function<void(float)>) -> std::unique_ptr<AudioInput> {
        throw Error(deaf);
    };
    auto hearing = std::make_shared<FakeHearing>();
    Voice voice({fakeRecognizers(hearing), failing, {}, {}}, nullptr);
    Page p;
    p.box->setLabel(u"Message Talvo"_s);
    p.box->setVoice(&voice);

    voice.listen(TalkKey::Key::fn, {}); // the talk key's
    ASSERT_TRUE(waitUntil([&] { return voice.problem().has_value(); }));
    EXPECT_TRUE(!p.box->hint() || !p.box->hint()->isVisible());
    // The talk key's session is ended and the voice set idle, so that the next failure can only
    // come from the box's own talk.
    awaitTask(voice.finish(true));
    voice.setPhase(Voice::Phase::idle);

    p.box->toggleListening();
    ASSERT_TRUE(waitUntil([&] { return !p.box->isListening(); })) << "the box no longer shows \"Listening…\"";
    ASSERT_NE(p.box->hint(), nullptr);
    EXPECT_TRUE(p.box->hint()->isVisible());
    EXPECT_EQ(p.box->hint()->text(), deaf);
    EXPECT_NE(p.box->overlay()->text(), u"Listening…"_s);
    // Waits for the failed talk to end completely, so that setParts() below does not replace the
    // parts under a session still closing.
    ASSERT_TRUE(waitUntil([&] { return voice.phase() == Voice::Phase::idle; }));
    saveScreen(&p.page, u"composer-box-microphone-failed"_s);

    voice.setParts({fakeRecognizers(hearing), silentMicrophone, {}, {}});
    p.box->toggleListening();
    EXPECT_TRUE(p.box->isListening());
    EXPECT_FALSE(p.box->hint()->isVisible()) << "a new talk takes the sentence down";
    p.box->stopListening();
}

// Plays the box around a DraftKeeper: `text` is the editor's content, which the keeper reads
// through one callback and replaces through the other, and type() is the user. The clock is a
// plain member, so that a draft's age never depends on the real time.
class DraftKeeperTest : public testing::Test
{
protected:
    QString stored(const QString &key) const { return draftText(key, settings, clock); }
    DraftKeeper &keeper()
    {
        if (!m_keeper) {
            m_keeper = std::make_unique<DraftKeeper>([this] { return text; },
                                                     [this](const QString &t) {
                                                         text = t;
                                                         // Reports the keeper's own replacement as a change,
                                                         // as an editor would, so the keeper has to cope with
                                                         // being called back while it shows a draft.
                                                         m_keeper->textChanged();
                                                     },
                                                     settings, [this] { return clock; });
        }
        return *m_keeper;
    }
    void type(const QString &t)
    {
        text = t;
        keeper().textChanged();
    }

    QTemporaryDir folder{TestHome::path() + u"/drafts-XXXXXX"_s};
    Settings settings{folder.filePath(u"drafts.conf"_s)};
    QDateTime clock = now;
    QString text;

private:
    // Built on first use by keeper(). As the last member it is destroyed first, while the
    // settings, text and clock it refers to still exist.
    std::unique_ptr<DraftKeeper> m_keeper;
};

TEST_F(DraftKeeperTest, WritesOncePerPauseAndAtOnceWhenFlushed)
{
    keeper().setKey(u"home"_s);
    // Placed after setKey(), so that only the writes caused by typing are counted.
    QSignalSpy writes(&settings, &Settings::changed);
    for (const QString &t : {u"F"_s, u"Fi"_s, u"Fix"_s})
        type(t);
    EXPECT_TRUE(writes.isEmpty()) << "nothing is written per key";
    EXPECT_TRUE(keeper().pending());
    keeper().flush();
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(stored(u"home"_s), u"Fix"_s);
    type(u"Fix it"_s);
    // No flush here: the keeper's own delay has to write the text.
    ASSERT_TRUE(waitUntil([&] { return !keeper().pending(); }));
    EXPECT_EQ(stored(u"home"_s), u"Fix it"_s);
}

TEST_F(DraftKeeperTest, AKeyChangeShowsThatKeysDraftAndExpiredOnesAreGone)
{
    // Eight days is past the age at which a draft expires, while the one-day-old draft below is
    // still within it.
    saveDraft(u"old task text"_s, u"task:a"_s, settings, now.addSecs(-8 * 86'400));
    saveDraft(u"  keep spaces \n"_s, u"task:b"_s, settings, now.addSecs(-86'400));
    keeper().setKey(u"task:a"_s);
    EXPECT_EQ(text, QString()) << "an expired draft is not shown";
    keeper().setKey(u"task:b"_s);
    // Leading spaces and the final line break survive: a draft is stored exactly as typed.
    EXPECT_EQ(text, u"  keep spaces \n"_s);
    type(u"one"_s);
    // Nothing is flushed first; changing the key has to write the pending text by itself.
    keeper().setKey(u"task:a"_s);
    EXPECT_EQ(stored(u"task:b"_s), u"one"_s) << "the earlier key's text is written before leaving it";
    EXPECT_EQ(text, QString());
}

TEST_F(DraftKeeperTest, TextOfANewConversationMovesToItsId)
{
    keeper().setKey(Drafts::conversationKey(std::nullopt));
    type(u"Plan the release"_s);
    // The new key has no draft of its own, so the text moves along: it is stored under c1 and the
    // entry for the new conversation is emptied.
    keeper().setKey(Drafts::conversationKey(u"c1"_s));
    EXPECT_EQ(text, u"Plan the release"_s);
    EXPECT_EQ(stored(u"conversation:c1"_s), u"Plan the release"_s);
    EXPECT_EQ(stored(u"conversation:new"_s), QString());

    saveDraft(u"earlier"_s, u"conversation:c2"_s, settings, now);
    keeper().setKey(Drafts::conversationKey(std::nullopt));
    type(u"again"_s);
    // This key already has a draft, so it is shown and "again" does not replace it.
    keeper().setKey(Drafts::conversationKey(u"c2"_s));
    EXPECT_EQ(text, u"earlier"_s) << "a key with its own draft keeps it";
}

TEST_F(DraftKeeperTest, APastedFloodIsCutAt100kB)
{
    keeper().setKey(u"home"_s);
    // 60,000 characters of two bytes make 120,000 bytes; the cap of 100,000 leaves 50,000 of them.
    type(QString(60'000, u'é')); // two bytes each
    keeper().flush();
    EXPECT_EQ(stored(u"home"_s), QString(50'000, u'é'));
    // 99,999 bytes and a two-byte letter come to 100,001. Cutting at 100,000 would split the
    // letter, so all of it goes.
    EXPECT_EQ(DraftKeeper::capped(QString(99'999, u'a') + u"é"_s), QString(99'999, u'a')) << "never half a character";
    // U+FEFF takes three bytes in UTF-8, which leaves room for 99,997 letters.
    EXPECT_EQ(DraftKeeper::capped(u"\uFEFF"_s + QString(99'999, u'a')), u"\uFEFF"_s + QString(99'997, u'a'))
        << "a U+FEFF that opens it is a character like the others";
}

TEST(MessageBoxDrafts, HidingTheBoxWritesItsDraft)
{
    QTemporaryDir folder(TestHome::path() + u"/hide-XXXXXX"_s);
    Settings settings(folder.filePath(u"drafts.conf"_s));
    Page p;
    p.box->keepDraft(u"home"_s, settings);
    QTest::keyClicks(p.box->editor(), u"typed"_s);
    // Still empty, because the write waits for a pause in typing; hiding the box must then write
    // at once, without a wait.
    EXPECT_EQ(draftText(u"home"_s, settings, QDateTime::currentDateTimeUtc()), QString());
    p.box->hide();
    EXPECT_EQ(draftText(u"home"_s, settings, QDateTime::currentDateTimeUtc()), u"typed"_s);
}

TEST(AttachMenu, TitlesShowLiterallyAndBusyComputersCannotBeChosen)
{
    Tray tray;
    // The third field tells whether the computer is free. The fourth adds "unverified" when it is
    // false and nothing when it is empty.
    tray.setMacs({{u"m1"_s, u"A&B"_s, true, std::nullopt}, {u"m2"_s, u"lab"_s, false, false}});
    AttachMenu menu(tray);
    menu.setOffersPlaces(true);
    menu.rebuild();
    QMenu *places = nullptr;
    for (QAction *action : menu.menu()->actions()) {
        if (action->menu())
            places = action->menu();
    }
    ASSERT_NE(places, nullptr);
    const QList<QAction *> items = places->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), u"This computer"_s);
    // A single & in a menu text marks a shortcut letter, so the name's own is doubled to show as
    // one.
    EXPECT_EQ(items[1]->text(), u"A&&B’s computer · Free"_s);
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_EQ(items[2]->text(), u"Lab’s computer · Busy · unverified"_s);
    EXPECT_FALSE(items[2]->isEnabled());
    EXPECT_FALSE(items[4]->isEnabled());
    // Choosing a computer stores it as the tray's place, and choosing this one clears the place
    // again.
    items[1]->trigger();
    EXPECT_EQ(tray.place()->talvi, u"m1"_s);
    items[0]->trigger();
    EXPECT_FALSE(tray.place());

    menu.setOffersPlaces(false);
    menu.rebuild();
    EXPECT_EQ(menu.menu()->actions().size(), 3) << "no run target without a gauge, no tasks offered";
    tray.setCapturing(true);
    // The menu takes in the capturing state when it is rebuilt, so the change needs this call
    // before it is checked.
    menu.rebuild();
    EXPECT_FALSE(menu.menu()->actions().first()->isEnabled());
}

TEST(ChipRow, EachChipRemovesOnlyItself)
{
    Tray tray;
    Job job;
    job.id = u"j1"_s;
    job.title = u"Fix <b>login</b> & logout"_s;
    ChipRow row(tray);
    // Returns only jobs whose id it knows, so "gone" stands for an attached task that can't be
    // found.
    row.setTaskSource(
        [job](const QSet<QString> &ids) { return ids.contains(job.id) ? QList<Job>{job} : QList<Job>{}; });
    const Attachment a{Attachment::Kind::file, u"/tmp/0B12DE34-1111-2222-3333-444455556666-a.png"_s};
    const Attachment b{Attachment::Kind::clipboardText, u"/tmp/clipboard-0b12de.txt"_s};
    tray.setItems({a, b});
    tray.setTasks({u"j1"_s, u"gone"_s, u"j1"_s});
    // Two attachments and three task entries, the repeated j1 included, make five chips, with the
    // attachments first. The unknown task gets the plain title "Task".
    ASSERT_EQ(row.chips().size(), 5);
    EXPECT_EQ(row.chips()[2]->title(), u"Fix <b>login</b> & logout"_s);
    EXPECT_EQ(row.chips()[3]->title(), u"Task"_s);
    // The spoken name leaves out the folder and the long id in front of the file's own name.
    EXPECT_EQ(row.chips()[0]->removeButton()->accessibleName(), u"Remove a.png"_s);
    EXPECT_TRUE(row.chips()[0]->removeButton()->focusPolicy() & Qt::TabFocus) << "on the Tab path";

    row.chips()[0]->removeButton()->click();
    EXPECT_EQ(tray.items(), QList<Attachment>{b});
    // The chips are now b, j1, gone and j1, so index 1 is the first j1. Removing it takes out both
    // entries with that id.
    row.chips()[1]->removeButton()->click(); // the task chip now second
    EXPECT_EQ(tray.tasks(), QList<QString>{u"gone"_s}) << "every occurrence of that task, nothing else";

    // The place gets a chip in front of the others, and removing it would mean running on this
    // computer.
    tray.setPlace(RunnerMac{u"m"_s, u"lab"_s, true, std::nullopt});
    EXPECT_EQ(row.chips().first()->title(), u"On Lab’s computer"_s);
    EXPECT_EQ(row.chips().first()->removeButton()->accessibleName(), u"Run it on this computer instead"_s);
    // Without a source the chip for "gone" disappears, which leaves the place and attachment b.
    row.setTaskSource({});
    EXPECT_EQ(row.chips().size(), 2) << "no task chips without offered tasks";
}

} // namespace
} // namespace talvo::test
