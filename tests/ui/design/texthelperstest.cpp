#include "ui/design/fadetruncated.h"
#include "ui/design/fonts.h"
#include "ui/design/laidline.h"
#include "ui/design/palette.h"
#include "ui/design/styledmarkdown.h"

#include "support/fontchecks.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace talvo {
namespace {

TEST(StyledMarkdown, CodeSpansTakeTheCallersFontAndBlockSyntaxStaysLiteral)
{
    const QFont code = monospacedFont(12);
    const StyledText styled = styledMarkdown(QStringLiteral("Run `make` **now**"), code);
    EXPECT_EQ(styled.text, QStringLiteral("Run make now"));
    ASSERT_EQ(styled.formats.size(), 2);
    EXPECT_EQ(styled.text.mid(styled.formats[0].start, styled.formats[0].length), QStringLiteral("make"));
    EXPECT_EQ(styled.formats[0].format.fontFamilies(), code.families());
    EXPECT_EQ(styled.formats[0].format.fontPointSize(), 0); // pixel size from the code font, not a point size
    EXPECT_EQ(styled.formats[0].format.property(QTextFormat::FontPixelSize).toInt(), 12);
    // Strong text is bold in the surrounding font: no family of its own.
    EXPECT_EQ(styled.formats[1].format.fontWeight(), QFont::Bold);
    EXPECT_FALSE(styled.formats[1].format.hasProperty(QTextFormat::FontFamilies));

    for (const QString &literal : {QStringLiteral("# Not a heading"), QStringLiteral("- not a bullet"),
                                   QStringLiteral("two  spaces   kept\nand a line break")}) {
        const StyledText plain = styledMarkdown(literal, code);
        EXPECT_EQ(plain.text, literal);
        EXPECT_TRUE(plain.formats.isEmpty());
    }
    EXPECT_TRUE(styledMarkdown(QString(), code).text.isEmpty());
}

// Keys and codes show in a face whose glyphs share one advance, whichever face the desktop
// maps "monospace" to.
TEST(CodeFace, AProportionalMonospaceFallsBackToOneWithOneAdvanceAtItsSize)
{
    const QString key = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8+Qa1pZx");
    QFont proportional(QStringLiteral("sans-serif"));
    proportional.setStyleHint(QFont::SansSerif);
    proportional.setPixelSize(13);
    ASSERT_FALSE(test::sharesOneAdvance(proportional, key)) << "the case asks for a proportional face";

    const QFont shown = sameAdvanceFace(proportional);
    EXPECT_TRUE(test::sharesOneAdvance(shown, key));
    EXPECT_EQ(shown.pixelSize(), 13);
}

TEST(CodeFace, AMonospacedDesktopFaceStands)
{
    QFont desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    desktop.setPixelSize(30);
    ASSERT_TRUE(test::sharesOneAdvance(desktop, QStringLiteral("WDJB-MJHT")));
    EXPECT_EQ(sameAdvanceFace(desktop), desktop) << "the desktop's own choice";
    EXPECT_TRUE(test::sharesOneAdvance(monospacedFont(12), QStringLiteral("0Lr7cVmB3dWk4s")));
}

// A font is kept for each size and weight; a new application font, size or fixed face is
// followed, not answered from what was kept for the old one.
TEST(InterfaceFonts, FollowTheApplicationFontAndTheAskedSizeAndWeight)
{
    const QFont before = QGuiApplication::font();
    const struct
    {
        int size;
        QFont::Weight weight;
    } asked[] = {{13, QFont::Normal}, {13, QFont::DemiBold}, {20, QFont::DemiBold}, {12, QFont::Medium}};
    // What a font made afresh from the application font would be.
    const auto check = [&](const QString &family) {
        for (const auto &a : asked) {
            QFont made = QGuiApplication::font();
            made.setPixelSize(a.size);
            made.setWeight(a.weight);
            const QFont font = systemFont(a.size, a.weight);
            EXPECT_EQ(font, made) << a.size << " " << a.weight;
            EXPECT_EQ(font.family(), family) << a.size;
        }
    };
    check(before.family());
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSize(17);
    QGuiApplication::setFont(serif);
    check(QStringLiteral("DejaVu Serif"));
    QGuiApplication::setFont(before);
    check(before.family());
    EXPECT_EQ(monospacedFont(12).pixelSize(), 12);
    EXPECT_EQ(monospacedFont(15).pixelSize(), 15);
    EXPECT_EQ(monospacedFont(12), sameAdvanceFace([] {
                  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                  fixed.setPixelSize(12);
                  return fixed;
              }()));
}

QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::window);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The brightest green value in a column: text is light on the dark window.
int columnInk(const QImage &image, int x)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        ink = std::max(ink, qGreen(image.pixel(x, y)));
    return ink;
}

