#pragma once

// What a job did on GitHub, one fact row per action in the order done, keyed by position.

#include "core/records/outgoing.h"

#include <QWidget>

class QVBoxLayout;

namespace talvo {

class FactRow;

class WentOut : public QWidget
{
    Q_OBJECT
public:
    explicit WentOut(const QList<Outgoing> &outgoing = {}, QWidget *parent = nullptr);
    void setOutgoing(const QList<Outgoing> &outgoing);
    QList<FactRow *> rows() const { return m_rows; }

private:
    QVBoxLayout *m_column;
    QList<FactRow *> m_rows;
};

} // namespace talvo
