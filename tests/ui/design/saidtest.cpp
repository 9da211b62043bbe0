/*
 * Follows said text from raw string to painted pixels: saidBlocks splits it, styledSaid adds
 * formats, SaidText shows the blocks as pieces, and ArrivingSaid feeds a SaidText a growing part
 * of the text with fade values. Sheen, tested beside them, sweeps a bright band over its words.
 * Where the exact frame matters, time comes from a clock the test sets. ReduceMotion and
 * AnimationClock are shared by the whole process, so a test must switch reduced motion off again,
 * and the checks that the clock stands still need other animated widgets to be gone.
 */
#include "core/platform/reducemotion.h"
#include "support/awaittask.h"
#include "support/paintwatch.h"
#include "support/pictures.h"
#include "support/screens.h"
#include "ui/design/animationclock.h"
#include "ui/design/arrivingsaid.h"
#include "ui/design/palette.h"
#include "ui/design/saidstyle.h"
#include "ui/design/saidtext.h"
#include "ui/design/textblock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

// The format that covers character `at` of the styled text.
QTextCharFormat formatAt(const StyledText &styled, qsizetype at)
{
    QTextCharFormat format;
    // Ranges may overlap, so they are merged in list order: a later one overrides just the
    // properties it sets. A character that no range covers gets an empty format, which is how the
    // tests see unstyled text.
    for (const QTextLayout::FormatRange &range : styled.formats)
        if (at >= range.start && at < range.start + range.length)
            format.merge(range.format);
    return format;
}

// Finds the first occurrence only. A missing part fails the test but still returns -1, for which
// formatAt gives an empty format.
qsizetype indexOf(const StyledText &styled, const QString &part)
{
    const qsizetype at = styled.text.indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString();
    return at;
}

