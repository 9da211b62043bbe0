/*
 * Draws one account as a row, with its mark, words and meter on the left and the week's value and
 * buttons on the right. present() turns the state, the payer and the time into an AccountRow and
 * calls apply() only if that differs from the one last shown, so a regular redraw leaves an
 * unchanged row alone. Most widgets are made once and hidden while they have nothing to say; the
 * mark and the reserve line are created and deleted by apply(). The row keeps the lift callback to
 * pass to each ReserveLine it makes.
 */
#include "ui/settings/accountusagerow.h"

#include "ui/design/actionrunner.h"
#include "ui/design/agentmark.h"
#include "ui/design/focusinview.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/settings/setabout.h"
#include "ui/settings/setmeter.h"
#include "ui/settings/setswitch.h"
#include "ui/settings/setvalue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int markWidth = 16;
constexpr int markGap = 16;
constexpr int meterAbove = 4;
constexpr int switchAbove = 4;
constexpr int switchGap = 8;

// Without a line the label is hidden and keeps its old text and colour, which the next line to
// arrive overwrites before use.
void showUsageLine(SetAbout *label, const std::optional<AccountRow::Line> &line)
{
    label->setVisible(line.has_value());
    if (!line)
        return;
    label->setText(line->text);
    label->setColor(toneColor(line->tone));
}

} // namespace

// The switch has no default, so a compiler can warn when a new tone is left out. The last return
// covers a value outside the enum.
QColor toneColor(AccountRow::Tone tone)
{
    switch (tone) {
    case AccountRow::Tone::faint:
        return Palette::textTertiary;
    case AccountRow::Tone::secondary:
        return Palette::textSecondary;
    case AccountRow::Tone::warning:
        return Palette::orange;
    case AccountRow::Tone::caution:
        return Palette::yellow;
    case AccountRow::Tone::critical:
        return Palette::red;
    }
    return Palette::textTertiary;
}

// Each click copies the lift callback into its action, so the action doesn't depend on this line's
// own copy, which goes when apply() deletes the line.
ReserveLine::ReserveLine(const AccountRow::Reserve &reserve, Lift lift, QWidget *parent)
    : QWidget(parent)
    , m_lift(std::move(lift))
{
    const QString title = tr("Use past reserve this week");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::setLabelGap);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, switchAbove, 0, 0);
    line->setSpacing(switchGap);
    m_switch = new SetSwitch(title, this);
    line->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto *words = new SetText(this);
    makeSetText(words, systemFont(12), Palette::textSecondary);
    words->setText(title);
    line->addWidget(words, 1, Qt::AlignVCenter);
    column->addLayout(line);
    m_about = new SetAbout(QString(), Palette::textTertiary, this);
    column->addWidget(m_about);
    m_problem = makeProblemLabel(this);
    column->addWidget(m_problem);
    setReserve(reserve);

    // Controlled: the switch keeps the runner's state; the answer's report moves it.
    connect(m_switch, &SetSwitch::requested, this,
            [this](bool on) { runAction(m_switch, m_problem, [lift = m_lift, on] { return lift(on); }); });
}

// Changes the switch and its explanation only. The failure sentence is left as it is, so an update
// from the runner doesn't wipe it.
void ReserveLine::setReserve(const AccountRow::Reserve &reserve)
{
    m_switch->setOn(reserve.on);
    m_about->setText(reserve.about);
}

