/*
 * Checks the kit that settings pages are built from: groups, cards, rows, switches, selects,
 * segmented controls, fields, confirm boxes and the sign-in sheet. Controls are driven with real
 * key presses and clicks, and signal spies tell what the user's action emits from what a setter
 * does silently. Layout is judged on laid-out widgets and, for hairlines, on the pixels drawn.
 * Helpers at the top settle layouts, count lines and move animation time by hand; tests about
 * focus need an active window first. The last test lays out whole pages, saves their pictures and
 * checks the texts they show.
 */
#include "core/platform/reducemotion.h"
#include "support/awaittask.h"
#include "support/layouts.h"
#include "support/screens.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/spinner.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setcard.h"
#include "ui/settings/setcode.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/setfield.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setmeter.h"
#include "ui/settings/setrow.h"
#include "ui/settings/setsectionparts.h"
#include "ui/settings/setsegmented.h"
#include "ui/settings/setselect.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/setvalue.h"
#include "ui/settings/signinsheetframe.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace std::chrono_literals;

// The interface stays with Qt's accessibility cache, so callers use it and do not delete it.
QAccessibleInterface *accessible(QObject *object) { return QAccessible::queryAccessibleInterface(object); }

// Animations' time, moved only by the test: a busy machine neither ends a slide early nor
// skips its middle.
class HandAnimationClock : public QAnimationDriver
{
public:
    // Installed, it takes the place of Qt's own driver for animations, so a test makes it before
    // the animation it wants to steer. Its destructor gives the default driver back to the tests
    // that follow.
    HandAnimationClock() { install(); }
    ~HandAnimationClock() override { uninstall(); }
    qint64 elapsed() const override { return m_now; }
    void pass(qint64 milliseconds)
    {
        // Time moves first, since advance() has the animations read elapsed(). Calls add up:
        // pass(100) and then pass(200) stand at 300.
        m_now += milliseconds;
        advance();
    }

private:
    qint64 m_now = 0;
};

// Lays a group out at `width`, as tall as its rows need there.
void layOut(QWidget &widget, int width)
{
    // The assertion below needs a function that returns void, so the helper hands nothing back;
    // callers read the sizes from their widgets.
    widget.show();
    // A changed label's new height climbs the layouts one turn of the event loop at a time.
    ASSERT_TRUE(test::settleLayouts());
    // Activated once so that the height asked for next comes from settled rows, and again after
    // the resize so that the rows' geometry can be read at once, without another turn of the event
    // loop.
    widget.layout()->activate();
    widget.resize(width, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.layout()->activate();
}

// The hairlines across a card: runs of rows, down the card's middle column, that are neither
// the card's own fill nor its edge.
int hairlines(SetCard &card)
{
    // Reads the picture, not the layout, so it sees what is drawn. The rows must paint nothing of
    // their own at the middle column: any pixel there that differs from the card's fill counts as
    // part of a line.
    const QImage shot = card.grab().toImage();
    const int x = shot.width() / 2;
    const QRgb fill = Palette::sheet.rgb();
    int lines = 0;
    bool inLine = false;
    // Two pixels are left out at the top and at the bottom, so that the card's edge is not taken
    // for a hairline.
    for (int y = 2; y < shot.height() - 2; ++y) {
        const bool line = shot.pixel(x, y) != fill;
        // Counts where a line begins, not each of its pixels: fill, line, line, fill comes to one,
        // so a hairline two pixels thick on a dense screen still counts once.
        lines += line && !inLine;
        inLine = line;
    }
    return lines;
}

TEST(SetGroup, DrawsAHairlineBetweenEachTwoShownRowsOnly)
{
    const struct
    {
        // The last three columns of cases say what hiding does: of three rows, hiding the middle
        // one leaves a single line between the outer two, and hiding the first or the last leaves
        // no line against the card's edge.
        int rows;
        int hidden; // -1: none
        int lines;
    } cases[] = {{0, -1, 0}, {1, -1, 0}, {3, -1, 2}, {3, 1, 1}, {3, 0, 1}, {3, 2, 1}, {1, 0, 0}};
    for (const auto &c : cases) {
        SetGroup group(std::nullopt);
        QList<QWidget *> rows;
        for (int i = 0; i < c.rows; ++i) {
            auto *row = new QWidget;
            row->setFixedHeight(20);
            group.addRow(row);
            rows.append(row);
        }
        // Hidden before the card is first laid out; the second half of the test hides a row after
        // that.
        if (c.hidden >= 0)
            rows.at(c.hidden)->hide();
        layOut(group, 200);
        EXPECT_EQ(hairlines(group.card()), c.lines) << c.rows << " rows, hidden " << c.hidden;
        // An empty card is no taller than its edges. At a height of 2 the scan in hairlines() has
        // no pixel to visit, which is why the count there is 0.
        if (c.rows == 0) {
            EXPECT_EQ(group.card().height(), 2);
        }
    }

    // A row hidden after the card is drawn takes its line away; shown again, brings it back.
    SetGroup group(QStringLiteral("Title"));
    QList<QWidget *> rows;
    for (int i = 0; i < 3; ++i) {
        rows.append(new QWidget);
        rows.last()->setFixedHeight(20);
        group.addRow(rows.last());
    }
    group.show();
    layOut(group, 200);
    EXPECT_EQ(hairlines(group.card()), 2);
    // Layout runs again after each change, because the card's height and the place of its lines
    // depend on which rows are shown.
    rows.last()->hide();
    layOut(group, 200);
    EXPECT_EQ(hairlines(group.card()), 1);
    rows.last()->show();
    layOut(group, 200);
    EXPECT_EQ(hairlines(group.card()), 2);
}

TEST(SetGroup, ShowsTheProblemAboveTheFooterAndLeavesTheGapBelow)
{
    SetGroup group(QStringLiteral("Voice"), QStringLiteral("The footer"));
    group.addRow(new SetRow(QStringLiteral("Row"), new SetValue(QStringLiteral("v"), false)));
    group.setProblem(QStringLiteral("The problem"));
    layOut(group, 400);
    QLabel *problem = nullptr;
    QLabel *footer = nullptr;
    // The two labels are found by their words, as the group is asked here only for its card and
    // the problem's text.
    for (QLabel *label : group.findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("The problem"))
            problem = label;
        if (label->text() == QStringLiteral("The footer"))
            footer = label;
    }
    ASSERT_TRUE(problem && footer);
    // Positions are in the parent's coordinates, so comparing them this way relies on the labels
    // and the card sharing one parent, the group.
    EXPECT_GT(problem->y(), group.card().geometry().bottom());
    EXPECT_GT(footer->y(), problem->geometry().bottom());
    // bottom() is the last pixel inside a rectangle, hence the extra 1: in a group 200 high, a
    // footer whose bottom() is 171 leaves 200 - 171 - 1 = 28 below it.
    EXPECT_EQ(group.height() - footer->geometry().bottom() - 1, 28);
    EXPECT_EQ(group.problem(), QStringLiteral("The problem"));
    // Clearing the problem hides its label and does not delete it, so the pointer found above may
    // still be asked.
    group.setProblem(std::nullopt);
    EXPECT_TRUE(problem->isHidden());
    EXPECT_EQ(accessible(group.findChild<SetHeading *>())->role(), QAccessible::Heading);
    EXPECT_EQ(accessible(group.findChild<SetHeading *>())->text(QAccessible::Name), QStringLiteral("Voice"));
}

