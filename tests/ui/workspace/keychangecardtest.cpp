// The card for a teammate's new key: its words, one confirmation at a time, its failures in
// place, the keys it refuses to answer, and its place on Home's deck.
#include "ui/pages/workspace/keychangecard.h"
#include "core/app/chatstate.h"
#include "core/app/pinwatch.h"
#include "core/platform/settings.h"
#include "support/testhome.h"
#include "ui/design/askcard.h"
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/textblock.h"
#include "ui/pages/home/homedecisions.h"
#include "ui/pages/home/homeview.h"
#include "ui/window/chatview.h"

#include "support/awaittask.h"
#include "support/fakerunner.h"
#include "support/feedviewfixture.h"
#include "support/fontchecks.h"
#include "support/layouts.h"
#include "support/screens.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace talvo {
namespace {

using test::FakeAnswer;
using test::waitUntil;

// Spaces in the value matter: the card must show it exactly as it came, so a test that compares
// against it also catches regrouping or trimming.
const QString newKey = u"SHA256:9f3a 77c1 e0b4 2d56 aa10 c3f8 41e2 0b9d"_s;

// The third value is the new key, and it makes the card answerable. With std::nullopt there, as a
// later test passes, choosing does nothing.
SpherePin changed(const QString &owner) { return {owner, u"SHA256:old"_s, newKey, std::nullopt}; }

// Only the first character may change: "bo mcKay" becomes "Bo mcKay", with the inner capital kept.
// A character can be wider than one QString element: U+10428 is a surrogate pair in UTF-16, so
// upper-casing the first code unit alone would leave it as it was. An empty owner has no first
// character to read and must still give the rest of the title.
TEST(KeyChangeCardWords, TitleAndSentenceUpperCaseOnlyTheFirstCharacter)
{
    const struct
    {
        QString owner;
        QString title;
        QString named; // as the sentence names the owner
    } cases[] = {
        {u"ann"_s, u"Ann\u2019s Talvo has a new key"_s, u"Ann"_s},
        {u"bo mcKay"_s, u"Bo mcKay\u2019s Talvo has a new key"_s, u"Bo mcKay"_s},
        {u"\u00e9lise"_s, u"\u00c9lise\u2019s Talvo has a new key"_s, u"\u00c9lise"_s},
        {u"\U00010428x"_s, u"\U00010400x\u2019s Talvo has a new key"_s, u"\U00010400x"_s}, // outside the basic plane
        {QString(), u"\u2019s Talvo has a new key"_s, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeyChangeCard::title(c.owner), c.title) << c.owner.toStdString();
        // The sentence has to name the owner with the same capital as the title, so each case
        // carries the expected name separately from the raw owner.
        EXPECT_EQ(KeyChangeCard::happened(c.owner),
                  u"Your Talvo doesn\u2019t trust their Talvo until you compare this key with "_s + c.named
                      + u", in person or by phone, every character."_s);
    }
}

// A card shown in a window beside a field, whose confirmation goes to a loopback runner.
class KeyChangeCardTest : public ::testing::Test
{
protected:
    // The layout makes the window the parent of the field, and later of each card, so nothing here
    // deletes them by hand. The field comes first to give the focus a place outside the card.
    KeyChangeCardTest()
    {
        m_column = new QVBoxLayout(&window);
        m_column->addWidget(field);
    }

    // Each call adds another card to the same column and points m_card at it, so matches() and the
    // done action refer to the latest one. A test that wants a second card deletes the first
    // before calling again.
    KeyChangeCard &card(SpherePin pin = changed(u"ann"_s))
    {
        KeyChangeCard::Actions actions;
        actions.hasRunner = [this] { return hasRunner; };
        // The lambda reads the fixture's runner when the choice is made, not when the card is
        // built, so a test can change the token between two attempts on one card.
        actions.trust = [this](QString owner, QString fingerprint) {
            return runner.trustPin(std::move(owner), std::move(fingerprint));
        };
        actions.later = [this] { ++laters; };
        // The busy state is sampled inside the callback because the order matters: by the time a
        // test could look from outside, the card may already have stopped being busy.
        actions.done = [this] {
            busyWhenDone = m_card->isBusy();
            ++dones;
        };
        auto *head = new QLabel(u"Ann\u2019s Talvo has a new key"_s);
        m_card = new KeyChangeCard(std::move(pin), head, std::move(actions));
        m_column->addWidget(m_card);
        window.resize(560, 420);
        window.show();
        window.activateWindow();
        // A widget in an inactive window reports no focus, so the focus checks would fail for the
        // wrong reason without this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The focus starts outside the card, so a card that takes it unasked is noticed.
        field->setFocus();
        return *m_card;
    }

