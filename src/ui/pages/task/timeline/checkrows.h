#pragma once

// The commands of one round of checks: mark, command (cut in its middle), a test-progress
// bar while tests run, the result and the time; one element per row.

#include "core/records/transcript/jobfacts.h"
#include "ui/pages/task/timeline/timelineblocks.h"

class QVBoxLayout;

namespace talvo {

class CheckRow : public AccessibleBlock
{
    Q_OBJECT
public:
    static constexpr qreal barWidth = 64;

    static TaskFacts::Mark mark(const CheckStep &step);
    // The filled part of the progress bar; none when no bar shows.
    static std::optional<qreal> progressWidth(const CheckStep &step);

    explicit CheckRow(const CheckStep &step, QWidget *parent = nullptr);
    void setStep(const CheckStep &step);
    const CheckStep &step() const { return m_step; }

    QString spokenText() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CheckStep m_step;
};

class CheckRows : public QWidget
{
    Q_OBJECT
public:
    explicit CheckRows(QWidget *parent = nullptr);
    void setSteps(const QList<CheckStep> &steps);
    QList<CheckRow *> rows() const { return m_rows; }

private:
    QVBoxLayout *m_column;
    QList<CheckRow *> m_rows;
};

} // namespace talvo