// A kit label measures its words with a document of its own: at every width it must come to
// the height that QLabel gives the same words.
TEST(SetText, MeasuresAsTallAsALabelOfTheSameWords)
{
    const struct
    {
        const char *name;
        QString text;
        QMargins margins;
        // 0 leaves the label without a minimum; 220 is wider than two of the widths tried below,
        // so there the words wrap at the minimum and not at the width asked about.
        int minimumWidth;
    } cases[] = {
        {"short", QStringLiteral("Version"), {}, 0},
        {"a sentence",
         QStringLiteral("When this is on, the runner keeps this computer awake while any job runs."),
         {},
         0},
        {"lines of its own", QStringLiteral("First line\nSecond line, a little longer than the first"), {}, 0},
        {"one long word", QStringLiteral("https://example.com/") + QString(60, u'a'), {}, 0},
        {"margins",
         QStringLiteral("A note under the card, with its room to the card and the edges."),
         {16, 6, 16, 10},
         0},
        {"a minimum width", QStringLiteral("Wraps at no less than its minimum width, however narrow."), {}, 220},
    };
    for (const auto &c : cases) {
        // From narrower than a single long word to wide enough for the sentences to stand on one
        // line.
        for (const int width : {40, 150, 333, 600, 2000}) {
            SetText text;
            QLabel label;
            // Both labels get the same font, margins, minimum and words through the same calls, so
            // a difference in height can only come from how each one measures.
            for (QLabel *made : {static_cast<QLabel *>(&text), &label}) {
                makeSetText(made, fontFor(FontRole::reading), Palette::text);
                made->setWordWrap(true);
                made->setContentsMargins(c.margins);
                made->setMinimumWidth(c.minimumWidth);
                made->setText(c.text);
            }
            EXPECT_EQ(text.heightForWidth(width), label.heightForWidth(width)) << c.name << " at " << width;
            // Asked again, and after new words: from memory, then measured anew.
            EXPECT_EQ(text.heightForWidth(width), label.heightForWidth(width)) << c.name << " at " << width;
            // Doubled words at the same width: a height remembered for the old words would now be
            // too small for most cases.
            text.setText(c.text + c.text);
            label.setText(c.text + c.text);
            EXPECT_EQ(text.heightForWidth(width), label.heightForWidth(width)) << c.name << " twice at " << width;
        }
    }
}

TEST(SetRow, ALongLabelWrapsWhileTheControlKeepsItsWidth)
{
    const QString words = QStringLiteral("When this is on, the runner keeps this computer awake while any job runs, "
                                         "and lets it sleep again once the last one ends.");
    for (const int width : {300, 540}) {
        // At both widths the words are too long for one line, so the label has to give way: the
        // button keeps the width it asks for and the row grows past its usual 56.
        SetGroup group(std::nullopt);
        auto *button = new QPushButton(QStringLiteral("Check for Updates…"));
        SetButtonStyle::apply(button);
        auto *row = new SetRow(words, button, QStringLiteral("An explanation under it."));
        group.addRow(row);
        layOut(group, width);
        EXPECT_EQ(button->width(), button->sizeHint().width()) << width;
        EXPECT_EQ(button->height(), 32) << width;
        EXPECT_GT(row->height(), 56) << width;
        const QLabel &label = row->labelView();
        // The label gets at least the height its words need at the width it was given, so no line
        // of it is cut off.
        EXPECT_GE(label.height(), label.heightForWidth(label.width())) << width;
        EXPECT_LE(button->geometry().right(), row->width() - 16) << width;
        // The label names its control.
        EXPECT_EQ(accessible(button)->text(QAccessible::Name), QStringLiteral("Check for Updates…"));
        // Shorter words at the same width: the row shrinks back, not held at its old height.
        row->setLabel(QStringLiteral("Updates"));
        row->setAbout(std::nullopt);
        layOut(group, width);
        EXPECT_EQ(row->height(), 56) << width;
    }
    // A control without words of its own is named by the row's label.
    auto *value = new SetSwitch(QString());
    SetRow row(QStringLiteral("Keep awake"), value);
    EXPECT_EQ(accessible(value)->text(QAccessible::Name), QStringLiteral("Keep awake"));
    // A short row is still 56 px high.
    SetGroup group(std::nullopt);
    // The value's text is far lower than 56, so the height found here is the row's minimum and not
    // that of its contents.
    auto *shortRow = new SetRow(QStringLiteral("Version"), new SetValue(QStringLiteral("0.1.0"), true));
    group.addRow(shortRow);
    layOut(group, 540);
    EXPECT_EQ(shortRow->height(), 56);
}