    // Pills are found by position: 0 is "It matches", 1 is "Later".
    OptionPill *matches() const { return m_card->askCard()->pills().at(0); }
    // Counting only POSTs leaves out the later request some tests send to prove that nothing else
    // is on its way.
    qsizetype posts() const
    {
        return std::count_if(fake.requests().cbegin(), fake.requests().cend(),
                             [](const test::RecordedRequest &r) { return r.method == "POST"; });
    }

    test::FakeRunner fake;
    Runner runner = fake.runner();
    bool hasRunner = true;
    int laters = 0;
    int dones = 0;
    // Empty means done never ran, which a plain bool could not tell apart from a card that was not
    // busy.
    std::optional<bool> busyWhenDone;
    // Members are destroyed in reverse order, so the window and the card in it go before the
    // runner, the fake and the counters that the card's actions reach through this.
    QWidget window;
    QLineEdit *field = new QLineEdit;

private:
    QVBoxLayout *m_column;
    KeyChangeCard *m_card = nullptr;
};

TEST_F(KeyChangeCardTest, ShowsTheNewKeyAsItCameAndTrustsItOnceWhileBusy)
{
    // The fake holds its answer back until this turns true, so the busy state lasts as long as the
    // checks and the screenshot need, however slow the machine.
    bool shot = false;
    fake.on("POST", "/v1/talvid/sphere/pins/ann", FakeAnswer::json(200, "{}").delayUntil([&] { return shot; }));
    KeyChangeCard &c = card();
    const AskContent &content = c.askCard()->content();
    EXPECT_EQ(content.kind, u"New key"_s);
    EXPECT_EQ(content.title, u"Ann\u2019s Talvo has a new key"_s);
    EXPECT_EQ(content.detail, newKey) << "the fingerprint is shown unchanged";
    ASSERT_EQ(c.askCard()->pills().size(), 2);
    EXPECT_EQ(matches()->option().label, u"It matches"_s);
    EXPECT_FALSE(matches()->toolTip().contains(u"Press"_s)) << "the pill names no key it does not answer";
    EXPECT_NE(c.cardHead()->head(), nullptr);
    test::saveScreen(&c, u"key-change-card-idle"_s);

    matches()->click();
    // No event loop has run since the click: the card must be busy before the click returns, or a
    // second choice could slip in.
    EXPECT_TRUE(c.isBusy());
    EXPECT_FALSE(matches()->isEnabled());
    // Called directly because the pill is disabled by now and would swallow a click. This tests
    // the card's own guard.
    c.trust(); // a second choice while the first is on its way
    test::saveScreen(&c, u"key-change-card-busy"_s);
    shot = true;
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    // A second trust would be there before a later request is answered.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(busyWhenDone, true) << "the host hears of it before the card stops being busy";
    EXPECT_FALSE(c.problem());
}

TEST_F(KeyChangeCardTest, ARefusalShowsItsSentenceInRedAndChoosingAgainRetries)
{
    fake.setToken("right");
    // The fake expects "right", so this request reaches it and is refused. The card should then
    // show the runner's own sentence for a refusal.
    runner.token = u"wrong"_s;
    runner.refused = u"The runner refused Talvo's token: open Settings to pair again."_s;
    KeyChangeCard &c = card();
    matches()->click();
    ASSERT_TRUE(waitUntil([&] { return !c.isBusy(); }));
    EXPECT_EQ(c.problem(), runner.refused);
    EXPECT_EQ(c.problemLabel()->palette().color(QPalette::WindowText), Palette::errorText);
    EXPECT_EQ(dones, 0);
    test::saveScreen(&c, u"key-change-card-problem"_s);

    runner.token = u"right"_s;
    fake.on("POST", "/v1/talvid/sphere/pins/ann", FakeAnswer::json(200, "{}"));
    matches()->click();
    // Checked straight after the click, before the new answer is awaited, so it is the attempt
    // that clears the sentence and not its success.
    EXPECT_FALSE(c.problem()) << "a new attempt clears the old sentence";
    ASSERT_TRUE(waitUntil([&] { return dones == 1; }));
    // The refused attempt counts too: one POST with the wrong token, one with the right.
    EXPECT_EQ(posts(), 2);
}

TEST_F(KeyChangeCardTest, AnOwnerIsOneSegmentAndADotSegmentIsRefusedBeforeSending)
{
    // The slash in "../x" must travel as %2F. Sent raw, the path would be pins/../x, which
    // resolves to /v1/talvid/sphere/x, another address altogether.
    fake.on("POST", "/v1/talvid/sphere/pins/..%2Fx", FakeAnswer::json(200, "{}"));
    KeyChangeCard &slashed = card(changed(u"../x"_s));
    slashed.trust();
    ASSERT_TRUE(waitUntil([&] { return dones == 1; }));
    EXPECT_EQ(fake.requests().constLast().target, "/v1/talvid/sphere/pins/..%2Fx");
    delete &slashed;

    // Encoding can't help here: dots are left as they are in a URL, so the path would end in
    // pins/.. and mean its parent. The card therefore reports a problem and sends nothing, and
    // both counts stay at the 1 left by the first card.
    KeyChangeCard &dots = card(changed(u".."_s));
    dots.trust();
    ASSERT_TRUE(waitUntil([&] { return dots.problem().has_value(); }));
    EXPECT_EQ(dots.problem(), u"Talvo can't send the id \u201c..\u201d to the runner."_s);
    EXPECT_FALSE(dots.isBusy());
    EXPECT_EQ(posts(), 1) << "nothing was sent for \"..\"";
    EXPECT_EQ(dones, 1);
}

TEST_F(KeyChangeCardTest, WithoutARunnerOrANewKeyChoosingDoesNothing)
{
    hasRunner = false;
    KeyChangeCard &c = card();
    matches()->click();
    EXPECT_FALSE(c.isBusy());
    EXPECT_FALSE(c.problem());
    delete &c;

    hasRunner = true;
    // This time there is a runner but no new key, so the second reason for doing nothing is tested
    // apart from the first.
    KeyChangeCard &unchanged = card({u"bo"_s, u"SHA256:old"_s, std::nullopt, true});
    unchanged.trust();
    EXPECT_FALSE(unchanged.isBusy());
    // A request already sent would reach the runner before a later one has come back.
    ASSERT_TRUE(fake.passLaterRequest());
    EXPECT_EQ(fake.requests().size(), 1) << "only the later one";
}

TEST_F(KeyChangeCardTest, OnlyAClickOrSpaceTrustsWhileEscapeStillPutsItOff)
{
    fake.on("POST", "/v1/talvid/sphere/pins/ann", FakeAnswer::json(200, "{}"));
    KeyChangeCard &c = card();
    EXPECT_EQ(c.askCard()->focusPolicy(), Qt::NoFocus);
    // A press on the card leaves the focus where it was.
    QTest::mouseClick(c.askCard(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(field->hasFocus()) << "the card never takes the focus by itself";

    // The digit is tried on the card and then on its focused pill, since either could handle the
    // key. Return and the keypad's Enter are different keys in Qt and are both tried.
    c.setFocus();
    QTest::keyClick(&c, Qt::Key_1);
    matches()->setFocus();
    QTest::keyClick(matches(), Qt::Key_1);
    QTest::keyClick(matches(), Qt::Key_Return);
    QTest::keyClick(matches(), Qt::Key_Enter, Qt::KeypadModifier);
    // A trust would have started at the key; one sent is counted once the next has come back.
    EXPECT_FALSE(c.isBusy()) << "digits and Return trust nothing";

    // The key goes to the pill, so the card has to get it from its child for the put-off to count.
    // The fixture only counts it and leaves the card in place, which is why Space can still be
    // tried afterwards.
    QTest::keyClick(matches(), Qt::Key_Escape);
    EXPECT_EQ(laters, 1) << "Escape from inside the card puts it off";

    QTest::keyClick(matches(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return dones == 1 && fake.isEveryClientGone(); }));
    EXPECT_EQ(posts(), 1) << "only Space trusted";
}

// Home's deck over a watch of the pins, each changed one a key card.
TEST(HomeKeyCards, OneCardPerChangedPinUntilConfirmedOrPutOff)
{
    test::FeedViewFixture feed;
    test::FakeRunner fake;
    // Three pins but two cards: cy has no changedTo, so there is nothing to confirm.
    fake.on("GET", "/v1/talvid/sphere/pins",
            FakeAnswer::json(200, R"([{"owner":"ann","fingerprint":"a1","changedTo":"a2"},
                                      {"owner":"cy","fingerprint":"c1"},
                                      {"owner":"bo","fingerprint":"b1","changedTo":"b2"}])"));
    fake.on("POST", "/v1/talvid/sphere/pins/ann", FakeAnswer::json(200, "{}"));
    const Runner runner = fake.runner();
    // Declared before the deck, which holds a plain pointer to it, so the watch outlives the deck.
    PinWatch pins({[] { return true; }, [runner] { return runner.spherePins(); }}, feed.store);
    HomeDecisions::Parts parts;
    parts.pins = &pins;
    // The deck supplies later and done, and the factory passes them into the card's actions. That
    // is how a choice on the card reaches the deck and removes it.
    parts.keyCard = [runner](const SpherePin &pin, QWidget *head, std::function<void()> later,
                             std::function<void()> done) -> QWidget * {
        KeyChangeCard::Actions actions;
        actions.hasRunner = [] { return true; };
        actions.trust = [runner](QString owner, QString fingerprint) {
            return runner.trustPin(std::move(owner), std::move(fingerprint));
        };
        actions.later = std::move(later);
        actions.done = std::move(done);
        return new KeyChangeCard(pin, head, std::move(actions));
    };
    HomeDecisions deck(feed.view(), std::move(parts));
    deck.resize(640, 600);
    deck.show();
    ASSERT_TRUE(waitUntil([&] { return deck.cards().size() == 2; }));
    EXPECT_EQ(HomeDeck::ids(deck.cards()), (QList<QString>{u"key/ann"_s, u"key/bo"_s}));

    auto *front = qobject_cast<KeyChangeCard *>(deck.front());
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->pin().owner, u"ann"_s);
    EXPECT_TRUE(front->cardHead()->isAncestorOf(front->cardHead()->head())) << "the deck's header heads the card";
    front->askCard()->pills().at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return deck.cards().size() == 1; })) << "a trusted key leaves at once";
    // Waited for separately from the list, since the old card may still be in front when the list
    // has already shrunk. The old pointer is only compared here, never followed.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KeyChangeCard *>(deck.front()) != front; }));

    auto *next = qobject_cast<KeyChangeCard *>(deck.front());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->pin().owner, u"bo"_s);
    next->askCard()->pills().at(1)->click(); // "Later"
    EXPECT_TRUE(deck.cards().isEmpty());

    // The next load brings back what the runner still reports, less what is put off.
    pins.load();
    ASSERT_TRUE(waitUntil([&] { return deck.cards().size() == 1; }));
    EXPECT_EQ(HomeDeck::ids(deck.cards()), QList<QString>{u"key/ann"_s});
}

