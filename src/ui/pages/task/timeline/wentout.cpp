/*
 * Shows outgoing actions as a column of fact rows, reusing the row at each position so that an
 * update rewrites rows in place and adds or deletes them only at the end.
 */
#include "ui/pages/task/timeline/wentout.h"

#include "core/records/transcript/timelinemodel.h"
#include "ui/pages/task/timeline/timelineblocks.h"

#include <QVBoxLayout>

namespace talvo {

WentOut::WentOut(const QList<Outgoing> &outgoing, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(7);
    setOutgoing(outgoing);
}

void WentOut::setOutgoing(const QList<Outgoing> &outgoing)
{
    // Surplus rows go from the end, and a deleted widget leaves its layout by itself.
    while (m_rows.size() > outgoing.size())
        delete m_rows.takeLast();
    for (qsizetype i = 0; i < outgoing.size(); ++i) {
        const FactLine line = TimelineModel::outgoingRow(outgoing.at(i));
        if (i < m_rows.size()) {
            m_rows[i]->setLine(line);
        } else {
            auto *row = new FactRow(line, this);
            m_column->addWidget(row);
            m_rows.append(row);
        }
    }
}

} // namespace talvo
