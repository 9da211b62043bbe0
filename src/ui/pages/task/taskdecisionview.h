#pragma once

// The one card that answers what a job waits on the user for, over AskCard. The card is made
// again only when what it stands for changes (another permission, another question, another
// finish), so a pick, open details and keyboard focus survive the job's other changes. The
// permission's detail is shown with the vault's secrets masked. On the task page it stands on
// a card of its own; in a board card, which is the card, it is bare.

#include "core/app/inlinecards.h"
#include "core/app/taskactions.h"
#include "core/app/taskdecision.h"
#include "core/platform/leaks.h"
#include "ui/design/askcard.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace talvo {

class TaskPageState;

class TaskDecisionView : public QWidget
{
    Q_OBJECT
public:
    struct Shown
    {
        QString identity;
        CardSpec spec;
        bool keyboard = false; // number keys and Return answer it while it has focus
        bool operator==(const Shown &) const = default;
    };

    explicit TaskDecisionView(Leaks leaks = {}, QWidget *parent = nullptr);

    // Without its own card: no fill and no padding.
    void setBare(bool bare);
    // Runs what picking `option` on `card` does, as one action of `state`: the answer names
    // the permission shown, and the retry goes only after a move that succeeded.
    static void answer(TaskPageState &state, const TaskActions &actions, const TaskCard &card,
                       const CardOption &option);

    void update(const std::optional<Shown> &shown, bool busy);
    AskCard *card() const { return m_card; }
    const std::optional<Shown> &shown() const { return m_shown; }

Q_SIGNALS:
    void chosen(const talvo::CardOption &option);
    void laterRequested();
    void hintRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Leaks m_leaks;
    bool m_bare = false;
    std::optional<Shown> m_shown;
    QPointer<AskCard> m_card;
    QVBoxLayout *m_column;
};

} // namespace talvo
