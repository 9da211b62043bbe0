/*
 * Drives ask cards with synthetic keys, clicks and focus changes, then checks the answers, the
 * pills, the layout and the painted pixels. `Fixture` puts a card in a shown, active `Page` and
 * asks for the focus before the test body begins. Answers come back through the content's
 * callbacks into `Outcome`, while a key the card ignores travels on to its parent, where `Page`
 * records it; together they tell an answered key from a swallowed one. Tests that need neither
 * build a bare card instead.
 */
#include "ui/design/askcard.h"
#include "support/awaittask.h"
#include "ui/design/insetbox.h"
#include "ui/design/metrics.h"
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/textblock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The answer is the label in lower case, so a test that offers `Delete` expects `delete` back.
CardOption option(const QString &label, bool recommended = false, CardOption::Role role = CardOption::Role::plain,
                  std::optional<QString> detail = std::nullopt)
{
    return CardOption{label, label.toLower(), std::move(detail), recommended, role};
}

// A page that holds one card and records the keys the card passes on.
class Page : public QWidget
{
public:
    QList<int> passedOn;

protected:
    // Qt offers a key event that a widget ignores to its parent, so a key sent to the card ends up
    // here only if the card did not accept it. The base class is not called, so nothing else acts
    // on the key.
    void keyPressEvent(QKeyEvent *event) override { passedOn.append(event->key()); }
};

struct Outcome
{
    QStringList chosen;
    int later = 0;
};

struct Fixture
{
    Page page;
    AskCard *card = nullptr;
    Outcome outcome;

    Fixture(QList<CardOption> options, bool withLater, bool busy = false, bool keyboard = true)
    {
        AskContent content;
        content.kind = QStringLiteral("Question");
        content.title = QStringLiteral("Which way?");
        content.options = std::move(options);
        content.busy = busy;
        content.keyboardEnabled = keyboard;
        // The callbacks hold `this`, so the fixture must stay at one address; its QWidget member
        // already rules out copying and moving it.
        content.onChoose = [this](const CardOption &chosen) { outcome.chosen.append(chosen.answer); };
        if (withLater)
            content.onLater = [this] { ++outcome.later; };
        auto *layout = new QVBoxLayout(&page);
        card = new AskCard(std::move(content));
        layout->addWidget(card);
        page.resize(480, 240);
        page.show();
        // hasFocus() is true only in the active window, so the window is activated before the card
        // asks for the focus.
        QApplication::setActiveWindow(&page);
        card->requestFocus();
    }
};