// Takes over the buttons by making itself their parent; null is allowed and leaves the week's
// value alone on the right.
AccountUsageRow::AccountUsageRow(ReserveLine::Lift lift, QWidget *buttons, QWidget *parent)
    : QWidget(parent)
    , m_lift(std::move(lift))
    , m_buttons(buttons)
{
    setMinimumHeight(Metrics::setRowHeight);
    scrollsAsOneRow(*this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Metrics::setRowInsets);
    layout->setSpacing(Metrics::setRowGap);

    m_markColumn = new QHBoxLayout;
    m_markColumn->setSpacing(markGap);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(Metrics::setLabelGap);
    m_name = new SetText(this);
    makeSetText(m_name, fontFor(FontRole::reading), Palette::text);
    m_name->setWordWrap(true);
    m_lines->addWidget(m_name);
    m_about = new SetAbout(QString(), Palette::textTertiary, this);
    m_lines->addWidget(m_about);
    m_meterBox = new QWidget(this);
    auto *meterLayout = new QVBoxLayout(m_meterBox);
    meterLayout->setContentsMargins(0, meterAbove, 0, 0);
    m_meter = new SetMeter(0, m_meterBox);
    meterLayout->addWidget(m_meter);
    m_lines->addWidget(m_meterBox);
    // Walks the members' addresses so that the loop can fill them. Their order here is their order
    // on screen, and apply() places the reserve line by m_reserveState.
    for (SetAbout **line : {&m_fiveHour, &m_reserveState, &m_fullUntil, &m_plexum}) {
        *line = new SetAbout(QString(), Palette::textTertiary, this);
        (*line)->hide();
        m_lines->addWidget(*line);
    }
    m_lines->addStretch(1);
    m_markColumn->addLayout(m_lines, 1);
    layout->addLayout(m_markColumn, 1);

    auto *controls = new QVBoxLayout;
    controls->setSpacing(Metrics::setControlGap);
    m_week = new SetValue(QString(), false, this);
    m_week->hide();
    controls->addWidget(m_week, 0, Qt::AlignRight);
    if (m_buttons) {
        m_buttons->setParent(this);
        controls->addWidget(m_buttons, 0, Qt::AlignRight);
    }
    controls->addStretch(1);
    layout->addLayout(controls);
}

// Returns whether the widgets were updated, which the page counts. The same state can still give a
// different row later, because the time goes into it as well.
bool AccountUsageRow::present(const AccountState &state, const QString &payer, const QDateTime &now)
{
    m_state = state;
    const AccountRow row = AccountRow::of(state, payer, now);
    // m_presented makes the first call go through even if the row happens to equal the default
    // m_shown.
    if (m_presented && row == m_shown)
        return false;
    m_presented = true;
    apply(row);
    m_shown = row;
    return true;
}

void AccountUsageRow::apply(const AccountRow &row)
{
    // The mark is remade only for another agent. Deleting the old widget also takes it out of the
    // layout, and index 0 puts the new one ahead of the column of words.
    if (!m_mark || m_markAgent != row.agent) {
        delete m_mark;
        auto *mark = new AgentMark(row.agent, this);
        mark->setFont(systemFont(13));
        QPalette colours = mark->palette();
        colours.setColor(QPalette::WindowText, Palette::textTertiary);
        mark->setPalette(colours);
        mark->setFixedWidth(markWidth);
        mark->setContentsMargins(0, 2, 0, 0);
        m_markColumn->insertWidget(0, mark, 0, Qt::AlignTop);
        m_mark = mark;
        m_markAgent = row.agent;
    }
    m_name->setText(row.name);
    m_about->setText(row.about);
    m_about->setVisible(!row.about.isEmpty());
    m_meterBox->setVisible(row.meter.has_value());
    // A hidden meter keeps its last reading; only a real value is written.
    if (row.meter)
        m_meter->setUsed(*row.meter);
    m_week->setVisible(row.weekText.has_value());
    if (row.weekText)
        m_week->setText(*row.weekText);
    showUsageLine(m_fiveHour, row.fiveHour);
    showUsageLine(m_reserveState, row.reserveState);
    showUsageLine(m_fullUntil, row.fullUntil);
    showUsageLine(m_plexum, row.plexum);

    // A line that goes takes its failure sentence with it; one that comes starts without.
    if (row.reserve && m_reserve) {
        m_reserve->setReserve(*row.reserve);
    } else if (row.reserve) {
        m_reserve = new ReserveLine(*row.reserve, m_lift, this);
        // Placed right under the reserve's state. The name, about line, meter box, five-hour line
        // and reserve state stand at 0 to 4, so the line goes in at 5, ahead of m_fullUntil.
        m_lines->insertWidget(m_lines->indexOf(m_reserveState) + 1, m_reserve);
    } else if (m_reserve) {
        // The pointer must be cleared too, since the next apply() decides by it whether to update
        // a line or make one.
        delete m_reserve;
        m_reserve = nullptr;
    }
    // Gives a screen reader the row as one text, in place of its separate labels.
    setAccessibleName(row.spoken);
}

} // namespace talvo
