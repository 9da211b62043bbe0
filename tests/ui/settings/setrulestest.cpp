/*
 * Pins down the plain rules behind two settings controls: how a usage percentage becomes a bar
 * fraction, a tint and spoken text, and how an option list gives a selection its label or drops
 * repeated values. The functions are called directly on literal tables, so no widget or event loop
 * takes part. Two small enums feed the label rule, one with a rawValue overload and one without,
 * because the two fall back to different text.
 */
#include "ui/design/palette.h"
#include "ui/settings/setmeter.h"
#include "ui/settings/setoption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace talvo {

// The label test lists only light as an option, so dark has to fall back to rawValue and come out
// as "dark".
enum class Shade { light, dark, unnamed };

inline const char *rawValue(Shade shade)
{
    switch (shade) {
    case Shade::light:
        return "light";
    case Shade::dark:
        return "dark";
    case Shade::unnamed:
        break;
    }
    return "unnamed";
}

namespace {

enum class Plain { one = 1, two = 2, seven = 7 };

TEST(SetMeterRules, FractionTintAndSpokenPercent)
{
    // Both tint limits are inclusive: 80 is still quiet and 90 still warning, while 80.5 and 90.01
    // move up a step. The tint follows the unrounded number, so 90.01 is full although it is
    // spoken as 90%. Halves round up, as 42.5 becomes 43. NaN and both infinities count as 0,
    // whereas a huge finite value such as 1e300 is clamped to 1.
    const struct
    {
        double used;
        double fraction;
        MeterTint tint;
        const char *spoken;
    } cases[] = {
        {80, 0.8, MeterTint::quiet, "80% used"},
        {80.5, 0.805, MeterTint::warning, "81% used"},
        {90, 0.9, MeterTint::warning, "90% used"},
        {90.01, 0.9001, MeterTint::full, "90% used"},
        {150, 1, MeterTint::full, "100% used"},
        {-5, 0, MeterTint::quiet, "0% used"},
        {42.4, 0.424, MeterTint::quiet, "42% used"},
        {42.5, 0.425, MeterTint::quiet, "43% used"},
        {std::nan(""), 0, MeterTint::quiet, "0% used"},
        {std::numeric_limits<double>::infinity(), 0, MeterTint::quiet, "0% used"},
        {-std::numeric_limits<double>::infinity(), 0, MeterTint::quiet, "0% used"},
        {1e300, 1, MeterTint::full, "100% used"},
        {-1e300, 0, MeterTint::quiet, "0% used"},
    };
    for (const auto &c : cases) {
        // Compares within a few units in the last place, since dividing 80.5 by 100 need not give
        // exactly the double written as 0.805.
        EXPECT_DOUBLE_EQ(meterFraction(c.used), c.fraction) << c.used;
        EXPECT_EQ(meterTint(c.used), c.tint) << c.used;
        EXPECT_EQ(meterSpoken(c.used), QString::fromUtf8(c.spoken)) << c.used;
    }
    EXPECT_EQ(meterColor(MeterTint::quiet), Palette::textSecondary);
    EXPECT_EQ(meterColor(MeterTint::warning), Palette::yellow);
    EXPECT_EQ(meterColor(MeterTint::full), Palette::red);
}

TEST(SetOptionRules, SelectionLabelNamesTheFirstMatchOrTheValueItself)
{
    const QList<SetOption<QString>> words{{QStringLiteral("system"), QStringLiteral("System language")},
                                          {QStringLiteral("pt-PT"), QStringLiteral("Português (Portugal)")}};
    EXPECT_EQ(selectionLabel(QStringLiteral("pt-PT"), words), QStringLiteral("Português (Portugal)"));
    EXPECT_EQ(selectionLabel(QStringLiteral("de-DE"), words), QStringLiteral("de-DE"));

    const QList<SetOption<int>> numbers{{5, QStringLiteral("Five")}, {5, QStringLiteral("Also five")}};
    EXPECT_EQ(selectionLabel(5, numbers), QStringLiteral("Five"));
    EXPECT_EQ(selectionLabel(-12, numbers), QStringLiteral("-12"));

    const QList<SetOption<Shade>> shades{{Shade::light, QStringLiteral("Light")}};
    EXPECT_EQ(selectionLabel(Shade::light, shades), QStringLiteral("Light"));
    EXPECT_EQ(selectionLabel(Shade::dark, shades), QStringLiteral("dark"));
    const QList<SetOption<Plain>> plain{{Plain::one, QStringLiteral("One")}};
    // Without a rawValue the label is the enumerator's underlying number: seven gives 7, not its
    // position in the enum.
    EXPECT_EQ(selectionLabel(Plain::seven, plain), QStringLiteral("7"));

    using Maybe = std::optional<QString>;
    const QList<SetOption<Maybe>> maybes{{QStringLiteral("a"), QStringLiteral("A")}};
    EXPECT_EQ(selectionLabel(Maybe(), maybes), QStringLiteral("—"));
    EXPECT_EQ(selectionLabel(Maybe(QStringLiteral("b")), maybes), QStringLiteral("b"));
    // An empty optional that is an option shows its label.
    const QList<SetOption<Maybe>> withNone{{std::nullopt, QStringLiteral("Nobody")}};
    EXPECT_EQ(selectionLabel(Maybe(), withNone), QStringLiteral("Nobody"));
}

TEST(SetOptionRules, UniqueOptionsKeepTheFirstOfEachValue)
{
    const QList<SetOption<QString>> people{{QStringLiteral("mia"), QStringLiteral("Mia")},
                                           {QStringLiteral("bo"), QStringLiteral("Bo")},
                                           {QStringLiteral("mia"), QStringLiteral("Mia (again)")},
                                           {QStringLiteral("bo"), QStringLiteral("Bo (again)")},
                                           {QStringLiteral("zed"), QStringLiteral("Zed")}};
    // The survivors stay in order of first appearance, so mia still comes before bo; nothing is
    // sorted.
    const QList<SetOption<QString>> expected{{QStringLiteral("mia"), QStringLiteral("Mia")},
                                             {QStringLiteral("bo"), QStringLiteral("Bo")},
                                             {QStringLiteral("zed"), QStringLiteral("Zed")}};
    EXPECT_EQ(uniqueOptions(people), expected);
    EXPECT_TRUE(uniqueOptions(QList<SetOption<int>>()).isEmpty());
}

} // namespace
} // namespace talvo
