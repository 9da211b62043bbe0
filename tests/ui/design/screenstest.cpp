// Every view of the design system, filled with fixture data, rendered for a person to look
// at in build/screens, and checked for the texts and states each screen is there to show.
#include "support/screens.h"
#include "core/platform/reducemotion.h"
#include "ui/design/agentmark.h"
#include "ui/design/askcard.h"
#include "ui/design/bones.h"
#include "ui/design/bubblelayout.h"
#include "ui/design/fonts.h"
#include "ui/design/linetabs.h"
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/personpicture.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plantext.h"
#include "ui/design/talvomark.h"
#include "ui/design/textblock.h"
#include "ui/design/workmarkview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// A card surface, as the pages that place these views give them.
class Surface : public QWidget
{
public:
    // The surface installs its own vertical layout here, and everything a test wants in the
    // picture goes into it through stack(). The layout makes each added widget a child of the
    // surface, so widgets created with new in the tests are deleted when the local Surface goes
    // out of scope.
    explicit Surface(int margin = 20)
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Palette::window);
        setPalette(colours);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(14);
    }

    // The cast is sound only because the constructor installs a QVBoxLayout and nothing in this
    // file replaces it. A different layout type there would have to change this return type as
    // well.
    QVBoxLayout *stack() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Palette::window);
    }
};

// A rounded card of Palette.card around one view.
class Card : public QWidget
{
public:
    // The content must not be null or already belong elsewhere: adding it to the layout makes the
    // card its parent, and so its owner.
    explicit Card(QWidget *content)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 16, 18, 16);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::white08, 1));
        painter.setBrush(Palette::card);
        // A pen 1 px wide is centred on the path, so the rectangle is pulled in by half a pixel to
        // keep the whole stroke inside the widget. For a card 100 px wide the outline runs from
        // 0.5 to 99.5 and covers exactly the first and last pixel columns; without the inset half
        // of it would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// A default QSize is -1 by -1 and so not valid, which means "keep the size the view has".
// expectSavedAtWidth relies on that, having already sized the view; tests that need a fixed height
// pass a size themselves.
void expectSaved(QWidget &view, const QString &name, QSize size = {})
{
    if (size.isValid())
        view.resize(size);
    test::saveScreen(&view, name);
}

// At a width, as tall as the content needs there once it is shown and polished.
void expectSavedAtWidth(QWidget &view, const QString &name, int width)
{
    // The height of 100 is only a placeholder. The view has to be shown and its events processed
    // first, because styles and fonts settle then, and a height measured earlier could belong to
    // other text metrics. The view must have a layout, since it is used below without a check.
    view.resize(width, 100);
    view.show();
    QApplication::processEvents();
    view.resize(width, view.layout()->totalHeightForWidth(width));
    expectSaved(view, name);
}

// The base content for the three decision cards, with every part they use filled in. The later
// cases copy it and reset the parts they want gone, so a text added here also appears in those
// cards unless they clear it.
AskContent fullCard()
{
    AskContent content;
    content.kind = QStringLiteral("Permission");
    content.brand = QStringLiteral("github");
    content.source =
        QStringLiteral("brindle/talvo · fix-flaky-upload-test · a very long branch description that fades");
    content.title = QStringLiteral("Run the database migration on the staging server before the tests?");
    content.happened = QStringLiteral("The agent finished the schema change and wants to apply it to staging so the "
                                      "integration tests can run against it.");
    content.behindDetails = QStringLiteral("It will run the migration inside a transaction.");
    content.detail = QStringLiteral("$ ./manage.py migrate --database staging\n  Applying orders.0042_add_index… OK");
    content.shown = QStringLiteral("ALTER TABLE orders ADD COLUMN shipped_at timestamptz;\nCREATE INDEX orders_shipped "
                                   "ON orders (shipped_at);");
    content.plan = QStringLiteral("## Plan\n1. Apply the migration to staging\n2. Run `make integration`\n- Roll back "
                                  "with **down** if anything fails");
    // The order matters to the tests: the busy card clicks the first pill and expects picked() to
    // return "allow", the second value of the first option here. The third option has no
    // explanatory line and the destructive role, so the picture shows both variants side by side.
    content.options = {
        CardOption{QStringLiteral("Allow once"), QStringLiteral("allow"), QStringLiteral("Only this migration"), true,
                   CardOption::Role::plain},
        CardOption{QStringLiteral("Always allow"), QStringLiteral("always"),
                   QStringLiteral("Saves a rule for manage.py"), false, CardOption::Role::plain},
        CardOption{QStringLiteral("Deny"), QStringLiteral("deny"), std::nullopt, false, CardOption::Role::destructive},
    };
    content.keyboardEnabled = true;
    content.explains = true;
    content.hint = QStringLiteral("Or answer in your own words below");
    // The callbacks do nothing because the tests read the outcome from the card itself, through
    // picked(), isPending() and showsDetails().
    content.onChoose = [](const CardOption &) {};
    content.onLater = [] {};
    content.onOpen = [] {};
    content.onHint = [] {};
    return content;
}