// A row's words label its control for a screen reader, unless the control is a button named
// by words of its own: that one would be said with the row's words and then its own, the rule
// twice ("bash(npm test:*) Remove bash(npm test:*)").
TEST(SetRow, ItsWordsLabelOnlyAControlTheyName)
{
    struct Case
    {
        const char *name;
        std::function<QWidget *()> control;
        QStringList labels; // what the control is labelled by
    };
    const QString rule = QStringLiteral("bash(npm test:*)");
    // Each case makes its control only when its turn comes, since a control belongs to the one row
    // it is put in. The first button has a spoken name that differs from its face: it shows
    // "Remove" and is said as "Remove bash(npm test:*)".
    const QList<Case> cases{
        {"a Remove button named for its rule",
         [&] { return makeSetButton(QStringLiteral("Remove"), QStringLiteral("Remove ") + rule, true); },
         {}},
        {"a button with words of its own", [] { return new QPushButton(QStringLiteral("Sign out")); }, {}},
        {"a switch", [] { return new SetSwitch(QString()); }, {rule}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetRow row(rule, c.control());
        QStringList labels;
        // Asks which objects label the control, not what it is called. A button with its own words
        // must have none, while the switch, whose name is empty, must have exactly the row's
        // label.
        for (const auto &[label, relation] : accessible(row.control())->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(SetKit, MarkupReadsAsTheWordsThemselves)
{
    const QString markup = QStringLiteral("<b>x</b>");
    // The same markup goes in wherever the kit takes words: title, footer, problem, value, row
    // label, explanation and code. One loop over the labels then covers them all.
    SetGroup group(markup, markup);
    group.setProblem(markup);
    auto *value = new SetValue(markup, true);
    group.addRow(new SetRow(markup, value, markup));
    group.addRow(new SetRow(QStringLiteral("code"), new SetCode(markup)));
    for (QLabel *label : group.findChildren<QLabel *>()) {
        // A label without words has nothing to read or select, so it is passed over.
        if (label->text().isEmpty())
            continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->metaObject()->className();
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus) << "the words are no Tab stop";
        // Plain text is as wide as its angle brackets, never bold.
        if (label->text() == markup && !qobject_cast<SetCode *>(label)) {
            // Read as rich text, the markup would be about as wide as a single bold x. Being at
            // least as wide as all its characters shows that the brackets are drawn.
            EXPECT_GE(label->sizeHint().width(),
                      QFontMetrics(label->font()).horizontalAdvance(markup) + label->contentsMargins().left());
        }
    }

    QWidget window;
    // The box comes back open and without blocking, so the test can look inside it and close it
    // itself.
    QMessageBox *box = askToConfirm(&window, markup, markup, QStringLiteral("Delete"), [] {});
    // Guards the loop below: if no label held the markup, its checks would not run and the test
    // would pass without having looked at anything.
    bool literal = false;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text() == markup) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            literal = true;
        }
    }
    EXPECT_TRUE(literal);
    box->close();
}

TEST(SetConfirm, ReturnNeverDestroysAndCancelSendsNothing)
{
    QWidget window;
    window.show();
    int confirmed = 0;
    QMessageBox *box = askToConfirm(&window, QStringLiteral("Delete it?"), QStringLiteral("It goes for good."),
                                    QStringLiteral("Delete"), [&] { ++confirmed; });
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Both Return and Escape lead to Cancel, so a key pressed by habit does not delete anything.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(confirmed, 0);

    // A second box, since the Return above has already ended the first. It has no explanation,
    // which must be accepted too.
    box =
        askToConfirm(&window, QStringLiteral("Delete it?"), QString(), QStringLiteral("Delete"), [&] { ++confirmed; });
    // The destructive button is found by its role and not by its words; clicking it must run the
    // function exactly once.
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    EXPECT_EQ(confirmed, 1);
}

class SwitchFixture : public testing::Test
{
protected:
    // The setting is shared by the whole process, so it is put back after each test here,
    // including one that stopped early at a failed assertion.
    ~SwitchFixture() override { ReduceMotion::shared().setOn(false); }
};

TEST_F(SwitchFixture, ASwitchAsksAndWaitsForItsOwner)
{
    SetSwitch control(QStringLiteral("Keep awake"));
    control.show();
    // Two signals are kept apart: requested() asks the owner for a new state, and toggled() is
    // Qt's word that the state has changed.
    QSignalSpy requested(&control, &SetSwitch::requested);
    QSignalSpy toggled(&control, &QAbstractButton::toggled);

    QTest::keyClick(&control, Qt::Key_Space);
    QTest::mouseClick(&control, Qt::LeftButton);
    // The key and the click both ask for "on". The owner has not answered the first, so the switch
    // is still off and the second asks for the same thing again.
    ASSERT_EQ(requested.size(), 2);
    for (const auto &arguments : requested)
        EXPECT_EQ(arguments.at(0).toBool(), true);
    EXPECT_FALSE(control.isOn());

    // The owner's answer changes the state without a signal. Otherwise an owner that answers
    // requested() with setOn() would be told of its own change.
    control.setOn(true);
    EXPECT_TRUE(control.isOn());
    EXPECT_EQ(toggled.size(), 0);
    EXPECT_EQ(requested.size(), 2);
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(requested.last().at(0).toBool(), false);

    // Disabled, it neither asks nor changes: the count stays at the 2 requests from before plus
    // the click that asked for "off".
    control.setEnabled(false);
    QTest::keyClick(&control, Qt::Key_Space);
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(requested.size(), 3);
    EXPECT_TRUE(control.isOn());

    // Bound, it flips itself and says so.
    SetSwitch bound(QStringLiteral("Sounds"));
    // Bound, the switch has no owner to wait for: the click changes it at once, and toggled()
    // takes the place of requested().
    bound.setBound(true);
    QSignalSpy boundRequested(&bound, &SetSwitch::requested);
    QSignalSpy boundToggled(&bound, &QAbstractButton::toggled);
    QTest::mouseClick(&bound, Qt::LeftButton);
    EXPECT_TRUE(bound.isOn());
    EXPECT_EQ(boundToggled.size(), 1);
    EXPECT_EQ(boundRequested.size(), 0);

    // Asked while the switch is disabled and on, so the spoken state must follow the switch and
    // not whether it can be used.
    QAccessibleInterface *spoken = accessible(&control);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Keep awake"));
    EXPECT_EQ(spoken->role(), QAccessible::CheckBox);
    EXPECT_TRUE(spoken->state().checked);
}

TEST_F(SwitchFixture, TheThumbSlidesUnlessMotionIsReduced)
{
    SetSwitch control(QStringLiteral("Keep awake"));
    control.show();
    // With motion reduced the thumb is at its end as soon as setOn() returns, with no animation
    // time passed.
    ReduceMotion::shared().setOn(true);
    control.setOn(true);
    EXPECT_EQ(control.position(), 1);

    ReduceMotion::shared().setOn(false);
    // Made before the slide is started, so that the slide runs on this clock and not on real time.
    HandAnimationClock clock;
    control.setOn(false);
    // The slide begins where the thumb stands: the state is already off, but the position has not
    // moved yet.
    EXPECT_EQ(control.position(), 1);
    // Qt takes a started animation into the running ones two queued calls later.
    test::spinFor(0ms);
    test::spinFor(0ms);
    ASSERT_TRUE(clock.isRunning());
    // The thumb is somewhere between the ends after 100 and must have arrived by 300 in all, so
    // the slide may last any time between those two without breaking the test.
    clock.pass(100);
    EXPECT_GT(control.position(), 0);
    EXPECT_LT(control.position(), 1);
    clock.pass(200);
    EXPECT_EQ(control.position(), 0);
}