TEST(AskCard, KeysAnswerTheFocusedCardAndPassOnWhatItDoesNotHandle)
{
    const QList<CardOption> three{option(QStringLiteral("Yes"), true),
                                  option(QStringLiteral("Delete"), false, CardOption::Role::destructive),
                                  option(QStringLiteral("No"))};
    // Both options are recommended and both have the plain role, so only their words mark `Deny`
    // as a refusal. Return has to pass over it and give `allow`, the second option.
    const QList<CardOption> refusalFirst{option(QStringLiteral("Deny"), true), option(QStringLiteral("Allow"), true)};
    const QList<CardOption> onlyRefusals{option(QStringLiteral("Deny"), true), option(QStringLiteral("Stop"))};

    enum class Result { chosen, later, consumed, passedOn };
    struct Case
    {
        const char *name;
        QList<CardOption> options;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool busy;
        bool withLater;
        Result result;
        QString chosen = {};
        bool autoRepeat = false;
        bool keyboard = true;
    };
    // Digits count from 1: with `three`, 2 gives the second option, `delete`, and 4 lies past the
    // end, so the page gets it. The busy rows also offer Later, so Escape has something it could
    // do and still has to reach the page.
    const Case cases[] = {
        {"2 picks even a destructive option", three, Qt::Key_2, Qt::NoModifier, false, false, Result::chosen,
         QStringLiteral("delete")},
        {"4 with three options", three, Qt::Key_4, Qt::NoModifier, false, false, Result::passedOn},
        {"Return takes the recommended answer", three, Qt::Key_Return, Qt::NoModifier, false, false, Result::chosen,
         QStringLiteral("yes")},
        {"Return skips a recommended refusal", refusalFirst, Qt::Key_Return, Qt::NoModifier, false, false,
         Result::chosen, QStringLiteral("allow")},
        {"Return with only refusals", onlyRefusals, Qt::Key_Return, Qt::NoModifier, false, false, Result::passedOn},
        {"Escape with Later", three, Qt::Key_Escape, Qt::NoModifier, false, true, Result::later},
        {"Escape without Later is consumed", three, Qt::Key_Escape, Qt::NoModifier, false, false, Result::consumed},
        {"keypad 1", three, Qt::Key_1, Qt::KeypadModifier, false, false, Result::passedOn},
        {"Shift 1", three, Qt::Key_1, Qt::ShiftModifier, false, false, Result::passedOn},
        {"Control 1", three, Qt::Key_1, Qt::ControlModifier, false, false, Result::passedOn},
        {"a letter", three, Qt::Key_Y, Qt::NoModifier, false, false, Result::passedOn},
        {"auto-repeat", three, Qt::Key_1, Qt::NoModifier, false, false, Result::passedOn, {}, true},
        {"busy digit", three, Qt::Key_1, Qt::NoModifier, true, true, Result::passedOn},
        {"busy Return", three, Qt::Key_Return, Qt::NoModifier, true, true, Result::passedOn},
        {"busy Escape", three, Qt::Key_Escape, Qt::NoModifier, true, true, Result::passedOn},
        {"keyboard answering off", three, Qt::Key_1, Qt::NoModifier, false, false, Result::passedOn, {}, false, false},
    };
    for (const Case &c : cases) {
        Fixture fixture(c.options, c.withLater, c.busy, c.keyboard);
        // With keyboard answering off the card need not hold the focus. The key is still sent
        // straight to it, so that row does test the card.
        if (c.keyboard) {
            ASSERT_TRUE(fixture.card->hasFocus()) << c.name;
        }
        if (c.autoRepeat) {
            // keyClick sends a plain press and release, so a held key is built by hand: the last
            // argument marks it as auto-repeat. For Key_1 the text is `1`.
            QKeyEvent repeat(
                QEvent::KeyPress, c.key, c.modifiers,
                QTest::keyToAscii(c.key) ? QString(QChar::fromLatin1(QTest::keyToAscii(c.key))) : QString(), true);
            QApplication::sendEvent(fixture.card, &repeat);
        } else {
            QTest::keyClick(fixture.card, c.key, c.modifiers);
        }
        const Outcome &outcome = fixture.outcome;
        // A modifier's own press goes to the page first.
        const bool passed = fixture.page.passedOn.contains(c.key);
        switch (c.result) {
        case Result::chosen:
            EXPECT_EQ(outcome.chosen, QStringList{c.chosen}) << c.name;
            EXPECT_EQ(fixture.card->picked(), c.chosen) << c.name;
            EXPECT_FALSE(passed) << c.name;
            break;
        case Result::later:
            EXPECT_EQ(outcome.later, 1) << c.name;
            EXPECT_FALSE(passed) << c.name;
            break;
        case Result::consumed:
            EXPECT_TRUE(outcome.chosen.isEmpty()) << c.name;
            EXPECT_TRUE(fixture.page.passedOn.isEmpty()) << c.name;
            break;
        case Result::passedOn:
            EXPECT_TRUE(outcome.chosen.isEmpty()) << c.name;
            EXPECT_EQ(outcome.later, 0) << c.name;
            EXPECT_TRUE(passed) << c.name;
            break;
        }
    }
}

TEST(AskCard, TheClickedAnswerSpinsWhileBusyAndIsForgottenAfter)
{
    Fixture fixture({option(QStringLiteral("Yes"), true), option(QStringLiteral("No"))}, true);
    AskCard &card = *fixture.card;
    const QList<OptionPill *> pills = card.pills();
    ASSERT_EQ(pills.size(), 3); // two answers and "Later"
    QTest::mouseClick(pills[1], Qt::LeftButton);
    EXPECT_EQ(fixture.outcome.chosen, QStringList{QStringLiteral("no")});
    EXPECT_EQ(card.picked(), QStringLiteral("no"));

    // Busy disables all three pills, but only the picked one, `No`, shows as pending.
    card.setBusy(true);
    EXPECT_FALSE(pills[0]->isPending());
    EXPECT_TRUE(pills[1]->isPending());
    EXPECT_FALSE(pills[2]->isPending());
    for (OptionPill *pill : pills)
        EXPECT_FALSE(pill->isEnabled());
    QTest::mouseClick(pills[0], Qt::LeftButton);
    EXPECT_EQ(fixture.outcome.chosen.size(), 1);

    card.setBusy(false);
    EXPECT_EQ(card.picked(), std::nullopt);
    for (OptionPill *pill : pills) {
        EXPECT_FALSE(pill->isPending());
        EXPECT_TRUE(pill->isEnabled());
    }
}