TEST(Screens, DecisionCards)
{
    {
        Surface surface;
        auto *card = new AskCard(fullCard());
        surface.stack()->addWidget(new Card(card));
        expectSavedAtWidth(surface, QStringLiteral("askcard-full"), 620);
        // The expected strings are fragments, not whole texts: the title and source are given only
        // by their beginnings. "Later" is not among the options of fullCard(), so the card has to
        // add that one itself.
        EXPECT_TRUE(test::shows(
            &surface,
            {QStringLiteral("Permission"), QStringLiteral("brindle/talvo"),
             QStringLiteral("Run the database migration"), QStringLiteral("The agent finished the schema change"),
             QStringLiteral("Allow once"), QStringLiteral("Only this migration"), QStringLiteral("Always allow"),
             QStringLiteral("Deny"), QStringLiteral("Later"), QStringLiteral("Or answer in your own words")}));
        EXPECT_FALSE(card->showsDetails());
    }
    {
        AskContent opened = fullCard();
        opened.failed = true;
        opened.kind = QStringLiteral("Check failed");
        // Only the statement and the plan are dropped. The command in detail stays, because the
        // check for "manage.py migrate" below needs it to appear once the details are open.
        opened.shown.reset();
        opened.plan.reset();
        opened.explains = false;
        opened.behindDetails =
            QStringLiteral("The migration stopped at orders.0042 because the index already exists on "
                           "staging. Nothing was changed.");
        auto *card = new AskCard(opened);
        Surface surface;
        surface.stack()->addWidget(new Card(card));
        // The setting lives in one shared object, so it outlasts this card. It must be on before
        // the click to affect the opening, and it goes off right afterwards so that the rendering
        // and the following tests run without it.
        ReduceMotion::shared().setOn(true); // opens at once
        // This takes the first button found in the card's object tree and counts on it being the
        // one that opens the details. Another button placed ahead of it in that tree would receive
        // the click instead, and the showsDetails() check below would fail.
        card->findChild<QAbstractButton *>(QString())->click();
        ReduceMotion::shared().setOn(false);
        expectSavedAtWidth(surface, QStringLiteral("askcard-details"), 560);
        EXPECT_TRUE(card->showsDetails());
        EXPECT_TRUE(test::shows(&surface,
                                {QStringLiteral("Check failed"), QStringLiteral("The migration stopped at orders.0042"),
                                 QStringLiteral("manage.py migrate")}));
    }
    {
        // The leanest card: the optional texts are reset, leaving a short source, the title, the
        // hint and the answers. It shows that the card holds together when nothing stands between
        // question and pills.
        AskContent busy = fullCard();
        busy.kind = QStringLiteral("Question");
        busy.brand.reset();
        busy.source = QStringLiteral("talvo");
        busy.behindDetails.reset();
        busy.detail.reset();
        busy.shown.reset();
        busy.plan.reset();
        busy.happened.reset();
        busy.explains = false;
        busy.title = QStringLiteral("Open a pull request for the upload fix?");
        auto *card = new AskCard(busy);
        Surface surface;
        surface.stack()->addWidget(new Card(card));
        // The answer is picked before the card turns busy, as when a person has clicked and the
        // reply is on its way. The other order would not do, since a busy card is expected to have
        // its remaining pills disabled and to show the wait on the picked one.
        card->pills()[0]->click();
        card->setBusy(true);
        expectSavedAtWidth(surface, QStringLiteral("askcard-busy"), 560);
        EXPECT_EQ(card->picked(), QStringLiteral("allow"));
        EXPECT_TRUE(card->pills()[0]->isPending()) << "the picked answer spins";
        // mid(1) leaves out the picked pill, which is checked for its pending state instead. The
        // label in the message tells which pill was still enabled.
        for (OptionPill *pill : card->pills().mid(1))
            EXPECT_FALSE(pill->isEnabled()) << pill->option().label.toStdString();
        EXPECT_TRUE(test::shows(&surface, {QStringLiteral("Question"), QStringLiteral("Open a pull request")}));
    }
}

