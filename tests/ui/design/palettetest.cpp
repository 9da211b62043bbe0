/*
 * Pins the colour that a name hashes to, the alpha of the edge fade, and the ends of springs and
 * easing curves. The expected colours are literal values, so a change to the hash or to the
 * colours it picks from shows up here.
 */
#include "ui/design/palette.h"
#include "ui/design/motion.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(Palette, NamesFallOnTheirColoursByCodePoint)
{
    struct Case
    {
        QString name;
        QColor colour;
    };
    // The two spellings of é look alike but differ in code points, so they get different colours:
    // the name is hashed as it stands, not normalised first.
    const Case cases[] = {
        {QString(), QColor(0x5A, 0x6A, 0x2F)},
        {QStringLiteral("a"), QColor(0x8C, 0x3A, 0x52)},
        {QStringLiteral("Ana"), QColor(0x8C, 0x5A, 0x3A)},
        {QStringLiteral("Chris"), QColor(0x3A, 0x7A, 0x8C)},
        {QStringLiteral("\u00e9"), QColor(0x8C, 0x3A, 0x52)}, // é as one scalar
        {QStringLiteral("e\u0301"), QColor(0x7A, 0x4A, 0x8C)}, // e and a combining accent
    };
    for (const Case &c : cases)
        EXPECT_EQ(colorForName(c.name), c.colour) << c.name.toStdString();
    EXPECT_EQ(nameHash(QString()), 5381u);
}

TEST(Palette, ACharacterBeyondTheBasicPlaneIsOneStepOfTheHash)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(emoji.size(), 2); // two UTF-16 units
    // 5381 * 33 is 177573, and XOR with 0x1F600 gives 213925; taking the two UTF-16 units apart
    // would multiply by 33 twice.
    EXPECT_EQ(nameHash(emoji), (5381u * 33u) ^ 0x1F600u);
}

TEST(Palette, TheEdgeFadeIsHalfWayAtHalfItsWidth)
{
    QImage image(100, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The fade starts at 100 - 24 = 76, so column 75 is still opaque, and column 88, centred on
    // 88.5, is 12.5 of 24 px into it.
    painter.fillRect(image.rect(), edgeFadeMask(QRectF(image.rect())));
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(10, 0)), 255); // before the fade
    EXPECT_EQ(qAlpha(image.pixel(75, 0)), 255); // where it starts
    EXPECT_NEAR(qAlpha(image.pixel(88, 0)), 128, 8); // half of its 24 px
    EXPECT_LE(qAlpha(image.pixel(99, 0)), 12); // clear at the edge
}

TEST(Motion, SpringsSettleOnTheirTargetAndCurvesEndThere)
{
    for (const Spring &spring : {Spring{0.52, 0.82}, Spring{0.62, 0.7}}) {
        EXPECT_NEAR(spring.valueAt(0), 0, 1e-9);
        EXPECT_NEAR(spring.valueAt(spring.settleTime()), 1, 1e-3);
    }
    // The under-damped composer spring overshoots before it settles.
    EXPECT_GT((Spring{0.62, 0.7}.valueAt(0.35)), 1.0);
    for (const Animation &animation :
         {Motion::hover(), Motion::change(), Motion::panelIn(), Motion::panelOut(), Motion::composer()}) {
        EXPECT_GT(animation.duration, 0);
        EXPECT_NEAR(animation.easing.valueForProgress(1), 1, 1e-6);
        EXPECT_NEAR(animation.easing.valueForProgress(0), 0, 1e-6);
    }
}

} // namespace
} // namespace talvo