TEST(AskCard, DetailsOpenAndCloseWithTheirDisclosure)
{
    AskContent content;
    content.kind = QStringLiteral("Question");
    content.title = QStringLiteral("Go on?");
    content.behindDetails = QStringLiteral("The whole story.");
    content.detail = QString(); // empty: no box
    AskCard card(content);
    card.resize(400, 300);
    card.show();
    // With no name given, any button matches. The content has no options and so no pills, which
    // leaves the disclosure; its text is checked to be sure.
    auto *disclosure = card.findChild<QAbstractButton *>(QString());
    ASSERT_NE(disclosure, nullptr);
    ASSERT_EQ(disclosure->text(), QStringLiteral("Details"));
    // Being visible within the card is not enough, since a block squeezed to no height shows
    // nothing. The checks after a click poll this, as the block may need some turns of the event
    // loop to open or close.
    const auto storyShown = [&] {
        for (const TextBlock *text : card.findChildren<TextBlock *>())
            if (text->toPlainText() == u"The whole story.")
                return text->isVisibleTo(&card) && text->height() > 0;
        return false;
    };
    // Assistive technology reads the disclosure's state, not a description of it.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(disclosure);
    // Exactly one of expanded and collapsed has to be set; the casts turn Qt's one-bit fields into
    // plain bools for the comparison.
    const auto expanded = [&] {
        const QAccessible::State state = spoken->state();
        EXPECT_TRUE(state.expandable);
        EXPECT_NE(bool(state.expanded), bool(state.collapsed));
        return bool(state.expanded);
    };
    EXPECT_FALSE(storyShown());
    EXPECT_FALSE(expanded());
    QTest::mouseClick(disclosure, Qt::LeftButton);
    EXPECT_TRUE(card.showsDetails());
    EXPECT_TRUE(expanded());
    EXPECT_TRUE(disclosure->accessibleDescription().isEmpty());
    EXPECT_TRUE(test::waitUntil(storyShown));
    QTest::mouseClick(disclosure, Qt::LeftButton);
    EXPECT_FALSE(expanded());
    EXPECT_TRUE(test::waitUntil([&] { return !storyShown(); }));
    EXPECT_EQ(card.findChildren<InsetBox *>().size(), 0);
}

TEST(AskCard, AnEmptyPillRowKeepsItsGapUntilTheCardIsAnswered)
{
    AskContent content;
    content.kind = QStringLiteral("Notice");
    content.title = QStringLiteral("The build finished.");
    content.happened = QString(); // empty reads as absent
    content.source = QString();
    AskCard card(content);
    // Both heights are taken at width 400, so the title needs the same room in each and the
    // difference is the gap alone: if the open card came to 100, the answered one would have to
    // come to 86.
    const int open = card.layout()->totalHeightForWidth(400);
    card.setAnswered(true);
    EXPECT_EQ(open - card.layout()->totalHeightForWidth(400), 14);
    EXPECT_TRUE(card.pills().isEmpty());
    EXPECT_EQ(card.findChildren<TextBlock *>().size(), 1); // the title alone
}

TEST(AskCard, OnlyARecommendedAffirmativeFirstOptionIsPrimary)
{
    const auto primaryFill = [](OptionPill *pill) { return pill->look().fill == Palette::text; };
    // Both are recommended, so the second pill shows that being recommended is not enough; the
    // position counts too.
    Fixture recommended({option(QStringLiteral("Ship"), true), option(QStringLiteral("Wait"), true)}, false);
    EXPECT_TRUE(primaryFill(recommended.card->pills()[0]));
    EXPECT_FALSE(primaryFill(recommended.card->pills()[1]));
    Fixture refusal({option(QStringLiteral("Deny"), true), option(QStringLiteral("Allow"))}, false);
    EXPECT_FALSE(primaryFill(refusal.card->pills()[0]));
}

TEST(AskCard, APressAnywhereOnTheCardTakesFocusOnlyWhileKeysAnswer)
{
    for (bool keyboard : {true, false}) {
        Fixture fixture({option(QStringLiteral("Yes"), true)}, false, false, keyboard);
        // The fixture has already asked for the card's focus, so it is moved to the page first;
        // otherwise the check could pass without the press.
        fixture.card->clearFocus();
        fixture.page.setFocus();
        QTest::mousePress(fixture.card->pills()[0], Qt::LeftButton);
        // Read between press and release, so it is the press on a child pill, not the finished
        // click, that moves the focus to the card.
        EXPECT_EQ(fixture.card->hasFocus(), keyboard);
        QTest::mouseRelease(fixture.card->pills()[0], Qt::LeftButton);
    }
}

TEST(AskCard, TheCardShowsItsRingOnlyWhileTheKeyboardGaveItFocus)
{
    Fixture fixture({option(QStringLiteral("Yes"), true)}, false);
    // The ring's left side, halfway down, in the room its place keeps left of the card.
    const auto ringShows = [&] {
        // The whole page is grabbed because the ring lies outside the card. With a card at x 12
        // and a left padding of 4, the column read would be 12 - 4 + 1 = 9, just inside the
        // padding's outer edge.
        const QImage image = fixture.page.grab().toImage();
        return image.pixelColor(fixture.card->x() - Metrics::focusPadding.left() + 1,
                                fixture.card->geometry().center().y())
            == Palette::focusRing;
    };
    fixture.page.setFocus();
    EXPECT_FALSE(ringShows());
    fixture.card->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringShows());
    const QImage card = fixture.card->grab().toImage();
    EXPECT_NE(card.pixelColor(1, card.height() / 2), Palette::focusRing) << "the ring cuts none of the card";

    fixture.page.setFocus();
    EXPECT_FALSE(ringShows());
    QTest::mousePress(fixture.card->pills()[0], Qt::LeftButton);
    QTest::mouseRelease(fixture.card->pills()[0], Qt::LeftButton);
    // Without this, a missing ring could just mean that the card has no focus.
    ASSERT_TRUE(fixture.card->hasFocus());
    EXPECT_FALSE(ringShows());
}

} // namespace
} // namespace talvo