TEST(Screens, PillsInEveryState)
{
    Surface surface;
    // Lays the given widgets out in one line and hands them to the surface, which becomes their
    // parent when the line is added. The stretch at the end takes up the spare width, so the pills
    // keep their natural width instead of being spread over the row.
    const auto row = [&](std::initializer_list<QWidget *> pills) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        for (QWidget *pill : pills)
            line->addWidget(pill);
        line->addStretch(1);
        surface.stack()->addLayout(line);
    };
    const CardOption plain{QStringLiteral("Keep going"), QStringLiteral("keep"), std::nullopt, false,
                           CardOption::Role::plain};
    const CardOption red{QStringLiteral("Delete branch"), QStringLiteral("delete"), std::nullopt, false,
                         CardOption::Role::destructive};
    // These three are held in variables because each is put into a state first and checked after
    // rendering. The hovered one is built exactly like the plain pill beside it, so any difference
    // between the two in the picture comes from the enter event alone.
    auto *pending = new OptionPill(plain, 1, false, false);
    pending->setPending(true);
    auto *hovered = new OptionPill(plain, 1, false, false);
    auto *disabled = new OptionPill(plain, 2, false, false);
    disabled->setEnabled(false);
    row({new OptionPill(CardOption{QStringLiteral("Approve"), QStringLiteral("approve"), std::nullopt, true,
                                   CardOption::Role::plain},
                        0, true, false),
         new OptionPill(plain, 1, false, false), hovered, new OptionPill(red, 2, false, false), pending, disabled,
         new OptionPill(
             CardOption{QStringLiteral("Later"), QStringLiteral("Later"), std::nullopt, false, CardOption::Role::plain},
             std::nullopt, false, true)});
    // Hovered at once: with reduce motion the colours change without easing.
    ReduceMotion::shared().setOn(true);
    // A made-up enter event stands in for a real pointer, so the result does not depend on where
    // the cursor is. Qt sets WA_UnderMouse on a widget while delivering such an event, which is
    // what the check after rendering reads.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(hovered, &enter);
    ReduceMotion::shared().setOn(false);
    row({new PillButton(QStringLiteral("Merge"), true), new PillButton(QStringLiteral("Retry")),
         new PillButton(QStringLiteral("Stop"), false, true),
         new PillButton(QStringLiteral("Dismiss"), false, false, true)});
    auto *twoLines = new OptionPill(CardOption{QStringLiteral("Keep the branch and open a pull request against main "
                                                              "with the tests that were added"),
                                               QStringLiteral("keep"), std::nullopt, false, CardOption::Role::plain},
                                    3, false, false);
    twoLines->setFixedWidth(240);
    // The height is asked for at the same 240 px the width is fixed to, so the row cannot squeeze
    // the wrapped label. The labelLines(240) check below has to use the same number; change all of
    // them together.
    twoLines->setFixedHeight(twoLines->heightForWidth(240));
    row({twoLines});
    expectSavedAtWidth(surface, QStringLiteral("pills"), 760);
    EXPECT_TRUE(pending->isPending());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_TRUE(hovered->underMouse() || hovered->testAttribute(Qt::WA_UnderMouse));
    EXPECT_EQ(twoLines->labelLines(240).size(), 2) << "a long option wraps onto a second line";
    EXPECT_TRUE(test::shows(&surface,
                            {QStringLiteral("Approve"), QStringLiteral("Keep going"), QStringLiteral("Delete branch"),
                             QStringLiteral("Later"), QStringLiteral("Merge"), QStringLiteral("Retry"),
                             QStringLiteral("Stop"), QStringLiteral("Dismiss"), QStringLiteral("Keep the branch")}));
}

