#pragma once

// Talvo's spoken question above the composer: an ask card with the question's choices, the
// recommended one marked, answered by a click, a key or the user's own words below.

#include "core/records/plan.h"

#include <QWidget>

#include <functional>

namespace talvo {

class AskCard;

class BrainQuestion : public QWidget
{
    Q_OBJECT
public:
    BrainQuestion(const Plan::Question &question, std::function<void(const QString &answer)> choose,
                  std::function<void()> later, QWidget *parent = nullptr);

    AskCard *card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AskCard *m_card;
};

} // namespace talvo