// A key is compared character by character: Home's card shows it whole, wrapped in the mono
// face, at the window's first size, nothing of it scrolled away or clipped.
TEST(HomeKeyCards, TheNewKeyShowsWholeAtTheWindowsFirstSize)
{
    // The key has no spaces, so it can't wrap between words and has to break inside itself to fit.
    const QString key = u"SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8+Qa1pZx0Lr7cVmB3dWk4s"_s;
    QTemporaryDir folder{test::TestHome::path() + u"/keycard-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture feed;
    test::FakeRunner fake;
    fake.on("GET", "/v1/talvid/sphere/pins",
            FakeAnswer::json(
                200, QStringLiteral(R"([{"owner":"ann","fingerprint":"a1","changedTo":"%1"}])").arg(key).toUtf8()));
    const Runner runner = fake.runner();
    PinWatch pins({[] { return true; }, [runner] { return runner.spherePins(); }}, feed.store);
    HomeComposer composer;
    composer.pins = &pins;
    // The card is only looked at in this test, so the deck's callbacks are dropped and the actions
    // left empty.
    composer.keyCard = [](const SpherePin &pin, QWidget *head, std::function<void()>,
                          std::function<void()>) -> QWidget * { return new KeyChangeCard(pin, head, {}); };
    ChatState state{settings};
    ChatView view(
        state, feed.view(), {}, settings, [](ChatState &) { return new QLabel; }, nullptr, nullptr,
        std::move(composer));
    view.resize(994, 670);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KeyChangeCard *>(view.home()->decisions()->front()); }));
    auto *card = qobject_cast<KeyChangeCard *>(view.home()->decisions()->front());
    ASSERT_TRUE(test::settleLayouts()); // the layout after the card came

    TextBlock *shown = nullptr;
    for (TextBlock *block : card->findChildren<TextBlock *>())
        if (block->toPlainText() == key)
            shown = block;
    ASSERT_NE(shown, nullptr) << "the key is one text of its own";
    EXPECT_TRUE(test::sharesOneAdvance(shown->font(), key)) << "in the mono face";
    EXPECT_TRUE(shown->isVisibleTo(card));
    // All of its wrapped text inside the block, and the block inside every box around it.
    const QSizeF text = shown->document()->size();
    // The document's size is fractional and the viewport's is whole pixels, so half a pixel of
    // rounding is allowed.
    EXPECT_LE(text.width(), shown->viewport()->width() + 0.5);
    EXPECT_LE(text.height(), shown->viewport()->height() + 0.5);
    // One line is about 1 line height and two are about 2, so 1.5 tells them apart. It shows that
    // the test really covers a wrapped key.
    EXPECT_GT(text.height(), QFontMetricsF(shown->font()).height() * 1.5) << "wrapped at the card's width";
    // A block can be whole in itself and still be cut by an ancestor. Its rectangle is mapped into
    // each one in turn: a block 40 high at y 80 in a box 100 high ends at 120 and fails.
    for (QWidget *box = shown->parentWidget(); box && box != &view; box = box->parentWidget()) {
        const QRect inBox(shown->mapTo(box, QPoint()), shown->size());
        EXPECT_TRUE(box->rect().contains(inBox)) << "clipped by a " << box->metaObject()->className();
    }
    test::saveScreen(&view, u"home-key-change-card"_s);
}