TEST(Screens, PlanText)
{
    Surface surface;
    // One sample with each kind of block next to the others: a heading, numbered steps, a code
    // span, bold words, a bullet, a fenced block and a closing paragraph after the fence.
    surface.stack()->addWidget(new Card(new PlanText(QStringLiteral(
        "## Fix the flaky upload test\n1. Reproduce the failure with `pytest -k upload --count 50`\n2. Wait for the "
        "**upload worker** to drain before asserting, instead of sleeping a fixed time\n3. Run the whole suite\n- Keep "
        "the retry helper\n```\ndef wait_for_drain(queue):\n    queue.join()\n```\nThen open a pull request."))));
    auto *label = new QLabel(QStringLiteral("A plan of forty steps scrolls at 220 px:"));
    label->setFont(systemFont(12));
    surface.stack()->addWidget(label);
    // Forty lines, from "1. Step number 1" to "40. Step number 40", are far more than fit in 220
    // px, so the height check below can only pass if the view caps itself.
    QStringList steps;
    for (int i = 1; i <= 40; ++i)
        steps.append(QString::number(i) + QStringLiteral(". Step number ") + QString::number(i));
    auto *longPlan = new PlanText(steps.join(u'\n'));
    surface.stack()->addWidget(new Card(longPlan));
    // The picture has a fixed height of 640 px here, and the stretch absorbs whatever the two
    // cards leave over, so that they are not pulled taller.
    surface.stack()->addStretch(1);
    expectSaved(surface, QStringLiteral("plantext"), QSize(520, 640));
    EXPECT_EQ(longPlan->height(), 220) << "a long plan scrolls in a capped box";
    EXPECT_TRUE(test::shows(&surface,
                            {QStringLiteral("Fix the flaky upload test"), QStringLiteral("upload worker"),
                             QStringLiteral("def wait_for_drain(queue):"), QStringLiteral("Then open a pull request."),
                             QStringLiteral("Step number 1")}));
}

TEST(Screens, Marks)
{
    Surface surface;
    auto *marks = new QHBoxLayout;
    marks->setSpacing(24);
    // Bottom alignment puts the small mark, the large one and the icon on a common lower edge
    // although their heights differ widely.
    marks->addWidget(new TalvoMark(24), 0, Qt::AlignBottom);
    marks->addWidget(new TalvoMark(200), 0, Qt::AlignBottom);
    auto *icon = new QLabel;
    icon->setPixmap(talvoIcon().pixmap(64, 64));
    marks->addWidget(icon, 0, Qt::AlignBottom);
    marks->addStretch(1);
    surface.stack()->addLayout(marks);
    // The order of this table is repeated in the expected list below. findChildren returns
    // children in the order they were added, and the comparison covers order and count, so a new
    // entry here needs one there at the same position.
    const std::pair<WorkMark, const char *> items[] = {
        {WorkMark::newWork, "Add retry to the uploader"}, {WorkMark::needs, "Review the schema change"},
        {WorkMark::working, "Fix the flaky upload test"}, {WorkMark::queued, "Update the dependencies"},
        {WorkMark::done, "Write the release notes"},
    };
    for (const auto &[mark, title] : items) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new WorkMarkView(mark, 7));
        auto *text = new QLabel(QString::fromUtf8(title));
        text->setFont(systemFont(13));
        line->addWidget(text);
        line->addStretch(1);
        surface.stack()->addLayout(line);
    }
    expectSavedAtWidth(surface, QStringLiteral("marks"), 420);
    QList<WorkMark> shown;
    for (const WorkMarkView *view : surface.findChildren<WorkMarkView *>())
        shown.append(view->mark());
    EXPECT_EQ(
        shown,
        (QList<WorkMark>{WorkMark::newWork, WorkMark::needs, WorkMark::working, WorkMark::queued, WorkMark::done}));
    EXPECT_TRUE(test::shows(&surface,
                            {QStringLiteral("Add retry to the uploader"), QStringLiteral("Write the release notes")}));
}