TEST(SaidBlocks, SplitAtBlankLinesIntoLines)
{
    struct Case
    {
        QString text;
        bool plain;
        QList<QStringList> blocks;
    };
    // A run of blank lines separates like a single one, and newlines at either end make no empty
    // block, while indentation is kept. Plain text stays one block with one entry, its newlines
    // inside it; an empty text gives no block at all.
    const Case cases[] = {
        {u"One.\n\nTwo.\n\nThree."_s, false, {{u"One."_s}, {u"Two."_s}, {u"Three."_s}}},
        {u"One.\n\n\n\n\nTwo.\n"_s, false, {{u"One."_s}, {u"Two."_s}}},
        {u"First line\nsecond line"_s, false, {{u"First line"_s, u"second line"_s}}},
        {u"\n\n  indented\n\n"_s, false, {{u"  indented"_s}}},
        {u"- a\n\n- b"_s, true, {{u"- a\n\n- b"_s}}},
        {QString(), false, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(saidBlocks(c.text, c.plain), c.blocks) << c.text.toStdString();
}

TEST(SaidText, BulletBlocksBecomeRowsAndOtherBlocksStayText)
{
    struct Case
    {
        QString text;
        bool plain;
        QStringList pieces; // the text of each piece shown
    };
    // A block turns into rows only when its lines all start with "- " at the very left: one line
    // without it, or an indented first one, keeps the whole block as text with its dashes. In the
    // plain case the text is a single entry that starts with "- ", so it becomes one row, blank
    // line included.
    const Case cases[] = {
        {u"- one\n- two"_s, false, {u"one"_s, u"two"_s}},
        {u"- one\ntwo"_s, false, {u"- one\ntwo"_s}},
        {u"  - one\n- two"_s, false, {u"  - one\n- two"_s}},
        {u"- kept\n\nwhole"_s, true, {u"kept\n\nwhole"_s}},
        {u"Intro\n\n- a\n- b\n\nEnd"_s, false, {u"Intro"_s, u"a"_s, u"b"_s, u"End"_s}},
    };
    for (const Case &c : cases) {
        SaidText said(c.text, Palette::text, c.plain);
        QStringList shown;
        for (const TextBlock *piece : said.pieces())
            shown.append(piece->toPlainText().replace(QChar::ParagraphSeparator, u'\n'));
        EXPECT_EQ(shown, c.pieces) << c.text.toStdString();
    }
}

TEST(StyledSaid, MarkdownCodeAndLinksWinOverFoundTokens)
{
    const StyledText styled =
        styledSaid(QStringLiteral("See `https://a.example/x` or https://b.example/y and #12 in src/main.cpp"));
    const QTextCharFormat inCode = formatAt(styled, indexOf(styled, QStringLiteral("https://a")));
    EXPECT_FALSE(inCode.isAnchor());
    EXPECT_EQ(inCode.foreground().color(), Palette::coral);
    EXPECT_EQ(inCode.background().color(), Palette::white08);

    const QTextCharFormat link = formatAt(styled, indexOf(styled, QStringLiteral("https://b")));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://b.example/y"));
    EXPECT_EQ(link.foreground().color(), Palette::link);

    const QTextCharFormat reference = formatAt(styled, indexOf(styled, QStringLiteral("#12")));
    EXPECT_FALSE(reference.isAnchor());
    EXPECT_EQ(reference.foreground().color(), Palette::link);

    EXPECT_EQ(formatAt(styled, indexOf(styled, QStringLiteral("src/main.cpp"))).foreground().color(), Palette::coral);
    EXPECT_FALSE(formatAt(styled, indexOf(styled, QStringLiteral("See"))).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(StyledSaid, AUrlTokenThatDoesNotParseIsColouredButNotLinked)
{
    // The bracket opens an IPv6 host that is never closed, so QUrl refuses the address; the token
    // is still found and coloured.
    const StyledText styled = styledSaid(QStringLiteral("Open http://[broken/path now"));
    const qsizetype at = styled.text.indexOf(QStringLiteral("http://"));
    const QTextCharFormat format = formatAt(styled, at);
    EXPECT_EQ(format.foreground().color(), Palette::link);
    EXPECT_FALSE(format.isAnchor());
}

TEST(FadedSaid, DimsOnlyTheLastWordsOfTheLastBlock)
{
    SaidText said(QStringLiteral("Earlier block here\n\nalpha **beta** gamma"), Palette::text);
    // Values are matched to words from the end: gamma gets 0.3, beta 0.8, alpha 0.5. The two left
    // over must not spill into the earlier block, whose last word stays opaque.
    said.setContent(said.text(), {0.5, 0.5, 0.5, 0.8, 0.3});
    const QList<TextBlock *> pieces = said.pieces();
    ASSERT_EQ(pieces.size(), 2);
    const auto alphaOf = [](const TextBlock *piece, const QString &word) {
        QTextCursor cursor(piece->document());
        // charFormat() describes the character before the cursor, so the cursor goes one past the
        // word's first letter.
        cursor.setPosition(int(piece->toPlainText().indexOf(word)) + 1);
        const QTextCharFormat format = cursor.charFormat();
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().alphaF() : 1.0f;
    };
    EXPECT_NEAR(alphaOf(pieces[1], QStringLiteral("gamma")), 0.3, 0.01);
    EXPECT_NEAR(alphaOf(pieces[1], QStringLiteral("beta")), 0.8, 0.01);
    EXPECT_NEAR(alphaOf(pieces[1], QStringLiteral("alpha")), 0.5, 0.01);
    EXPECT_NEAR(alphaOf(pieces[0], QStringLiteral("here")), 1.0, 0.01);

    // A dimmed code span dims its background too.
    const StyledText code = fadedSaid(styledSaid(QStringLiteral("run `make`")), {0.5}, Palette::text);
    const QTextCharFormat format = formatAt(code, code.text.indexOf(QStringLiteral("make")));
    // The fade multiplies the alpha a colour already has, so the faint code background ends at
    // half of its own alpha, not at 0.5.
    EXPECT_NEAR(format.background().color().alphaF(), Palette::white08.alphaF() * 0.5, 0.01);
    EXPECT_NEAR(format.foreground().color().alphaF(), 0.5, 0.01);
}

// A clock that moves only when a test sets seconds. now() cuts to whole milliseconds, which shifts
// a 0.24 s fade by less than 0.005. The lambdas hold it by reference, so it must be declared
// before the widget that uses it and outlive it.
struct FakeTime
{
    QDateTime since = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    double seconds = 0;
    QDateTime now() const { return since.addMSecs(qint64(seconds * 1000)); }
};

TEST(ArrivingSaid, RevealsWordsThatArriveLaterFromWhenTheyCame)
{
    FakeTime time;
    ArrivingSaid arriving(QStringLiteral("one two"), Palette::text, time.since);
    arriving.setClock([&time] { return time.now(); });
    time.seconds = 0.05;
    arriving.refresh();
    EXPECT_TRUE(arriving.isAnimated());
    // Word n of the first text comes n * 0.035 s after the start: the first, at 0.035 s, shows,
    // and the second, at 0.07 s, not yet. The accessible name holds the whole text meanwhile.
    EXPECT_EQ(arriving.said()->text(), QStringLiteral("one "));
    EXPECT_EQ(arriving.accessibleName(), QStringLiteral("one two"));

    time.seconds = 1;
    arriving.refresh();
    EXPECT_FALSE(arriving.isAnimated());

    // Two words more at 10 s: the first shows at 10 s, the second 0.035 s later.
    time.seconds = 10;
    arriving.setText(QStringLiteral("one two three four"));
    EXPECT_TRUE(arriving.isAnimated());
    // The new words count from now and not from the start; otherwise both would appear at once,
    // already settled.
    EXPECT_EQ(arriving.said()->text(), QStringLiteral("one two three "));
    time.seconds = 10.02;
    arriving.refresh();
    EXPECT_EQ(arriving.said()->text(), QStringLiteral("one two three "));
    time.seconds = 10.035 + 0.12;
    arriving.refresh();
    EXPECT_EQ(arriving.said()->text(), QStringLiteral("one two three four"));
    ASSERT_EQ(arriving.said()->fading().size(), 2);
    // Both new words are still within their 0.24 s fade: the third began 0.155 s ago, the fourth
    // 0.12 s ago, which is half way.
    EXPECT_NEAR(arriving.said()->fading()[1], 0.5, 0.01);
    time.seconds = 10.035 + 0.24;
    arriving.refresh();
    EXPECT_FALSE(arriving.isAnimated());
    EXPECT_TRUE(arriving.said()->fading().isEmpty());
}

TEST(ArrivingSaid, ShowsWholeWithoutAStartTimeWithReduceMotionAndPastItsDeadline)
{
    FakeTime time;
    ArrivingSaid untimed(QStringLiteral("all at once"), Palette::text, std::nullopt);
    EXPECT_FALSE(untimed.isAnimated());
    EXPECT_EQ(untimed.said()->text(), QStringLiteral("all at once"));

    // A live widget follows the setting: once it is off again, the same text counts as animated,
    // because its start on the real clock is still within the 3 * 0.035 + 0.24 s the reveal takes.
    ReduceMotion::shared().setOn(true);
    ArrivingSaid reduced(QStringLiteral("all at once"), Palette::text, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(reduced.isAnimated());
    ReduceMotion::shared().setOn(false);
    EXPECT_TRUE(reduced.isAnimated());

    // An empty text settles 0.24 s after its start.
    ArrivingSaid empty(QString(), Palette::text, time.since);
    empty.setClock([&time] { return time.now(); });
    time.seconds = 0.2;
    empty.refresh();
    EXPECT_TRUE(empty.isAnimated());
    time.seconds = 0.24;
    empty.refresh();
    EXPECT_FALSE(empty.isAnimated());
}

TEST(ArrivingSaid, TicksOnlyWhileShownAndUntilItsDeadline)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Eight words on the real clock take 8 * 0.035 + 0.24 = 0.52 s, so the checks that the clock
    // runs must be reached within that time; once the text has settled it stops even while shown.
    auto *arriving =
        new ArrivingSaid(QStringLiteral("a b c d e f g h"), Palette::text, QDateTime::currentDateTimeUtc());
    layout->addWidget(arriving);
    window.show();
    EXPECT_TRUE(AnimationClock::shared().isRunning());
    window.showMinimized();
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    window.showNormal();
    EXPECT_TRUE(AnimationClock::shared().isRunning());
    window.hide();
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    window.show();
    EXPECT_TRUE(test::waitUntil([&] { return !arriving->isAnimated(); })) << "settled past its deadline";
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    EXPECT_EQ(arriving->said()->text(), QStringLiteral("a b c d e f g h"));
}

TEST(Sheen, TheBandSweepsInStepAcrossEveryPeriod)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // One sweep takes 1.6 s and moves the centre from -0.3 to 1.3 of the width, one width a
    // second: 0.8 s gives 0.5, and a thousand sweeps plus 0.4 s give 0.1.
    EXPECT_NEAR(Sheen::bandCentre(reference), -0.3, 1e-9);
    EXPECT_NEAR(Sheen::bandCentre(reference.addMSecs(800)), 0.5, 1e-9);
    EXPECT_NEAR(Sheen::bandCentre(reference.addMSecs(1600 * 1000 + 400)), 0.1, 1e-6);

    ReduceMotion::shared().setOn(true);
    Sheen still(QStringLiteral("Working"), 13);
    still.show();
    EXPECT_FALSE(AnimationClock::shared().isRunning());
    ReduceMotion::shared().setOn(false);
    EXPECT_TRUE(AnimationClock::shared().isRunning());
}

// The band a frame paints is the one it always painted (to the two levels a channel that the
// paint engine's own stepping along a gradient moves): muted outside it, brightest at its
// centre, pressed against the words' edge while it comes on or goes off them. While it lies
// wholly on the words it keeps one set of stops and only moves, so the paint engine reuses
// the colours it worked out for it.
TEST(Sheen, TheBandLooksTheSameWhereverItStands)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The reverse of bandCentre: the centre moves one width a second from -0.3, so p = 0.5 is 800
    // ms after the reference.
    const auto at = [&](double p) { return reference.addMSecs(qint64(std::lround((p + 0.3) * 1000))); };
    // The band as it was first drawn: its stops placed along the whole words.
    const auto drawnWhole = [](qreal left, qreal width, double p) {
        QLinearGradient gradient(left, 0, left + width, 0);
        gradient.setColorAt(0, Palette::textTertiary);
        gradient.setColorAt(std::clamp(p - 0.15, 0.0, 1.0), Palette::textTertiary);
        // A stop set at a taken position replaces the one there, so the order counts. At p = -0.1
        // the bright stop lands on 0 over the muted one; from p = 1 on, the muted stop that
        // follows replaces the bright one at 1, and the words are wholly muted.
        gradient.setColorAt(std::clamp(p, 0.0, 1.0), Palette::text);
        gradient.setColorAt(std::clamp(p + 0.15, 0.0, 1.0), Palette::textTertiary);
        gradient.setColorAt(1, Palette::textTertiary);
        return gradient;
    };
    const auto filled = [](const QLinearGradient &gradient) {
        QImage image(QSize(260, 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Palette::card);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QBrush(gradient));
        return image;
    };
    // From 0.15 to 0.85 the band, which reaches 0.15 to either side of its centre, lies wholly on
    // the words; the other values have it cut by an edge.
    for (const double p : {-0.1, 0.05, 0.15, 0.3, 0.5, 0.72, 0.85, 0.9, 0.99}) {
        for (const auto &[left, width] : {std::pair<qreal, qreal>{0, 120}, std::pair<qreal, qreal>{17.5, 231}}) {
            const QImage shown = filled(Sheen::band(left, width, at(p)));
            const QImage whole = filled(drawnWhole(left, width, p));
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, 0);
                const QRgb b = whole.pixel(x, 0);
                ASSERT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))}),
                          2)
                    << "band at " << p << ", words from " << left << " " << width << " wide: column " << x;
            }
        }
    }
    EXPECT_EQ(Sheen::band(0, 120, at(0.3)).stops(), Sheen::band(17.5, 231, at(0.6)).stops());
}

