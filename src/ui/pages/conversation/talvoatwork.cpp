/*
 * Stacks a live face above a row that holds a shimmering word and a problem label, and keeps them
 * in step with the turn's state. The constructor builds the fixed parts and then calls set(),
 * which makes the word's widget, so m_sheen exists by the time setGround() can be called.
 */
#include "ui/pages/conversation/talvoatwork.h"

#include "ui/design/arrivingsaid.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/talvoface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

TalvoAtWork::TalvoAtWork(bool working, const std::optional<QString> &problem, bool face, QWidget *parent)
    : QWidget(parent)
    , m_face(new TalvoFaceLive(true, 22, false, this))
    , m_problem(new QLabel(this))
    , m_line(new QHBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Metrics::gap);
    column->addWidget(m_face, 0, Qt::AlignLeft);
    m_line->setContentsMargins(0, 0, 0, 0);
    m_line->setSpacing(Metrics::wideGap);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setFont(fontFor(FontRole::caption));
    QPalette colours = m_problem->palette();
    colours.setColor(QPalette::WindowText, Palette::orange);
    m_problem->setPalette(colours);
    m_line->addWidget(m_problem, 1);
    column->addLayout(m_line);
    m_working = !working; // so that set() makes the sheen
    set(working, problem, face);
}

void TalvoAtWork::setGround(Ground ground)
{
    m_ground = std::move(ground);
    m_face->setGround(m_ground);
    m_sheen->setGround(m_ground);
}

QString TalvoAtWork::word() const { return m_working ? tr("Working") : tr("Thinking"); }

void TalvoAtWork::set(bool working, const std::optional<QString> &problem, bool face)
{
    // A Sheen gets its word when it is made, so a change between Working and Thinking replaces the
    // widget; a change of problem or face alone leaves it in place.
    if (working != m_working || !m_sheen) {
        m_working = working;
        delete m_sheen;
        m_sheen = new Sheen(word(), 13, this);
        // The new Sheen has no ground yet, so the one held from setGround() is handed on.
        if (m_ground)
            m_sheen->setGround(m_ground);
        m_line->insertWidget(0, m_sheen);
    }
    m_face->setVisible(face);
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    setAccessibleName(problem ? word() + QStringLiteral(", ") + *problem : word());
}

} // namespace talvo