// People without a picture: their initials on their name's colour at every size the window
// uses, semibold and white at 92 %; the strongest pixel of the letters is that white over the
// colour, not pure white.
TEST(Screens, PersonPictures)
{
    Surface surface;
    // The names cover two words, a single lower-case word and no name at all. Four names at four
    // sizes give sixteen pictures, all without an image so that the initials are drawn.
    const QString names[] = {QStringLiteral("Ann Lee"), QStringLiteral("mara"), QString(), QStringLiteral("Wei Zhou")};
    for (const int size : {24, 32, 64, 96}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        for (const QString &name : names)
            row->addWidget(new PersonPicture(name, std::nullopt, size));
        row->addStretch(1);
        surface.stack()->addLayout(row);
    }
    expectSavedAtWidth(surface, QStringLiteral("person-pictures"), 460);

    // Black has a red value of 0, so pixels the picture leaves untouched can never be the
    // brightest ones in the search below.
    QImage drawn(96, 96, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&drawn);
        paintPersonPicture(painter, QRectF(drawn.rect()), QStringLiteral("Ann Lee"), std::nullopt);
    }
    // The red channel is enough: white letters raise it above the fill, and the expected value
    // below is worked out for red as well.
    int brightest = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            brightest = std::max(brightest, qRed(drawn.pixel(x, y)));
    const QColor fill = colorForName(QStringLiteral("Ann Lee"));
    // This is ordinary blending of white over the fill. With an alpha of 235 and a fill red of 100
    // it gives (235 * 255 + 20 * 100) / 255 = 242, while opaque white would give 255 and miss the
    // tolerance of 2, which is there for rounding.
    const int letters = (Palette::white92.alpha() * 255 + (255 - Palette::white92.alpha()) * fill.red()) / 255;
    EXPECT_NEAR(brightest, letters, 2);
}

TEST(Screens, TabsAndBubble)
{
    using Tab = WorkList::Tab;
    Surface surface;
    // The first row gives a number for each of its three tabs with the middle one selected. The
    // second selects a tab for which no number is passed, so the picture also shows a row with an
    // incomplete list.
    surface.stack()->addWidget(new LineTabs(Tab::running, {{Tab::todo, 3}, {Tab::running, 2}, {Tab::done, 14}}));
    surface.stack()->addWidget(new LineTabs(Tab::done, {{Tab::running, 1}}));
    auto *bubbleHost = new QWidget;
    auto *bubbleLayout = new BubbleLayout(bubbleHost);
    auto *bubble = new QLabel(QStringLiteral("Can you look at why the upload test fails on the build machine but never "
                                             "on my laptop? It started after the queue change."));
    bubble->setWordWrap(true);
    bubble->setFont(systemFont(13));
    auto *bubbleCard = new Card(bubble);
    bubbleLayout->addWidget(bubbleCard);
    surface.stack()->addWidget(bubbleHost);
    surface.stack()->addStretch(1);
    expectSaved(surface, QStringLiteral("tabs-bubble"), QSize(600, 260));
    EXPECT_TRUE(test::shows(&surface,
                            {QStringLiteral("To do"), QStringLiteral("Running"), QStringLiteral("Completed"),
                             QStringLiteral("14"), QStringLiteral("Can you look at why the upload test fails")}));
    // The bubble keeps to the trailing edge, in at most 80 % of the width.
    EXPECT_EQ(bubbleCard->geometry().right(), bubbleHost->width() - 1);
    // The surface is 600 px wide with margins of 20, which leaves the host 560: the card may be
    // 448 px wide at most, and its right edge is 559, because QRect::right() is left + width - 1.
    // The extra pixel here allows for rounding.
    EXPECT_LE(bubbleCard->width(), bubbleHost->width() * 0.8 + 1);
}

