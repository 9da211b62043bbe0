/*
 * Tests how the message box measures, places and acts, without any widgets. BoxMetrics counts
 * lines through a function passed in, here one with a fixed character width, and BoxGeometry turns
 * the resulting metrics into rectangles. The remaining tests cover the rules for dictated text,
 * the button slot, key presses and titles, each a function of its arguments. Sizes are exact
 * pixels, so changing one gap or button size shifts several expected values at once.
 */
#include "core/composer/boxmetrics.h"
#include "core/composer/boxrules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvo {
namespace {

// Ten pixels a character, each paragraph wrapping on its own.
int fakeLines(const QString &text, qreal width, int limit)
{
    int lines = 0;
    // An empty paragraph still takes a line, so a trailing newline adds one and empty text counts
    // as one. The width is a real number, so the division keeps its fraction: 360 / 350 rounds up
    // to 2 lines.
    for (const QString &paragraph : text.split(u'\n'))
        lines += std::max(1, int(std::ceil(paragraph.size() * 10 / width)));
    return std::min(lines, limit);
}

TEST(BoxMetricsTest, EditorGrowsByLinesUpToTheBoxsHeight)
{
    struct Case
    {
        const char *what;
        QString text;
        bool usage;
        qreal maximumHeight;
        bool multiline;
        int height;
    };
    const QString long35 = QString(35, u'a'); // 350 px: one row with the gauge, two without room for it
    // Whether the text is multiline is decided at the one-row width of 350, but the height is
    // counted at the full 442. So 36 characters, 360 px, are too wide for the row yet fill one
    // line below it: multiline with a height of 22. Heights are whole lines of 22, and a maximum
    // too small for even one still gives 22.
    const QList<Case> cases{
        {"empty", {}, true, 400, false, 22},
        {"one line", QStringLiteral("hello"), true, 400, false, 22},
        {"fills one row beside the gauge", long35, true, 400, false, 22},
        {"a trailing newline", QStringLiteral("hello\n"), true, 400, true, 44},
        {"wider than the row, one line across", QString(36, u'a'), true, 400, true, 22},
        {"six lines", QStringLiteral("1\n2\n3\n4\n5\n6"), true, 400, true, 132},
        {"capped at maximum 200: six whole lines", QString(40, u'\n'), true, 200, true, 132},
        {"never under a line", QStringLiteral("a\nb\nc"), true, 60, true, 22},
    };
    for (const Case &c : cases) {
        const BoxMetrics metrics = BoxMetrics::measure(c.text, 480, c.usage, true, c.maximumHeight, fakeLines);
        EXPECT_EQ(metrics.isMultiline, c.multiline) << c.what;
        EXPECT_EQ(metrics.editorHeight, c.height) << c.what;
    }
    EXPECT_TRUE(BoxMetrics::measure(QStringLiteral(" \n"), 480, true, true, 400, fakeLines).isBlank);
    // Leaving out the gauge frees its 32 px and a 4 px gap: 350 + 36 = 386. Swapping the 32 px
    // menu for a 4 px spacer frees 28 more, giving 414. A box too narrow for its buttons still
    // yields 1, which keeps the width usable as a divisor.
    EXPECT_EQ(BoxMetrics::oneRowTextWidth(480, true, true), 350);
    EXPECT_EQ(BoxMetrics::oneRowTextWidth(480, false, true), 386);
    EXPECT_EQ(BoxMetrics::oneRowTextWidth(480, false, false), 414) << "a 4 px spacer in the menu's place";
    EXPECT_EQ(BoxMetrics::fullTextWidth(480), 442);
    EXPECT_EQ(BoxMetrics::oneRowTextWidth(50, true, true), 1);
}

TEST(BoxMetricsTest, LinesPastTheCapAreNeverCounted)
{
    QList<int> limits;
    const auto count = [&](const QString &text, qreal width, int limit) {
        limits.append(limit);
        return fakeLines(text, width, limit);
    };
    BoxMetrics::measure(QString(2000, u'\n'), 480, true, true, 200, count);
    // The first count only has to tell one line from more, so it may stop at 2. The second stops
    // at the lines that fit: 134 / 22 gives 6. A very long text therefore costs no more than what
    // can be shown.
    EXPECT_EQ(limits, (QList<int>{2, 6})); // 134 px of room hold six whole lines
}

TEST(BoxGeometryTest, OneRowSitsBetweenMenuAndSlotTwoRowsPutTheButtonsBelow)
{
    BoxMetrics one;
    one.isBlank = false;
    // Across the row: 7 margin, 32 menu, 8 to the editor at 47, 350 of text, 8 to the gauge at
    // 405, 32 and 4 to the slot at 441, whose right edge leaves 7 of the 480. The 22 px editor is
    // centred in the height of 46, hence its top at 12.
    const BoxGeometry row = BoxGeometry::arrange(one, 480, 0, true, true);
    EXPECT_EQ(row.height, 46);
    EXPECT_EQ(row.menu, QRect(7, 7, 32, 32));
    EXPECT_EQ(row.editor, QRect(47, 12, 350, 22));
    EXPECT_EQ(row.gauge, QRect(405, 7, 32, 32));
    EXPECT_EQ(row.slot, QRect(441, 7, 32, 32));
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, so 1
    // is added before the gaps.
    EXPECT_EQ(row.editor.right() + 1 + 4 + 4, row.gauge.left()) << "the editor's padding, then the spacing";

    BoxMetrics two = one;
    two.isMultiline = true;
    two.editorHeight = 44;
    // Downwards: chips from 7 to 37, 10 to the editor at 47, 44 of text to 91, 10 to the buttons
    // at 101, then 32 and a margin of 7 make 140. The editor spans the full text width here
    // because menu and slot sit below it. An absent gauge is a null rectangle.
    const BoxGeometry rows = BoxGeometry::arrange(two, 480, 30, false, true);
    EXPECT_EQ(rows.chips, QRect(7, 7, 466, 30));
    EXPECT_EQ(rows.editor, QRect(19, 47, 442, 44));
    EXPECT_EQ(rows.menu, QRect(7, 101, 32, 32));
    EXPECT_EQ(rows.slot, QRect(441, 101, 32, 32));
    EXPECT_TRUE(rows.gauge.isNull());
    EXPECT_EQ(rows.height, 140);

    // Without attachments a 4 px spacer stands where the menu would, and the editor starts after it.
    const BoxGeometry bare = BoxGeometry::arrange(one, 480, 0, false, false);
    EXPECT_EQ(bare.menu, QRect(7, 7, 4, 32));
    EXPECT_EQ(bare.editor, QRect(19, 12, 414, 22));
    EXPECT_EQ(bare.editor.right() + 1 + 4 + 4, bare.slot.left());
}

TEST(BoxRulesTest, SpokenWordsFollowWhatWasTyped)
{
    // Whitespace at the end of the typed text gives way to one space, and the spoken words are
    // trimmed. If nothing was said, the typed text comes back untouched, spaces included; if
    // nothing was typed, no leading space is added.
    EXPECT_EQ(joinSaid(QStringLiteral("Fix the build\n\n"), QStringLiteral("  on main ")),
              QStringLiteral("Fix the build on main"));
    EXPECT_EQ(joinSaid(QStringLiteral("  typed \n"), QStringLiteral(" \n")), QStringLiteral("  typed \n"));
    EXPECT_EQ(joinSaid(QStringLiteral(" \n"), QStringLiteral(" said ")), QStringLiteral("said"));
}

TEST(BoxRulesTest, SlotShowsStopTalkOrSend)
{
    using In = SendSlot::Inputs;
    struct Case
    {
        const char *what;
        In in;
        bool stop, talkShown, talkEnabled, sendShown;
        const char *talkName;
    };
    // The inputs are positional, in this order: blank, working, something to stop, box listening,
    // voice available, attachments allowed, talk key listening. Listening in the box wins over
    // stop, so dictation can be ended during a turn. Text brings up send, also while working if
    // there is nothing to stop. Without voice the talk button stays only as a disabled hint, and
    // without attachments it goes too. A hidden talk button may still carry its name.
    const QList<Case> cases{
        {"blank, voice", {true, false, false, false, true, true, false}, false, true, true, false, "Talk"},
        {"text, voice", {false, false, false, false, true, true, false}, false, false, false, true, "Talk"},
        {"listening", {false, false, false, true, true, true, false}, false, true, true, false, "Stop listening"},
        {"talk key listens", {true, false, false, false, true, true, true}, false, true, false, false, "Talk"},
        {"talk key, box listens",
         {true, false, false, true, true, true, true},
         false,
         true,
         true,
         false,
         "Stop listening"},
        {"working", {true, true, true, false, true, true, false}, true, false, false, false, ""},
        {"working, nothing to stop", {false, true, false, false, true, true, false}, false, false, false, true, "Talk"},
        {"working while listening",
         {true, true, true, true, true, true, false},
         false,
         true,
         true,
         false,
         "Stop listening"},
        {"no voice",
         {true, false, false, false, false, true, false},
         false,
         true,
         false,
         false,
         "Hold Ctrl+Alt to talk"},
        {"no voice, no attachments", {true, false, false, false, false, false, false}, false, false, false, false, ""},
    };
    for (const Case &c : cases) {
        const SendSlot slot = SendSlot::of(c.in);
        EXPECT_EQ(slot.stop.present, c.stop) << c.what;
        EXPECT_EQ(slot.talk.shown, c.talkShown) << c.what;
        EXPECT_EQ(slot.talk.enabled, c.talkEnabled) << c.what;
        EXPECT_EQ(slot.talk.accessibleName, QString::fromUtf8(c.talkName)) << c.what;
        EXPECT_EQ(slot.send.shown, c.sendShown) << c.what;
        EXPECT_EQ(slot.send.enabled, c.sendShown) << c.what;
    }
    EXPECT_EQ(SendSlot::of({true, true, true, false, false, false, false}).stop.accessibleName, QStringLiteral("Stop"));
}

TEST(BoxRulesTest, ReturnSendsShiftReturnBreaksEscapeStopsThenLeaves)
{
    int stops = 0;
    const auto refuses = [&] {
        ++stops;
        return false;
    };
    const auto takes = [&] {
        ++stops;
        return true;
    };
    struct Case
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool composing;
        bool stopTakes;
        bool hasEscape;
        EditorKey route;
        int stops;
    };
    // Composing is checked first: an input method needs Return and Escape for itself, so neither
    // sends nor stops. Otherwise Escape asks stop exactly once; a true answer ends there, and a
    // false one leads to escape if the box has one, or passes the key on. Of the modifiers tried
    // with Return, only Shift keeps it from sending.
    const QList<Case> cases{
        {"Return", Qt::Key_Return, Qt::NoModifier, false, false, false, EditorKey::send, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, false, false, EditorKey::send, 0},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, false, false, EditorKey::send, 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, false, false, EditorKey::pass, 0},
        {"Return while composing", Qt::Key_Return, Qt::NoModifier, true, false, false, EditorKey::pass, 0},
        {"Escape, a turn stops", Qt::Key_Escape, Qt::NoModifier, false, true, true, EditorKey::stopped, 1},
        {"Escape, nothing to stop", Qt::Key_Escape, Qt::NoModifier, false, false, true, EditorKey::escape, 1},
        {"Escape, no escape", Qt::Key_Escape, Qt::NoModifier, false, false, false, EditorKey::pass, 1},
        {"Escape while composing", Qt::Key_Escape, Qt::NoModifier, true, true, true, EditorKey::pass, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, true, true, EditorKey::pass, 0},
    };
    for (const Case &c : cases) {
        stops = 0;
        // The two lambdas have different types, so one is wrapped to give the conditional a common
        // type. The counter is shared between rows and has to be reset before each.
        const std::function<bool()> stop = c.stopTakes ? std::function<bool()>(takes) : refuses;
        EXPECT_EQ(routeEditorKey(c.key, c.modifiers, c.composing, stop, c.hasEscape), c.route) << c.what;
        EXPECT_EQ(stops, c.stops) << c.what;
    }
}