// The words drawn plainly on the window, as a label draws them.
QImage plainly(QSize size, const QString &words)
{
    QImage plain(size, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Palette::window);
    QPainter painter(&plain);
    painter.setFont(systemFont(13));
    painter.setPen(Palette::text);
    painter.drawText(QRectF(plain.rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, words);
    return plain;
}

TEST(FadeTruncated, ALabelThatFitsIsPlainTextAndALongOneFadesToItsEdge)
{
    // With room to spare, or just its own width as an attachment chip gives it: nothing fades.
    for (const QString &words : {QStringLiteral("Build"), QStringLiteral("Clipboard text")}) {
        for (const bool ownWidth : {false, true}) {
            SCOPED_TRACE(words.toStdString() + (ownWidth ? ", its own width" : ", wide room"));
            FadeTruncated label(words);
            label.setFont(systemFont(13));
            label.setColor(Palette::text);
            label.resize(ownWidth ? label.sizeHint().width() : 200, label.sizeHint().height());
            EXPECT_EQ(rendered(label), plainly(label.size(), words));
        }
    }

    FadeTruncated longLabel(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
    longLabel.setFont(systemFont(13));
    longLabel.setColor(Palette::text);
    longLabel.resize(120, longLabel.sizeHint().height());
    const QImage clipped = rendered(longLabel);
    const int background = Palette::window.green();
    int fullInk = 0;
    for (int x = 0; x < 90; ++x)
        fullInk = std::max(fullInk, columnInk(clipped, x));
    EXPECT_GT(fullInk, 200);
    // Text runs into the fade (no ellipsis gap) and is gone at the very edge.
    EXPECT_GT(columnInk(clipped, 100), background + 20);
    EXPECT_LT(columnInk(clipped, 100), fullInk);
    EXPECT_LE(columnInk(clipped, 119), background + 12);
    EXPECT_EQ(longLabel.minimumSizeHint().width(), 0);
}

// A title given room to shrink is drawn smaller, whole and unfaded, when that is enough; past
// its smallest size it is cut and fades as any label.
TEST(FadeTruncated, ATitleShrinksToFitBeforeItFades)
{
    const QString words = QStringLiteral("Conversations");
    QFont big = systemFont(24);
    big.setPixelSize(24);
    QFont small = big;
    small.setPixelSize(20);
    const int fitting = int(std::ceil(QFontMetricsF(small).horizontalAdvance(words))) + 1;
    ASSERT_GT(QFontMetricsF(big).horizontalAdvance(words), fitting);
    for (const auto &[smallest, whole] : {std::pair{18, true}, std::pair{23, false}}) {
        SCOPED_TRACE(smallest);
        FadeTruncated title(words);
        title.setFont(big);
        title.setSmallestSize(smallest);
        title.resize(fitting, 32);
        const QImage drawn = rendered(title);
        // The last letter at full strength, or dimmed by the fade at the edge.
        int lastInk = 0;
        for (int x = fitting - 8; x < fitting; ++x)
            lastInk = std::max(lastInk, columnInk(drawn, x));
        EXPECT_EQ(lastInk > 160, whole) << lastInk;
    }
}

QImage lineCanvas()
{
    QImage image(QSize(260, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::card);
    return image;
}

// A kept line paints the pixels drawText paints for the same words in the same box, in a plain
// or a gradient pen, whether the words fit the box or are cut at its edges.
TEST(LaidLine, PaintsWhatDrawTextPaints)
{
    QLinearGradient band(20, 0, 140, 0);
    band.setColorAt(0, Palette::textTertiary);
    band.setColorAt(0.5, Palette::text);
    band.setColorAt(1, Palette::textTertiary);
    const struct
    {
        const char *name;
        QString text;
        QFont font;
        QRectF box;
        Qt::Alignment alignment;
        QPen pen;
    } cases[] = {
        {"fits, left",
         u"swift test --filter UploadTests"_qs,
         systemFont(13),
         {12, 4, 230, 24},
         Qt::AlignLeft,
         QPen(Palette::textSecondary)},
        {"fits, right", u"12.4s"_qs, systemFont(11), {12, 4.5, 230, 16}, Qt::AlignRight, QPen(Palette::textTertiary)},
        {"a half-pixel top",
         u"Reading the uploader"_qs,
         systemFont(14, QFont::DemiBold),
         {3.5, 7.5, 240, 17},
         Qt::AlignLeft,
         QPen(Palette::text)},
        {"wider than its box",
         u"A title much longer than the little box it is given"_qs,
         systemFont(15),
         {10, 6, 120, 22},
         Qt::AlignLeft,
         QPen(Palette::text)},
        {"taller than its box",
         u"Thinking\u2026"_qs,
         systemFont(13),
         {10, 10, 200, 9},
         Qt::AlignLeft,
         QPen(Palette::text)},
        {"in a sheen's band",
         u"Running the tests"_qs,
         systemFont(13),
         {20, 8, 200, 20},
         Qt::AlignLeft,
         QPen(QBrush(band), 1)},
        {"code", u"ls -la src/app"_qs, monospacedFont(12), {16, 8, 200, 20}, Qt::AlignLeft, QPen(Palette::white80)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage drawn = lineCanvas();
        {
            QPainter p(&drawn);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            p.setFont(c.font);
            p.setPen(c.pen);
            p.drawText(c.box, int(c.alignment | Qt::AlignVCenter | Qt::TextSingleLine), c.text);
        }
        QImage kept = lineCanvas();
        {
            QPainter p(&kept);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            p.setPen(c.pen);
            LaidLine::of(c.text, c.font)->draw(p, c.box, c.alignment);
        }
        EXPECT_NE(drawn, lineCanvas()) << "the words show";
        EXPECT_EQ(kept, drawn);
        EXPECT_DOUBLE_EQ(LaidLine::of(c.text, c.font)->advance(), QFontMetricsF(c.font).horizontalAdvance(c.text));
    }
}

// The same words in the same font are shaped once; another text or another font is another
// line, never the kept one.
TEST(LaidLine, KeepsALineByItsTextAndFont)
{
    const QFont body = systemFont(13);
    const auto first = LaidLine::of(u"Reset the counter"_qs, body);
    const qint64 made = LaidLine::made();
    EXPECT_EQ(LaidLine::of(u"Reset the counter"_qs, body), first);
    EXPECT_EQ(LaidLine::made(), made);

    const auto longer = LaidLine::of(u"Reset the counter twice"_qs, body);
    EXPECT_GT(longer->advance(), first->advance());
    const auto bolder = LaidLine::of(u"Reset the counter"_qs, systemFont(13, QFont::Bold));
    EXPECT_NE(bolder, first);
    EXPECT_GT(bolder->advance(), first->advance());
    EXPECT_EQ(LaidLine::made(), made + 2);
}

// A huge text, as a runner may send for a command, paints what drawText paints in its box, and
// what lies past a screen's width of it is neither laid out nor makes another line.
TEST(LaidLine, AHugeTextLaysOutOnlyWhatALineCanShow)
{
    const QFont code = monospacedFont(12);
    const QString huge = u"grep -rn needle "_qs + QString(1'000'000, u'x');
    const QRectF box(16, 8, 200, 20);
    QImage drawn = lineCanvas();
    {
        QPainter p(&drawn);
        p.setFont(code);
        p.setPen(Palette::white80);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, huge);
    }
    QImage kept = lineCanvas();
    {
        QPainter p(&kept);
        p.setPen(Palette::white80);
        LaidLine::of(huge, code)->draw(p, box);
    }
    EXPECT_EQ(kept, drawn);

    const auto line = LaidLine::of(huge, code);
    EXPECT_GT(line->advance(), 8000) << "it still reads as wider than any box";
    const qint64 made = LaidLine::made();
    EXPECT_EQ(LaidLine::of(huge + u"y"_qs, code), line) << "what lies past the cut makes no other line";
    EXPECT_EQ(LaidLine::made(), made);
}

} // namespace
} // namespace talvo