TEST_F(SwitchFixture, AnOwnerThatAnswersAtOnceMovesTheThumb)
{
    // Qt handles the click around requested(): the answer given inside it must still move the
    // thumb, by mouse and by key, both ways.
    ReduceMotion::shared().setOn(true);
    // Motion is reduced so that the position can be read right after each click; a slide would
    // still be on its way.
    SetSwitch control(QStringLiteral("Share this computer"));
    control.setOn(true);
    control.show();
    // Answers inside the signal itself, while Qt is still handling the press or the click that
    // caused it.
    QObject::connect(&control, &SetSwitch::requested, &control, [&control](bool on) { control.setOn(on); });
    for (const bool byKey : {false, true}) {
        // The switch starts on, so the first request is for off and the next for on. It ends each
        // round on again, ready for the same two steps by key.
        for (const bool on : {false, true}) {
            if (byKey)
                QTest::keyClick(&control, Qt::Key_Space);
            else
                QTest::mouseClick(&control, Qt::LeftButton);
            EXPECT_EQ(control.isOn(), on);
            EXPECT_EQ(control.position(), on ? 1 : 0) << (byKey ? "key" : "mouse");
        }
    }
}

TEST(SetSelect, PicksEmitOnceEachAndSettingTheSelectionEmitsNothing)
{
    // The value "en-US" stands here twice under different labels, to show that a repeated value
    // gets one item in the menu.
    const QList<SetOption<QString>> options{{QStringLiteral("system"), QStringLiteral("System language")},
                                            {QStringLiteral("en-US"), QStringLiteral("English")},
                                            {QStringLiteral("pt-PT"), QStringLiteral("Português (Portugal)")},
                                            {QStringLiteral("en-US"), QStringLiteral("English again")}};
    SetSelect<QString> select(QStringLiteral("Speech language"), options, QStringLiteral("system"));
    select.show();
    QSignalSpy picked(&select, &SetSelectBase::picked);
    QStringList values;
    select.onPicked(&select, [&](const QString &value) { values.append(value); });

    // A value that no option names is shown as it is, and setting it counts as no pick.
    select.setSelection(QStringLiteral("de-DE"));
    EXPECT_EQ(select.faceText(), QStringLiteral("de-DE"));
    EXPECT_EQ(picked.size(), 0);
    // Taken while the face reads "de-DE". The longer label must widen the control at once, with no
    // layout to help it.
    const int narrow = select.width();
    select.setSelection(QStringLiteral("pt-PT"));
    EXPECT_GT(select.width(), narrow);

    QTest::mouseClick(&select, Qt::LeftButton);
    ASSERT_NE(select.menu(), nullptr);
    const QList<QAction *> actions = select.menu()->actions();
    // Four options make three items, as the second "en-US" is left out. That puts "pt-PT" at index
    // 2, where the check mark is expected.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions.at(2)->isChecked());
    for (QAction *action : actions)
        action->trigger();
    // One signal for each item triggered and, through onPicked(), one value each in the same
    // order. The last pick stays as the selection.
    EXPECT_EQ(picked.size(), 3);
    EXPECT_EQ(values, (QStringList{QStringLiteral("system"), QStringLiteral("en-US"), QStringLiteral("pt-PT")}));
    EXPECT_EQ(select.selection(), QStringLiteral("pt-PT"));

    QAccessibleInterface *spoken = accessible(&select);
    // The name says what is being chosen, and the description says the present choice.
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Speech language"));
    EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("Português (Portugal)"));

    // Space, Return and Alt+Down each open a menu of their own.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}};
    for (const auto &k : keys) {
        // Kept to compare with: a key that opens a menu puts a different one in its place, so the
        // pointer tells whether the key did anything.
        QMenu *before = select.menu();
        before->close();
        QTest::keyClick(&select, k.key, k.modifiers);
        EXPECT_NE(select.menu(), before) << k.key;
        ASSERT_NE(select.menu(), nullptr);
        EXPECT_TRUE(select.menu()->isVisible()) << k.key;
    }
    select.menu()->close();
    // A plain Down does not.
    QMenu *last = select.menu();
    QTest::keyClick(&select, Qt::Key_Down);
    // The same pointer as before means that no menu was made, and the count of picks shows that
    // the key did not change the selection either.
    EXPECT_EQ(select.menu(), last);
    EXPECT_EQ(picked.size(), 3);

    // An empty optional that no option names reads as a dash.
    SetSelect<std::optional<QString>> optional(QStringLiteral("Who"), {{QStringLiteral("mia"), QStringLiteral("Mia")}},
                                               std::nullopt);
    // The dash stands for "nothing chosen", which is not the same as a held value that the options
    // lack: that one shows its own text.
    EXPECT_EQ(optional.faceText(), QStringLiteral("—"));
}