TEST(BoxRulesTest, ComputersAndTasksAreTitledForTheMenuAndChips)
{
    // The name gets a capital first letter, and the last argument has three states: only a known
    // false adds the unverified note, while true and not known look the same.
    EXPECT_EQ(macTitle(QStringLiteral("lab"), true, std::nullopt), QStringLiteral("Lab’s computer · Free"));
    EXPECT_EQ(macTitle(QStringLiteral("lab"), false, false), QStringLiteral("Lab’s computer · Busy · unverified"));
    EXPECT_EQ(macTitle(QStringLiteral("A&B"), true, true), QStringLiteral("A&B’s computer · Free"));
    EXPECT_EQ(placeTitle(QStringLiteral("lab")), QStringLiteral("On Lab’s computer"));

    Job fix;
    fix.id = QStringLiteral("j1");
    fix.title = QStringLiteral("Fix <b>the</b> build");
    const QList<QString> ids{QStringLiteral("j1"), QStringLiteral("gone")};
    // The result follows the order of the ids. An id with no job in the list keeps its place under
    // the title Task, whereas having no list at all gives no chips.
    EXPECT_EQ(attachedTasks(ids, QList<Job>{fix}),
              (QList<AttachedTask>{{QStringLiteral("j1"), QStringLiteral("Fix <b>the</b> build")},
                                   {QStringLiteral("gone"), QStringLiteral("Task")}}));
    EXPECT_TRUE(attachedTasks(ids, std::nullopt).isEmpty());
}

} // namespace
} // namespace talvo