// A sheen the layout makes wider than its words repaints, on each frame, the words alone: the
// room beside them, and what lies under it, is left as painted.
TEST(Sheen, AFrameRepaintsOnlyItsWords)
{
    QWidget line;
    line.resize(600, 40);
    auto *row = new QHBoxLayout(&line);
    auto *sheen = new Sheen(u"Working"_s, 13);
    row->addWidget(sheen, 1);
    line.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&line));
    const int words = sheen->fontMetrics().horizontalAdvance(u"Working"_s);
    // Without spare room the checks below would pass even if the whole widget were repainted.
    ASSERT_GT(sheen->width(), 4 * words) << "the layout gives the sheen room beside its words";

    test::PaintWatch paints(sheen);
    test::PaintWatch under(&line);
    ASSERT_TRUE(test::waitUntil([&] { return paints.regions.size() >= 4; })) << "the band stopped";
    for (const QRegion &region : std::as_const(paints.regions))
        EXPECT_LE(region.boundingRect().right(), words + 8) << region.boundingRect().width() << " px wide";
    for (const QRegion &region : std::as_const(under.regions))
        EXPECT_LE(region.boundingRect().right(), sheen->x() + words + 8) << region.boundingRect().width() << " px wide";
}

// From one frame to the next the band repaints every pixel that changes, however far it moved
// and however late the paint comes, and nothing while it is off the words both times.
TEST(Sheen, AFrameRepaintsWhatTheBandChangesAndNothingWhileItIsOff)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The moment the band's centre stands at `p` of the words' width.
    const auto at = [&](double p) { return reference.addMSecs(qint64(std::lround((p + 0.3) * 1000))); };
    QWidget line;
    line.resize(400, 40);
    auto *row = new QHBoxLayout(&line);
    auto *sheen = new Sheen(u"Reading the upload retry"_s, 13);
    row->addWidget(sheen, 1);
    QDateTime now = at(-0.3);
    sheen->setClock([&now] { return now; });
    line.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&line));
    test::PaintWatch paints(sheen);
    struct Case
    {
        double from;
        double to;
        bool repaints;
    };
    // The words are plain muted while the centre is at -0.15 or less, or at 1 or more, so the
    // first and last pairs change nothing. The pair from 0.97 to 1.02 must repaint to wipe the
    // band away, and the one from 0.2 to 0.8 must cover both the old place and the new.
    for (const Case &c :
         {Case{-0.29, -0.2, false}, Case{-0.2, -0.1, true}, Case{-0.1, 0.05, true}, Case{0.05, 0.09, true},
          Case{0.5, 0.54, true}, Case{0.2, 0.8, true}, Case{0.97, 1.02, true}, Case{1.05, 1.2, false}}) {
        now = at(c.from);
        sheen->nextFrame();
        sheen->repaint();
        const QImage before = sheen->grab().toImage();
        // The repaint and the grab above paint the sheen too; what they recorded is dropped so
        // that just the step from one frame to the next counts.
        paints.regions.clear();
        now = at(c.to);
        sheen->nextFrame();
        // The paint comes late, as on a busy machine: it still draws the frame asked for.
        now = at(c.to + 0.1);
        QCoreApplication::sendPostedEvents();
        QRegion repainted;
        for (const QRegion &region : std::as_const(paints.regions))
            repainted += region;
        EXPECT_EQ(!repainted.isEmpty(), c.repaints) << c.from << " to " << c.to;
        const QImage after = sheen->grab().toImage();
        // The grab is in device pixels and the regions in widget coordinates: at a ratio of 2,
        // pixel 301 belongs to column 150.
        const qreal ratio = after.devicePixelRatio();
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    ASSERT_TRUE(repainted.contains(QPoint(int(x / ratio), int(y / ratio))))
                        << c.from << " to " << c.to << ": " << x << "," << y << " changed and was not repainted";
                }
    }
}