// A value the runner holds that no option names is offered, marked, after the options: the
// face never names what the list lacks. Choosing it picks nothing; an empty optional adds no item.
TEST(SetSelect, AHeldValueNoOptionNamesIsOfferedAsItsOwnChoice)
{
    const QList<SetOption<QString>> sizes{{QStringLiteral("small"), QStringLiteral("4 cores · 8 GB · 30 GB of disk")},
                                          {QStringLiteral("large"), QStringLiteral("6 cores · 12 GB · 60 GB of disk")}};
    SetSelect<QString> select(QStringLiteral("Each job gets"), sizes, QStringLiteral("half"));
    select.show();
    QSignalSpy picked(&select, &SetSelectBase::picked);
    select.openMenu();
    ASSERT_NE(select.menu(), nullptr);
    QList<QAction *> items = select.menu()->actions();
    // Two options and the held "half" after them. Only the held item is checked, and the face
    // reads the same words as that item.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("half"));
    EXPECT_EQ(select.faceText(), items.at(2)->text());
    EXPECT_TRUE(items.at(2)->isChecked());
    EXPECT_FALSE(items.at(0)->isChecked() || items.at(1)->isChecked());
    test::saveScreen(select.menu(), QStringLiteral("set-select-held-value"));
    // The held item is there to be seen. Triggering it changes nothing, so no pick is reported and
    // the selection stays.
    items.at(2)->trigger();
    EXPECT_EQ(picked.size(), 0);
    EXPECT_EQ(select.selection(), QStringLiteral("half"));
    select.menu()->close();

    // Once the value is one of the options the menu holds only them.
    select.setSelection(QStringLiteral("large"));
    select.openMenu();
    items = select.menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items.at(1)->isChecked());
    select.menu()->close();

    SetSelect<std::optional<QString>> none(QStringLiteral("Who"), {{QStringLiteral("mia"), QStringLiteral("Mia")}},
                                           std::nullopt);
    none.openMenu();
    ASSERT_NE(none.menu(), nullptr);
    // Just the option for Mia: an empty optional has no words of its own to offer as an item.
    EXPECT_EQ(none.menu()->actions().size(), 1);
    none.menu()->close();
}

TEST(SetSelect, AMenuLeftOpenAcrossAChangePicksTheValueItShowedWhileItIsStillOffered)
{
    const QList<SetOption<QString>> shown{{QStringLiteral("mia"), QStringLiteral("Mia")},
                                          {QStringLiteral("ana"), QStringLiteral("Ana")},
                                          {QStringLiteral("joe"), QStringLiteral("Joe")}};
    const struct
    {
        const char *name;
        // Replaces the options while the menu made from the old ones is still open.
        QList<SetOption<QString>> now; // the options by the time the user picks
        int item; // of the menu as it opened
        // Empty where the value of the item chosen is no longer offered; then nothing is picked
        // and "joe" stays.
        std::optional<QString> picked;
    } cases[] = {
        {"reordered", {shown.at(2), shown.at(0), shown.at(1)}, 0, QStringLiteral("mia")},
        {"shrunk under the item", {shown.at(0)}, 2, std::nullopt},
        {"the item's value gone", {shown.at(1), shown.at(2)}, 0, std::nullopt},
        {"relabelled", {{QStringLiteral("ana"), QStringLiteral("Ana P.")}, shown.at(0)}, 1, QStringLiteral("ana")},
    };
    for (const auto &c : cases) {
        SetSelect<QString> select(QStringLiteral("Shared with"), shown, QStringLiteral("joe"));
        QStringList values;
        select.onPicked(&select, [&](const QString &value) { values.append(value); });
        select.openMenu();
        ASSERT_NE(select.menu(), nullptr);
        // Taken before the options change and triggered after it: the items must outlive
        // setOptions() and still stand for the values they showed.
        const QList<QAction *> items = select.menu()->actions();
        select.setOptions(c.now);
        // An item goes by its value, not its place. In "reordered" item 0 showed Mia; place 0 now
        // holds Joe, and the pick must still be "mia". In "relabelled" item 1 showed Ana; place 1
        // now holds Mia, and "ana" is picked though her label has changed.
        items.at(c.item)->trigger();
        EXPECT_EQ(values, c.picked ? QStringList{*c.picked} : QStringList()) << c.name;
        EXPECT_EQ(select.selection(), c.picked.value_or(QStringLiteral("joe"))) << c.name;
        select.menu()->close();
    }
}

TEST(SetSegmented, LeftAndRightMoveTheChoice)
{
    // The underscore is there because auto is a keyword. A local enum shows that the control takes
    // any type of value, not just text.
    enum class Mode { ask, auto_, plan };
    SetSegmented<Mode> control(QStringLiteral("Mode"),
                               {{Mode::ask, QStringLiteral("Ask")},
                                {Mode::auto_, QStringLiteral("Auto")},
                                {Mode::plan, QStringLiteral("Plan")}},
                               Mode::ask);
    control.show();
    QSignalSpy picked(&control, &SetSegmentedBase::picked);
    QList<SetSegment *> segments = control.segments();
    ASSERT_EQ(segments.size(), 3);

    // The choice stops at each end and does not go round, and a key that moves nothing reports
    // nothing.
    QTest::keyClick(segments.at(0), Qt::Key_Left); // already the first
    EXPECT_EQ(picked.size(), 0);
    QTest::keyClick(segments.at(0), Qt::Key_Right);
    EXPECT_EQ(control.selection(), Mode::auto_);
    QTest::keyClick(segments.at(1), Qt::Key_Right);
    EXPECT_EQ(control.selection(), Mode::plan);
    QTest::keyClick(segments.at(2), Qt::Key_Right); // already the last
    QTest::keyClick(segments.at(2), Qt::Key_Left);
    EXPECT_EQ(control.selection(), Mode::auto_);
    // Right, Right and Left each moved the choice, which makes 3; the Right pressed on the last
    // segment is not counted.
    EXPECT_EQ(picked.size(), 3);
    EXPECT_TRUE(segments.at(1)->isChecked());
    EXPECT_FALSE(segments.at(2)->isChecked());

    // A click on another segment is the fourth pick. Clicking the chosen one again neither reports
    // a pick nor unchecks it, so one segment stays chosen.
    QTest::mouseClick(segments.at(0), Qt::LeftButton);
    EXPECT_EQ(control.selection(), Mode::ask);
    QTest::mouseClick(segments.at(0), Qt::LeftButton); // the chosen one again
    EXPECT_EQ(picked.size(), 4);
    EXPECT_TRUE(segments.at(0)->isChecked());

    // Set by the owner, the choice moves without a signal, as with the other controls of the kit.
    control.setSelection(Mode::plan);
    EXPECT_EQ(picked.size(), 4);
    EXPECT_TRUE(segments.at(2)->isChecked());
    EXPECT_EQ(accessible(&control)->text(QAccessible::Name), QStringLiteral("Mode"));
    EXPECT_TRUE(accessible(segments.at(2))->state().checked);
}

