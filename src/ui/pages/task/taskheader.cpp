/*
 * Lays out the top of a task page and keeps it in step with the job. The constructor builds the
 * fixed rows once; update() then pours a new header state into them, creating or deleting only the
 * agent mark and the extra lines. The age is the one part that moves by itself: update() stores a
 * function that words it, and tick() asks that function again with the current time. The tick runs
 * only while the header is on screen, which followClock() decides on show, on hide and whenever
 * the on-screen watch calls it.
 */
#include "ui/pages/task/taskheader.h"

#include "ui/design/agentmark.h"
#include "ui/design/heading.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/pages/task/modemenu.h"
#include "ui/pages/task/selectonpointer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

namespace {

constexpr int headerMarkWidth = 20;
constexpr int statusIndent = 30; // under the title, clear of the mark

// A quiet tone breaks out of the switch and shares the last return with a value outside the enum.
// There is no default label, so a compiler that checks enum switches can point at a tone added
// later.
QColor toneColour(JobBadgeTone tone)
{
    switch (tone) {
    case JobBadgeTone::active:
        return Palette::blue;
    case JobBadgeTone::good:
        return Palette::green;
    case JobBadgeTone::attention:
        return Palette::orange;
    case JobBadgeTone::bad:
        return Palette::errorText;
    case JobBadgeTone::quiet:
        break;
    }
    return Palette::textTertiary;
}

QFont headerTitleFont()
{
    QFont font = fontFor(FontRole::display);
    font.setPixelSize(22);
    return font;
}

} // namespace

TaskHeader::TaskHeader(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::tightGap);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(Metrics::wideGap);
    // The slot has a fixed width and outlives the mark inside it, so the title keeps its left edge
    // while update() swaps one mark for another.
    m_markSlot = new QWidget;
    m_markSlot->setFixedWidth(headerMarkWidth);
    new QHBoxLayout(m_markSlot);
    m_markSlot->layout()->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_markSlot, 0, Qt::AlignVCenter);
    m_title = makePlainLabel(QString(), headerTitleFont(), Palette::text);
    m_title->setWordWrap(true);
    selectOnPointer(m_title);
    markAsHeading(m_title);
    titleRow->addWidget(m_title, 1);
    titleRow->addSpacing(Metrics::gap);
    m_age = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::textTertiary);
    titleRow->addWidget(m_age, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(statusIndent, 0, 0, 0);
    statusRow->setSpacing(Metrics::wideGap);
    m_who = makePlainLabel(QString(), fontFor(FontRole::body), Palette::textTertiary);
    statusRow->addWidget(m_who);
    m_badge = makePlainLabel(QString(), fontFor(FontRole::label), Palette::textTertiary);
    statusRow->addWidget(m_badge);
    m_mode = new ModeMenu;
    connect(m_mode, &ModeMenu::picked, this, &TaskHeader::modePicked);
    statusRow->addWidget(m_mode);
    statusRow->addStretch(1);
    column->addLayout(statusRow);

    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(statusIndent, 0, 0, 0);
    m_lines->setSpacing(Metrics::tightGap);
    column->addLayout(m_lines);
}

void TaskHeader::update(const TaskPageRules::Header &header, const QString &agent,
                        std::function<QString(QDateTime)> age, bool busy)
{
    // The mark is rebuilt only for another agent, so a plain refresh leaves it in place. Deleting
    // the old one also takes it out of the slot's layout, and the first call deletes a null
    // pointer, which does nothing.
    if (!m_mark || agent != m_agent) {
        delete m_mark;
        m_mark = new AgentMark(agent);
        m_markSlot->layout()->addWidget(m_mark);
        m_agent = agent;
    }
    m_title->setText(header.title);
    m_title->setAccessibleName(header.title);
    // Both values must be stored before tick(), which reads them to write the age at once instead
    // of at the next beat.
    m_ageText = std::move(age);
    m_failedAge = header.failedAge;
    tick();
    m_who->setText(header.whoWhere);
    m_who->setVisible(!header.whoWhere.isEmpty());
    m_badge->setText(header.badge.label);
    QPalette colours = m_badge->palette();
    colours.setColor(QPalette::WindowText, toneColour(header.badge.tone));
    m_badge->setPalette(colours);
    // Without a mode the menu is hidden and keeps what it last held, since there is nothing to
    // pass it.
    m_mode->setVisible(header.mode.has_value());
    if (header.mode)
        m_mode->update(*header.mode, busy);

    // The lines are few: their labels are kept and re-texted, added or taken as needed.
    while (m_lineLabels.size() > header.lines.size())
        delete m_lineLabels.takeLast();
    for (qsizetype i = 0; i < header.lines.size(); ++i) {
        // True only when the labels have run out. With one label and three lines, the first is
        // re-texted, and the passes for 1 and 2 each append a label before its text is set, so
        // at(i) stays in range.
        if (i == m_lineLabels.size()) {
            QLabel *line = makePlainLabel(QString(), fontFor(FontRole::caption), Palette::textTertiary);
            line->setWordWrap(true);
            m_lines->addWidget(line);
            m_lineLabels.append(line);
        }
        m_lineLabels.at(i)->setText(header.lines.at(i));
    }
}

QStringList TaskHeader::lineTexts() const
{
    QStringList texts;
    for (const QLabel *line : m_lineLabels)
        texts.append(line->text());
    return texts;
}

// Does nothing until update() has supplied the age function. The label is touched only when the
// words differ, so most beats cause no new layout or painting.
void TaskHeader::tick()
{
    if (!m_ageText)
        return;
    const QString age = m_ageText(m_now());
    const QString text = m_failedAge ? tr("Failed %1").arg(age) : age;
    if (m_age->text() != text)
        m_age->setText(text);
}

void TaskHeader::followClock()
{
    // The subscription's old state tells whether the header was out of sight, so it has to be read
    // before setActive() changes it.
    const bool onScreen = isOnScreen(this);
    if (onScreen && !m_ageTick.isActive())
        tick(); // the age may have moved while out of sight
    m_ageTick.setActive(onScreen);
}

void TaskHeader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen.follow();
    followClock();
}

void TaskHeader::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followClock();
}

} // namespace talvo
