/*
 * Checks the rules behind the pills, pillLook for colours and pillTooltip for the hint, with
 * tables of cases, then measures real OptionPill and PillButton widgets given the same long label.
 * The two differ in height: the option wraps to a second line, the button does not.
 */
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/pilllook.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(PillLook, TheRulesApplyInTheirOrder)
{
    const QColor clear(Qt::transparent);
    struct Case
    {
        const char *state;
        bool primary, red, quiet, hovering;
        PillLook look;
    };
    // Primary wins over red and quiet, as the third row shows. Red then changes just the text: its
    // fills, white08 when plain and white06 when quiet and hovered, equal those of the matching
    // rows without red.
    const Case cases[] = {
        {"primary", true, false, false, false, {Palette::textOnLight, Palette::text}},
        {"primary hovered", true, false, false, true, {Palette::textOnLight, QColor(255, 255, 255)}},
        {"primary destructive keeps dark text", true, true, true, false, {Palette::textOnLight, Palette::text}},
        {"red plain", false, true, false, false, {Palette::errorText, Palette::white08}},
        {"red quiet hovered", false, true, true, true, {Palette::errorText, Palette::white06}},
        {"quiet", false, false, true, false, {Palette::textTertiary, clear}},
        {"quiet hovered", false, false, true, true, {Palette::text, Palette::white06}},
        {"plain", false, false, false, false, {Palette::white80, Palette::white08}},
        {"plain hovered", false, false, false, true, {Palette::text, QColor(255, 255, 255, 33)}},
    };
    for (const Case &c : cases) {
        const PillLook look = pillLook(c.primary, c.red, c.quiet, c.hovering);
        EXPECT_EQ(look.text, c.look.text) << c.state;
        // rgba() compares 8-bit channels, so two colours that differ only in how QColor holds them
        // still match.
        EXPECT_EQ(look.fill.rgba(), c.look.fill.rgba()) << c.state;
    }
}

TEST(PillLook, TheTooltipNamesTheKeyAndTheDetail)
{
    struct Case
    {
        std::optional<qsizetype> index;
        std::optional<QString> detail;
        QString tooltip;
    };
    // The index counts from 0 and the key from 1, so index 1 reads "Press 2"; the dot joins the
    // two parts only when both are there.
    const Case cases[] = {
        {0, std::nullopt, QStringLiteral("Press 1")},
        {1, QStringLiteral("Runs the tests"), QStringLiteral("Press 2 \u00b7 Runs the tests")},
        {std::nullopt, QStringLiteral("Only the detail"), QStringLiteral("Only the detail")},
        {std::nullopt, std::nullopt, QString()}, // "Later"
    };
    for (const Case &c : cases)
        EXPECT_EQ(pillTooltip(c.index, c.detail), c.tooltip);
}

TEST(OptionPill, ALongLabelIsCutToTwoLinesAndAButtonStaysOneLineHigh)
{
    const CardOption option{QStringLiteral("Keep the branch and open a pull request against the main branch now"),
                            QStringLiteral("keep"), std::nullopt, false, CardOption::Role::plain};
    OptionPill pill(option, 0, false, false);
    const QStringList lines = pill.labelLines(160);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_GT(pill.heightForWidth(160), OptionPill::minimumHeight);
    // At 2000 px the label fits on one line and the height falls back to the minimum; at 160 px
    // its two lines need more.
    EXPECT_EQ(pill.heightForWidth(2000), OptionPill::minimumHeight);
    EXPECT_EQ(pill.toolTip(), QStringLiteral("Press 1"));
    EXPECT_TRUE(pill.accessibleDescription().isEmpty());

    // Pending makes room for the spinner before the label.
    const int idle = pill.sizeHint().width();
    pill.setPending(true);
    EXPECT_GT(pill.sizeHint().width(), idle);

    PillButton button(option.label);
    EXPECT_EQ(button.sizeHint().height(), PillButton::fixedHeight);
    EXPECT_EQ(button.minimumSizeHint().height(), PillButton::fixedHeight);
}

} // namespace
} // namespace talvo