TEST(Screens, AgentMarks)
{
    Surface surface;
    for (int size : {12, 15, 22}) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        // Two of the entries differ only in their capital letter, so both spellings can be
        // compared in the picture. Five names at three sizes make the 15 marks counted below.
        for (const char *agent : {"claude", "codex", "cursor", "Claude", "gemini"}) {
            auto *mark = new AgentMark(QString::fromLatin1(agent));
            // The mark gets a font rather than a pixel size, the same one as the name beside it,
            // so the two can be judged against each other at each size.
            mark->setFont(systemFont(size));
            line->addWidget(mark);
            auto *name = new QLabel(QString::fromLatin1(agent));
            name->setFont(systemFont(size));
            line->addWidget(name);
            line->addSpacing(10);
        }
        line->addStretch(1);
        surface.stack()->addLayout(line);
    }
    expectSavedAtWidth(surface, QStringLiteral("agentmarks"), 640);
    EXPECT_EQ(surface.findChildren<AgentMark *>().size(), 15);
    EXPECT_TRUE(test::shows(
        &surface,
        {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cursor"), QStringLiteral("gemini")}));
}

TEST(Screens, Skeletons)
{
    // Every bar is lit on screen, at its width; in a thread the user's messages keep right.
    const auto bars = [](const QWidget &skeleton) {
        // Call this only after the skeleton has been rendered, since the bars get their geometry
        // from the layout pass. The geometry is relative to each bar's parent. The check inside is
        // an EXPECT because a googletest ASSERT cannot be used in a function that returns a value.
        QList<QRect> shown;
        for (const Bone *bone : skeleton.findChildren<Bone *>()) {
            EXPECT_TRUE(bone->isLit());
            shown.append(bone->geometry());
        }
        return shown;
    };
    Surface rows;
    auto *rowBones = new RowBones(5);
    rows.stack()->addWidget(rowBones);
    expectSaved(rows, QStringLiteral("bones-rows"), QSize(360, 220));
    const QList<QRect> rowBars = bars(*rowBones);
    // The count is asserted, not just expected, because the lines below index into the list and a
    // shorter one would be read past its end.
    ASSERT_EQ(rowBars.size(), 5);
    EXPECT_EQ(rowBars[0].width(), 168);
    EXPECT_EQ(rowBars[1].width(), 120);
    Surface cards;
    auto *cardBones = new CardBones(3);
    cards.stack()->addWidget(cardBones);
    expectSaved(cards, QStringLiteral("bones-cards"), QSize(480, 380));
    // Three cards with three bars each.
    EXPECT_EQ(bars(*cardBones).size(), 9);
    Surface thread;
    auto *threadBones = new ThreadBones;
    thread.stack()->addWidget(threadBones);
    expectSaved(thread, QStringLiteral("bones-thread"), QSize(520, 280));
    const QList<QRect> threadBars = bars(*threadBones);
    ASSERT_EQ(threadBars.size(), 4);
    // Bars 0 and 3 stand for the user's messages and end at the trailing edge; bars 1 and 2 are
    // the answer and start at 0. At 520 px less two margins of 20 the skeleton is 480 wide, so the
    // right edge expected here is 479.
    for (int mine : {0, 3})
        EXPECT_EQ(threadBars[mine].right(), threadBones->width() - 1) << mine;
    for (int answer : {1, 2})
        EXPECT_EQ(threadBars[answer].left(), 0) << answer;
}

// Draws its accessible name elided to its width, as a row that should fade would not.
class ElidingRow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Only the painted text is shortened; the accessible name keeps the full sentence. That
        // difference is what the elided case below expects to be reported. A text that fits the
        // width is returned unchanged by elidedText.
        painter.drawText(rect(), Qt::AlignLeft, fontMetrics().elidedText(accessibleName(), Qt::ElideRight, width()));
    }
};

