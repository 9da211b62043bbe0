#pragma once

// One answer of a decision card: the option's label on a rounded pill, up to two lines,
// with a spinner while its answer is being sent and a tooltip naming its key.

#include "core/records/inbox/cardoption.h"
#include "ui/design/animationclock.h"
#include "ui/design/metrics.h"
#include "ui/design/pill.h"

#include <optional>

namespace talvo {

class OptionPill : public Pill
{
    Q_OBJECT
public:
    static constexpr int minimumHeight = Metrics::controlHeight;

    // `index` is the option's place on its card (from 0); none for a pill without a key.
    OptionPill(CardOption option, std::optional<qsizetype> index, bool primary, bool quiet, QWidget *parent = nullptr);

    const CardOption &option() const { return m_option; }
    bool isPending() const { return m_pending; }
    void setPending(bool pending);

    // The label's lines at a pill width, at most two, the second ending in "…" when cut.
    QStringList labelLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool isPrimary() const override { return m_primary; }
    bool hasRedText() const override { return m_option.role == CardOption::Role::destructive; }
    bool isQuiet() const override { return m_quiet; }
    // The answer being sent keeps its full colour beside its spinner.
    bool looksDisabled() const override { return !isEnabled() && !m_pending; }
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int leadWidth() const; // padding, and the spinner with its gap while pending

    CardOption m_option;
    bool m_primary;
    bool m_quiet;
    bool m_pending = false;
    ClockSubscription m_clock{this};
};

} // namespace talvo