// A refused "It matches" says why under the card's option, whole: at 1400×900 the sentence
// lies inside the card and every box around it, none of it cut at the card's lower edge.
TEST(HomeKeyCards, ARefusalShowsWholeUnderTheCard)
{
    QTemporaryDir folder{test::TestHome::path() + u"/keycard-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    test::FeedViewFixture feed;
    test::FakeRunner fake;
    fake.on("GET", "/v1/talvid/sphere/pins",
            FakeAnswer::json(200, R"([{"owner":"ann","fingerprint":"a1","changedTo":"ed25519:a2"}])"));
    // The card must show the text of the error field as it is, not a general sentence about status
    // 500.
    fake.on("POST", "/v1/talvid/sphere/pins/ann", FakeAnswer::json(500, R"({"error":"The pin store is locked."})"));
    const Runner runner = fake.runner();
    PinWatch pins({[] { return true; }, [runner] { return runner.spherePins(); }}, feed.store);
    HomeComposer composer;
    composer.pins = &pins;
    composer.keyCard = [runner](const SpherePin &pin, QWidget *head, std::function<void()>,
                                std::function<void()>) -> QWidget * {
        // No done or later is set: a refusal does not call done, and "Later" is not pressed here.
        KeyChangeCard::Actions actions;
        actions.hasRunner = [] { return true; };
        actions.trust = [runner](QString owner, QString fingerprint) {
            return runner.trustPin(std::move(owner), std::move(fingerprint));
        };
        return new KeyChangeCard(pin, head, std::move(actions));
    };
    ChatState state{settings};
    ChatView view(
        state, feed.view(), {}, settings, [](ChatState &) { return new QLabel; }, nullptr, nullptr,
        std::move(composer));
    view.resize(1400, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KeyChangeCard *>(view.home()->decisions()->front()); }));
    auto *card = qobject_cast<KeyChangeCard *>(view.home()->decisions()->front());
    card->askCard()->pills().at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return card->problem().has_value() && !card->isBusy(); }));
    EXPECT_EQ(card->problem(), u"The pin store is locked."_s);
    QLabel *problem = card->problemLabel();
    // Each box around it lays itself out at its own turn of the event loop: on a busy machine
    // the last may come several turns after the label's, so wait for the whole chain, then say
    // which box cuts the sentence if one still does.
    const auto shownWhole = [&] {
        // A wrapped label can be given less height than its text needs at its width, which cuts
        // the sentence even when every box around it is large enough.
        if (problem->height() < problem->heightForWidth(problem->width()))
            return false;
        for (QWidget *box = problem->parentWidget(); box && box != &view; box = box->parentWidget()) {
            if (!box->rect().contains(QRect(problem->mapTo(box, QPoint()), problem->size())))
                return false;
        }
        return true;
    };
    waitUntil(shownWhole);
    EXPECT_GE(problem->height(), problem->heightForWidth(problem->width()));
    for (QWidget *box = problem->parentWidget(); box && box != &view; box = box->parentWidget()) {
        const QRect inBox(problem->mapTo(box, QPoint()), problem->size());
        EXPECT_TRUE(box->rect().contains(inBox)) << "cut by a " << box->metaObject()->className();
    }
    test::saveScreen(&view, u"home-key-change-card-refused"_s);
}

} // namespace
} // namespace talvo