TEST(Screens, TheLayoutCheckFindsWhatAUserWouldSeeWrongAndNamesIt)
{
    // Returns the widget so that naming and placing fit in one expression. It comes back as a
    // plain QWidget, so only QWidget's own methods can be chained to it.
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1StringView(name));
        return widget;
    };
    const struct
    {
        // Each case builds its widgets into a root of 100 by 100 px. The fault is a fragment that
        // the single reported message must contain, so a change to the wording of the layout check
        // has to be carried over here.
        const char *name;
        std::function<void(QWidget &root)> build;
        QString fault; // empty: none
    } cases[] = {
        {"a child past its parent's edge",
         [&](QWidget &root) { named(new QWidget(&root), "stray")->setGeometry(80, 80, 40, 40); },
         QStringLiteral("QWidget 'stray' (80,80 40x40) reaches out of its parent QWidget (0,0 100x100)")},
        {"a child a scroll area scrolls",
         [&](QWidget &root) {
             auto *area = new QScrollArea(&root);
             // A scroll area takes Tab focus by default, so without a name it would be reported
             // like the nameless button further down. The content is 400 px tall in a 100 px area,
             // which must not count as reaching out, since it can be scrolled into view.
             area->setAccessibleName(QStringLiteral("List"));
             area->setGeometry(root.rect());
             auto *tall = new QWidget;
             tall->resize(80, 400);
             area->setWidget(tall);
         },
         {}},
        {"siblings of a layout on top of each other",
         [&](QWidget &root) {
             auto *row = new QHBoxLayout(&root);
             QWidget *left = named(new QWidget, "left"), *right = named(new QWidget, "right");
             row->addWidget(left);
             row->addWidget(right);
             // The row is laid out now so that the left widget has its real geometry before the
             // right one is moved to 4 px beside it. Left pending, the layout pass would come with
             // show() and pull the two apart again.
             row->activate();
             right->setGeometry(left->geometry().translated(4, 0));
         },
         QStringLiteral("overlap in the layout of QWidget")},
        {"a label too narrow for its text",
         [&](QWidget &root) {
             named(new QLabel(QStringLiteral("A sentence wider than it"), &root), "line")->resize(40, 20);
         },
         QStringLiteral("QLabel 'line' \u00abA sentence wider than it\u00bb (0,0 40x20) cuts its text off")},
        {"a text elided where it should be whole",
         [&](QWidget &root) {
             auto *row = new ElidingRow;
             // ElidingRow declares no constructor that takes a parent, so it is attached
             // afterwards. The root then owns it like the other widgets.
             row->setParent(&root);
             row->setAccessibleName(QStringLiteral("Fix the flaky upload test on the build machine"));
             row->setGeometry(0, 0, 90, 20);
         },
         QStringLiteral("for \"Fix the flaky upload test on the build machine\"")},
        {"a button without a name",
         [&](QWidget &root) { named(new QPushButton(&root), "nameless")->setGeometry(0, 0, 30, 30); },
         QStringLiteral("QPushButton 'nameless' (0,0 30x30) takes Tab focus but has no accessible name")},
        {"a button with its words",
         [&](QWidget &root) { (new QPushButton(QStringLiteral("Merge"), &root))->setGeometry(0, 0, 90, 30); },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget root;
        root.resize(100, 100);
        // The widgets are built before the root is shown, because children that exist by then
        // appear along with it, whereas later ones would need a show() of their own.
        c.build(root);
        root.show();
        QApplication::processEvents();
        const QStringList faults = test::layoutFaults(&root);
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        } else {
            // Exactly one message is wanted, so a fault that is reported twice or sets off others
            // fails as well. The assertion also guards faults[0]; when it fails, the whole test
            // ends and the remaining cases do not run.
            ASSERT_EQ(faults.size(), 1) << faults.join(u'\n').toStdString();
            EXPECT_TRUE(faults[0].contains(c.fault)) << faults[0].toStdString();
        }
    }
}

} // namespace
} // namespace talvo
