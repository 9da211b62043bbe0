/*
 * Declares a Pill whose kind is fixed by three flags at construction and answered through the
 * base's virtual questions.
 */
#pragma once

// The capsule action button of the pill family: one line, exactly 32 px high.

#include "ui/design/metrics.h"
#include "ui/design/pill.h"

namespace talvo {

class PillButton : public Pill
{
    Q_OBJECT
public:
    // Both size hints return this height, and the fixed size policy makes layouts keep to it.
    static constexpr int fixedHeight = Metrics::controlHeight;

    explicit PillButton(const QString &title, bool primary = false, bool danger = false, bool quiet = false,
                        QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool isPrimary() const override { return m_primary; }
    bool hasRedText() const override { return m_danger; }
    bool isQuiet() const override { return m_quiet; }
    void paintEvent(QPaintEvent *event) override;

private:
    // When set, pillLook ignores the other two flags.
    bool m_primary;
    bool m_danger;
    bool m_quiet;
};

} // namespace talvo
