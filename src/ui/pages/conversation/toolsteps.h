#pragma once

// A turn's tool steps. While the turn runs, its last four steps with their marks and
// shimmering lines; once its answer arrives or every step has ended, one summary line that
// unfolds into every step.

#include "core/records/api/turnstep.h"
#include "ui/design/ownground.h"

#include <QWidget>

class QVBoxLayout;

namespace talvo {

class TextButton;

// One step: its mark and its line.
class StepRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 18;

    // `ground`: the flat colour a running step's moving mark and line paint under themselves.
    explicit StepRow(const TurnStep &step, const Ground &ground = {}, QWidget *parent = nullptr);

    const TurnStep &step() const { return m_step; }
    QSize sizeHint() const override { return {240, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TurnStep m_step;
};

class ToolSteps : public QWidget
{
    Q_OBJECT
public:
    explicit ToolSteps(const QList<TurnStep> &steps, bool words, QWidget *parent = nullptr);

    // The open state stays.
    void setSteps(const QList<TurnStep> &steps, bool words);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    bool isSettled() const;
    // The flat colour the steps stand on, painted by their moving marks and lines.
    void setGround(Ground ground);

    // The summary button; none while the steps are not settled.
    TextButton *header() const;
    QList<StepRow *> rows() const { return m_rows; }

    // Height at a width, by the same rules as the layout: a row per shown step, the header.
    static int measure(const QList<TurnStep> &steps, bool words, bool open);

Q_SIGNALS:
    void openChanged(bool open);

private:
    void rebuild();

    QList<TurnStep> m_steps;
    bool m_words = false;
    bool m_open = false;
    QVBoxLayout *m_layout;
    TextButton *m_header;
    QList<StepRow *> m_rows;
    Ground m_ground;
};

} // namespace talvo