// Returns a widget without a parent, which the caller must delete; the test below holds it in a
// unique_ptr. Its margins leave width - 48 px for the content, and the filled background gives the
// ink measurements a known colour.
QWidget *page(int width)
{
    auto *surface = new QWidget;
    surface->setAutoFillBackground(true);
    QPalette colours = surface->palette();
    colours.setColor(QPalette::Window, Palette::window);
    surface->setPalette(colours);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    surface->setFixedWidth(width);
    return surface;
}

// The said text with its last words fading; the reveal 0.4 s in, its first words drawn and the
// last of them still fading in; the sheen 0.7 s into its sweep, its band 40 % of the way across.
TEST(SaidScreens, SaidTextRevealAndSheen)
{
    std::unique_ptr<QWidget> said(page(520));
    auto *text = new SaidText(
        QStringLiteral("I looked at the failing build and found the cause in **src/ui/design/saidtext.cpp**.\n\n"
                       "- The `fill()` step read the wrong block\n- A link in code stays code: `https://example.com`\n"
                       "- Details are in #42 and https://example.com/build/1337\n\nI fixed it and the tests pass now, "
                       "all of them"),
        Palette::text);
    // The last four words, "now, all of them", get these values in order, so the final one is the
    // faintest.
    text->setContent(text->text(), {0.85, 0.6, 0.35, 0.15});
    said->layout()->addWidget(text);
    said->resize(520, said->heightForWidth(520));
    test::saveScreen(said.get(), QStringLiteral("said-text"));
    EXPECT_TRUE(test::shows(said.get(),
                            {QStringLiteral("src/ui/design/saidtext.cpp"),
                             QStringLiteral("The fill() step read the wrong block"),
                             QStringLiteral("https://example.com/build/1337")}));

    FakeTime time;
    const QString sentence = QStringLiteral("The reveal shows each word a moment after the one before, and every new "
                                            "word fades in over a quarter of a second.");
    std::unique_ptr<QWidget> reveal(page(520));
    auto *arriving = new ArrivingSaid(sentence, Palette::text, time.since);
    arriving->setClock([&time] { return time.now(); });
    time.seconds = 0.4;
    arriving->refresh();
    reveal->layout()->addWidget(arriving);
    reveal->resize(520, 120);
    test::saveScreen(reveal.get(), QStringLiteral("said-reveal"));
    // A word every 35 ms: eleven by 0.4 s, the last of them still fading in.
    const QString shown = arriving->said()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The reveal shows each word a moment after the one before,")))
        << shown.toStdString();
    // Word n comes at n * 0.035 s: the eleventh, "before,", at 0.385 s shows, the twelfth, "and",
    // at 0.42 s not yet.
    EXPECT_FALSE(shown.contains(QStringLiteral("and"))) << shown.toStdString();
    const QList<double> fading = arriving->said()->fading();
    ASSERT_FALSE(fading.isEmpty());
    EXPECT_LT(fading.last(), fading.first()) << "the newest word is the faintest";
    EXPECT_LT(fading.last(), 0.5);
    std::unique_ptr<QWidget> whole(page(520));
    whole->layout()->addWidget(new ArrivingSaid(sentence, Palette::text, std::nullopt));
    whole->resize(520, 120);
    const qint64 revealed = test::ink(test::drawnOn(reveal.get(), Palette::window, 1), Palette::window);
    EXPECT_GT(revealed, 0);
    // Eleven of 23 words are out and the newest are faint, so the ink stays under three quarters
    // of the whole text's unless hidden words are drawn too.
    EXPECT_LT(revealed, test::ink(test::drawnOn(whole.get(), Palette::window, 1), Palette::window) * 3 / 4)
        << "more than the revealed words are drawn";

    std::unique_ptr<QWidget> sheen(page(320));
    auto *label = new Sheen(QStringLiteral("Reading the repository…"), 14);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // 0.7 s puts the centre at -0.3 + 0.7 = 0.4. The lambda copies the reference, since the label
    // belongs to the page, which is destroyed after that local.
    label->setClock([reference] { return reference.addMSecs(700); });
    sheen->layout()->addWidget(label);
    test::saveScreen(sheen.get(), QStringLiteral("said-sheen"));
    // The brightest stretch of the text (12 px, where the letters are brightest) lies around
    // 40 % of its width; its ends keep the muted colour.
    const QImage band = test::drawnOn(label, Palette::window, 1);
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    ASSERT_LE(textWidth, band.width());
    QList<int> brightest(textWidth, 0);
    for (int x = 0; x < textWidth; ++x)
        for (int y = 0; y < band.height(); ++y)
            brightest[x] = std::max(brightest[x], band.pixelColor(x, y).lightness());
    // The brightest value in the columns from the first bound up to but not including the second,
    // cut to the text; an empty range gives 0. Taking 12 columns evens out the gaps between
    // letters.
    const auto stretch = [&](int from, int to) {
        int most = 0;
        for (int x = std::max(0, from); x < std::min<int>(textWidth, to); ++x)
            most = std::max(most, brightest[x]);
        return most;
    };
    int peak = 0;
    for (int x = 0; x < textWidth; ++x) {
        if (stretch(x - 6, x + 6) > stretch(peak - 6, peak + 6))
            peak = x;
    }
    // The limits are the band's own edges, 0.4 - 0.15 and 0.4 + 0.15 of the width, so the first
    // and last tenths compared below lie outside it.
    EXPECT_GT(peak, textWidth * 25 / 100);
    EXPECT_LT(peak, textWidth * 55 / 100);
    const int bright = stretch(peak - 6, peak + 6);
    EXPECT_GT(bright, stretch(0, textWidth / 10) + 30) << "the band's start is as bright as its middle";
    EXPECT_GT(bright, stretch(textWidth * 9 / 10, textWidth) + 30) << "the band's end is as bright as its middle";
}

} // namespace
} // namespace talvo