// A click gives a control the keyboard's focus, as Qt's own controls take it, without the
// ring: Space then acts on the control clicked, and Tab goes on from it.
TEST(SetKit, AClickedControlTakesTheFocus)
{
    enum class Mode { ask, plan };
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *toggle = new SetSwitch(QStringLiteral("Keep awake"));
    // Bound, so that a click or Space flips it with no owner in the test to answer.
    toggle->setBound(true);
    auto *mode = new SetSegmented<Mode>(
        QStringLiteral("Mode"), {{Mode::ask, QStringLiteral("Ask")}, {Mode::plan, QStringLiteral("Plan")}}, Mode::ask);
    auto *after = new QLineEdit;
    for (QWidget *part : std::initializer_list<QWidget *>{before, toggle, mode, after})
        column->addWidget(part);
    window.show();
    // Keyboard focus exists only in the active window, so the test waits for that before it checks
    // any focus.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Focus is put elsewhere first, so that finding it on the switch afterwards is the click's
    // doing.
    before->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(toggle->hasFocus());
    EXPECT_FALSE(toggle->showsFocusRing());
    // Sent to whatever holds the focus and not to the switch by name, so the flip proves where the
    // keys go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(toggle->isOn()) << "Space reaches the switch clicked";

    // A click on a segment not chosen chooses it, and the chosen segment has the keys.
    before->setFocus(Qt::TabFocusReason);
    SetSegment *plan = mode->segments().at(1);
    QTest::mouseClick(plan, Qt::LeftButton);
    EXPECT_EQ(mode->selection(), Mode::plan);
    EXPECT_TRUE(plan->hasFocus());
    EXPECT_FALSE(plan->showsFocusRing());
    // Left moves the choice back to Ask from the segment that was clicked, again through the focus
    // alone.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(mode->selection(), Mode::ask);
    // Tab leaves the whole control for the field after it, and does not stop at the other segment.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST(SetField, ASecretFieldMasksAndTheFocusMakesItHot)
{
    SetField secret(QStringLiteral("Token"), QStringLiteral("Paste the token"), true, 220);
    EXPECT_EQ(secret.edit().echoMode(), QLineEdit::Password);
    // Masking covers only what is drawn. The hints tell input methods that the text is hidden and
    // sensitive, so they are checked apart from the echo mode.
    EXPECT_TRUE(secret.edit().inputMethodHints() & Qt::ImhHiddenText);
    EXPECT_TRUE(secret.edit().inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(secret.edit().inputMethodHints() & Qt::ImhNoPredictiveText);
    EXPECT_EQ(secret.width(), 220);
    EXPECT_EQ(accessible(&secret.edit())->text(QAccessible::Name), QStringLiteral("Token"));

    // An ordinary field shows its text but still asks for no word prediction.
    SetField plain(QStringLiteral("Name"), QString(), false, 180);
    EXPECT_EQ(plain.edit().echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(plain.edit().inputMethodHints() & Qt::ImhNoPredictiveText);

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new SetField(QStringLiteral("Token"), QString(), true, 220);
    auto *button = new QPushButton(QStringLiteral("Save"));
    column->addWidget(field);
    column->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy edited(field, &SetField::edited);
    // Text set by the program is not an edit, so the owner is not told of it.
    field->setText(QStringLiteral("silent"));
    EXPECT_EQ(edited.size(), 0);
    // Hot follows the focus of the line edit inside, though it is asked of the field around it,
    // and goes when the button takes the focus.
    field->edit().setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(field->isHot());
    button->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(field->isHot());
}

TEST(SetKit, TabVisitsEachControlOfAGroupInOrder)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *group = new SetGroup(QStringLiteral("Everything"), QStringLiteral("A footer to pass over."));
    auto *toggle = new SetSwitch(QStringLiteral("On"));
    auto *select =
        new SetSelect<int>(QStringLiteral("Count"), {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 1);
    // The value 2 is chosen, which is the segment at index 1. The control is one stop for Tab, at
    // its chosen segment, so the other two are absent from the order expected below.
    auto *segmented = new SetSegmented<int>(
        QStringLiteral("Size"), {{1, QStringLiteral("S")}, {2, QStringLiteral("M")}, {3, QStringLiteral("L")}}, 2);
    auto *field = new SetField(QStringLiteral("Name"), QString(), false, 160);
    auto *button = new QPushButton(QStringLiteral("Apply"));
    SetButtonStyle::apply(button);
    group->addRow(new SetRow(QStringLiteral("Switch"), toggle, QStringLiteral("Selectable words between.")));
    group->addRow(new SetRow(QStringLiteral("Select"), select));
    group->addRow(new SetRow(QStringLiteral("Segmented"), segmented));
    group->addRow(new SetRow(QStringLiteral("Field"), field));
    group->addRow(new SetRow(QStringLiteral("Button"), button));
    layout->addWidget(group);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    toggle->setFocus(Qt::TabFocusReason);
    // Ends with the switch again: Tab goes round from the last control to the first. The title,
    // the footer and the explanation in the first row can be selected with the mouse but are not
    // in the list.
    const QList<QWidget *> expected{toggle, select, segmented->segments().at(1), &field->edit(), button, toggle};
    QList<QWidget *> reached{QApplication::focusWidget()};
    for (qsizetype step = 1; step < expected.size(); ++step) {
        // Pressed on the widget reached last, so each step starts from where the one before really
        // led and not from where it should have led.
        QTest::keyClick(reached.last(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, expected);
    // A button with the focus is hot, as under the pointer.
    button->setFocus(Qt::TabFocusReason);
    // Hotness eases towards 1, so it is waited for and not read at once.
    EXPECT_TRUE(test::waitUntil([&] { return SetButtonStyle::hotness(button) == 1; }));
    // A focused button may go: its focus is taken once only its QWidget part is left, which
    // nothing may ask as a button (a sanitized run sees it).
    delete button;
    // Deleting the button must also take it out of the window it was laid in.
    EXPECT_FALSE(window.findChild<QPushButton *>());
}

struct Person
{
    QString id;
    QString name;

    // Compares the name as well as the id, so a renamed person is unequal to the old one although
    // the key is the same.
    bool operator==(const Person &) const = default;
};

TEST(SetCard, KeyedRowsAreKeptMovedAndUpdatedInPlace)
{
    // The four functions below are what the keyed rows are checked with: a key for each person, a
    // counted maker, an updater that rewrites a row in place, and a reader of the words now shown.
    SetCard card;
    int made = 0;
    const auto keyOf = [](const Person &person) { return person.id; };
    const auto make = [&](const Person &person) {
        ++made;
        return new QLabel(person.name);
    };
    const auto update = [](QWidget *row, const Person &person) { static_cast<QLabel *>(row)->setText(person.name); };
    const auto texts = [&] {
        QStringList shown;
        for (QWidget *row : card.rows())
            shown.append(static_cast<QLabel *>(row)->text());
        return shown;
    };
    // A row added without a key. It stands first through every setRows() below, the empty one
    // included.
    card.addRow(new QLabel(QStringLiteral("fixed")));
    const Person mia{QStringLiteral("m"), QStringLiteral("Mia")};
    const Person al{QStringLiteral("a"), QStringLiteral("Al")};
    const Person bo{QStringLiteral("b"), QStringLiteral("Bo")};

    // The call has its own parentheses because the macro would otherwise split its arguments at
    // the commas inside the braces. Three rows are new, so the first count is 3 and the rest are
    // 0.
    EXPECT_EQ((card.setRows<Person>({mia, al, bo}, keyOf, make, update)), (SetCard::Changes{3, 0, 0, 0}));
    // Becomes null when the row is deleted, so it tells both that the row was kept through an
    // update and, at the end, that it is gone.
    QPointer<QWidget> alRow = card.row(QStringLiteral("a"));
    EXPECT_EQ(
        texts(),
        (QStringList{QStringLiteral("fixed"), QStringLiteral("Mia"), QStringLiteral("Al"), QStringLiteral("Bo")}));

    // Nothing changed: nothing touched.
    EXPECT_EQ((card.setRows<Person>({mia, al, bo}, keyOf, make, update)), SetCard::Changes{});

    // One renamed, one gone, one moved, one new, and a repeated key that the first holds.
    const Person alRenamed{QStringLiteral("a"), QStringLiteral("Alan")};
    const Person zed{QStringLiteral("z"), QStringLiteral("Zed")};
    const Person impostor{QStringLiteral("z"), QStringLiteral("Not Zed")};
    // From Mia, Al, Bo to Bo, Zed, Alan: Zed is added, Al's row gets its new name, Mia's is
    // removed. The second person with key "z" is dropped, so Zed keeps the row and "Not Zed" is
    // not shown.
    const SetCard::Changes changes = card.setRows<Person>({bo, zed, alRenamed, impostor}, keyOf, make, update);
    EXPECT_EQ(changes.added, 1);
    EXPECT_EQ(changes.updated, 1);
    EXPECT_EQ(changes.removed, 1);
    EXPECT_EQ(
        texts(),
        (QStringList{QStringLiteral("fixed"), QStringLiteral("Bo"), QStringLiteral("Zed"), QStringLiteral("Alan")}));
    // The renamed row is the same widget as before, now in another place. Together with the count
    // of 4 made, three at first and Zed, this shows that nothing was rebuilt.
    EXPECT_EQ(card.row(QStringLiteral("a")), alRow.data());
    EXPECT_EQ(card.row(QStringLiteral("m")), nullptr);
    EXPECT_EQ(made, 4);

    // An empty list takes away every keyed row, and they are deleted by the time the call returns,
    // as the null pointer below shows.
    card.setRows<Person>({}, keyOf, make, update);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("fixed")});
    EXPECT_TRUE(alRow.isNull());
}

// A page of groups on the window's colour, as a settings page lays them.
struct Page
{
    // Declared before the column, which is laid on it: members are built in this order.
    QWidget window;
    QVBoxLayout *column = new QVBoxLayout(&window);

    Page() { column->setContentsMargins(24, 20, 24, 0); }

    // The layout makes the group a child of the window, so the page deletes it; the pointer
    // returned is for adding rows.
    SetGroup *group(const QString &title, std::optional<QString> footer = std::nullopt)
    {
        auto *made = new SetGroup(title, std::move(footer));
        column->addWidget(made);
        return made;
    }

    void save(const QString &name)
    {
        // The stretch takes up spare height so that the groups keep theirs. It goes in after the
        // last group, so a page is saved once, when it is complete.
        column->addStretch(1);
        // heightForWidth() gives -1 for a window whose layout does not depend on its width, and
        // then the size hint is used.
        window.resize(600, window.heightForWidth(600) > 0 ? window.heightForWidth(600) : window.sizeHint().height());
        window.show();
        test::spinFor(350ms); // eases settle
        test::saveScreen(&window, name);
    }
};

TEST(SignInSheetFrame, EveryWayOutButFinishingCancelsOnce)
{
    // The first three are ways of giving up and must cancel exactly once, even when rejected
    // twice. The last two finish first, after which no cancel may follow.
    enum class Way { escape, closeBox, rejectTwice, finish, finishThenEscape };
    const struct
    {
        Way way;
        int cancels;
    } cases[] = {
        {Way::escape, 1}, {Way::closeBox, 1}, {Way::rejectTwice, 1}, {Way::finish, 0}, {Way::finishThenEscape, 0}};
    for (const auto &c : cases) {
        QWidget window;
        window.resize(600, 400);
        window.show();
        // The sheet deletes itself once closed, so the test holds a pointer that turns null and
        // does not delete it.
        QPointer<SignInSheetFrame> sheet = new SignInSheetFrame(420, &window);
        int cancels = 0;
        sheet->setCancel([&cancels] { ++cancels; });
        sheet->addTitle(QStringLiteral("Sign in to <b>x</b>"));
        QPushButton *button = sheet->makeButton(QStringLiteral("Cancel"));
        sheet->addButtonRow()->addWidget(button);
        sheet->open();
        // An auto-default button in a dialog is pressed by Return, so Return in the sheet would
        // have set off Cancel.
        EXPECT_FALSE(button->autoDefault());
        switch (c.way) {
        case Way::escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case Way::closeBox:
            sheet->close();
            break;
        case Way::rejectTwice:
            sheet->reject();
            sheet->reject();
            break;
        case Way::finish:
            sheet->finish();
            break;
        case Way::finishThenEscape:
            sheet->finish();
            // Checked because finish() may already have let the sheet be deleted.
            if (sheet)
                sheet->reject();
            break;
        }
        EXPECT_EQ(cancels, c.cancels) << int(c.way);
        // A deletion put off with deleteLater() waits for the event loop, which the test does not
        // run, so those events are delivered by hand before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheet.isNull()) << "a closed sheet is deleted";
    }
}

TEST(SetKitScreens, EveryControlEachStateAndTheMeters)
{
    {
        // Each block has a page of its own, so one page's window is gone before the next one is
        // shown.
        Page page;
        SetGroup *group = page.group(QStringLiteral("Every control"), QStringLiteral("A footer explains the group."));
        auto *on = new SetSwitch(QStringLiteral("Keep awake"));
        on->setOn(true);
        group->addRow(new SetRow(QStringLiteral("Keep this computer awake"), on,
                                 QStringLiteral("While a job runs, and for a minute after.")));
        group->addRow(new SetRow(QStringLiteral("Speech language"),
                                 new SetSelect<QString>(QStringLiteral("Speech language"),
                                                        {{QStringLiteral("system"), QStringLiteral("System language")}},
                                                        QStringLiteral("system"))));
        group->addRow(
            new SetRow(QStringLiteral("Mode"),
                       new SetSegmented<int>(
                           QStringLiteral("Mode"),
                           {{0, QStringLiteral("Ask")}, {1, QStringLiteral("Auto")}, {2, QStringLiteral("Plan")}}, 1)));
        group->addRow(new SetRow(QStringLiteral("Host"),
                                 new SetField(QStringLiteral("Host"), QStringLiteral("mac-mini.local"), false, 200)));
        auto *button = new QPushButton(QStringLiteral("Check for Updates…"));
        SetButtonStyle::apply(button);
        group->addRow(new SetRow(QStringLiteral("Updates"), button));
        group->addRow(new SetRow(QStringLiteral("Runner"), new SetValue(QStringLiteral("Connected"), true)));
        group->addRow(new SetRow(QStringLiteral("Command"), new SetCode(QStringLiteral("talvid --serve"))));
        auto *meter = new SetMeter(62);
        // The width is fixed here so that the meter takes the same room in the picture whatever
        // its row would give it.
        meter->setFixedWidth(200);
        group->addRow(new SetRow(QStringLiteral("This week"), meter));
        group->addRow(new SetRow(QStringLiteral("Loading"), new SpinnerView(16, QStringLiteral("Loading"))));
        group->setProblem(QStringLiteral("The runner did not answer."));
        page.save(QStringLiteral("settings-kit-controls"));
        // Comes after save(), which shows the window and lets it settle. The list takes in words
        // drawn by the controls themselves, such as the three segments and the field's
        // placeholder.
        EXPECT_TRUE(test::shows(&page.window,
                                {QStringLiteral("Every control"), QStringLiteral("A footer explains the group."),
                                 QStringLiteral("Keep this computer awake"), QStringLiteral("While a job runs"),
                                 QStringLiteral("System language"), QStringLiteral("Ask"), QStringLiteral("Auto"),
                                 QStringLiteral("Plan"), QStringLiteral("mac-mini.local"),
                                 QStringLiteral("Check for Updates…"), QStringLiteral("Connected"),
                                 QStringLiteral("talvid --serve"), QStringLiteral("The runner did not answer.")}));
    }
    {
        Page page;
        SetGroup *switches = page.group(QStringLiteral("Switches"));
        // Both states, each enabled and disabled, so the picture holds all four looks of a switch
        // side by side.
        const struct
        {
            const char *label;
            bool on;
            bool enabled;
        } states[] = {
            {"On", true, true}, {"Off", false, true}, {"On, disabled", true, false}, {"Off, disabled", false, false}};
        for (const auto &state : states) {
            auto *control = new SetSwitch(QString::fromUtf8(state.label));
            // The state is set by the owner's call, which works with no user action; disabling
            // comes after it and leaves the state as it is.
            control->setOn(state.on);
            control->setEnabled(state.enabled);
            switches->addRow(new SetRow(QString::fromUtf8(state.label), control));
        }
        SetGroup *buttons = page.group(QStringLiteral("Buttons"));
        auto *destroy = new QPushButton(QStringLiteral("Delete"));
        SetButtonStyle::apply(destroy);
        SetButtonStyle::setDestructive(destroy);
        buttons->addRow(new SetRow(QStringLiteral("Destructive"), destroy));
        auto *off = new QPushButton(QStringLiteral("Run now"));
        SetButtonStyle::apply(off);
        off->setEnabled(false);
        buttons->addRow(new SetRow(QStringLiteral("Disabled"), off));
        SetGroup *fields = page.group(QStringLiteral("Fields"));
        auto *secret = new SetField(QStringLiteral("Token"), QStringLiteral("Paste the token"), true, 220);
        // A recognisable text, so that the check at the end of this block can search for it among
        // everything the page shows.
        secret->setText(QStringLiteral("not-a-real-token"));
        fields->addRow(new SetRow(QStringLiteral("Focused secret"), secret));
        fields->addRow(new SetRow(QStringLiteral("Resting"),
                                  new SetField(QStringLiteral("Name"), QStringLiteral("Prompt"), false, 220)));
        // Shown and made active before save(), since the field can take the focus only in an
        // active window and the picture is meant to show it focused.
        page.window.show();
        QApplication::setActiveWindow(&page.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
        secret->edit().setFocus(Qt::OtherFocusReason);
        page.save(QStringLiteral("settings-kit-states"));
        EXPECT_TRUE(secret->edit().hasFocus());
        EXPECT_TRUE(test::shows(&page.window,
                                {QStringLiteral("On, disabled"), QStringLiteral("Off, disabled"),
                                 QStringLiteral("Delete"), QStringLiteral("Run now"), QStringLiteral("Prompt")}));
        // Searches all the shown texts joined together, so the secret would be found in any widget
        // of the page and not just in its own field.
        EXPECT_FALSE(test::shownTexts(&page.window).join(u'\n').contains(QStringLiteral("not-a-real-token")))
            << "a secret field never shows its text";
    }
    {
        Page page;
        SetGroup *meters = page.group(QStringLiteral("Meters"));
        for (const double used : {40.0, 85.0, 97.0}) {
            auto *meter = new SetMeter(used);
            meter->setFixedWidth(240);
            // The meter's spoken name is also the row's label, which puts on the screen the words
            // a screen reader would say, where shows() can find them.
            meters->addRow(new SetRow(meter->accessibleName(), meter));
        }
        page.save(QStringLiteral("settings-kit-meters"));
        QStringList names;
        for (const SetMeter *meter : page.window.findChildren<SetMeter *>())
            names.append(meter->accessibleName());
        // The count comes first, so that a meter missing from the page fails here and does not
        // merely shorten the list looked for below.
        ASSERT_EQ(names.size(), 3);
        EXPECT_TRUE(test::shows(&page.window, names));
    }
}

} // namespace
} // namespace talvo
