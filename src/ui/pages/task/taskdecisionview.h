#pragma once

// The one card that answers what a job waits on the user for, over AskCard. The card is made
// again only when what it stands for or anything it shows changes (another permission, a
// question's options, another share, another finish), so a pick, open details and keyboard
// focus survive the job's other changes, and an answer always acts on the decision whose words
// the user read. The permission's detail is shown with the vault's secrets masked. On the task
// page it stands on a card of its own; in a board card, which is the card, it is bare.

#include "core/app/inlinecards.h"
#include "core/app/taskactions.h"
#include "core/app/taskdecision.h"
#include "core/platform/leaks.h"
#include "ui/design/askcard.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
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
        // The decision an answer acts on; none for a card whose host answers it itself.
        std::optional<TaskCard> decision;

        static Shown of(const TaskCard &card) { return {card.identity, card.spec, card.keyboard, card}; }
        // Whether both look the same and stand for the same thing.
        bool sameFace(const Shown &other) const
        {
            return identity == other.identity && spec == other.spec && keyboard == other.keyboard;
        }
        bool operator==(const Shown &) const = default;
    };

    explicit TaskDecisionView(Leaks leaks = {}, QWidget *parent = nullptr);

    // Without its own card: no fill and no padding.
    void setBare(bool bare);
    // Runs what picking `option` on `card` does, as one action of `state`: the answer names
    // the permission shown, and the retry goes only after a move that succeeded.
    static void answer(TaskPageState &state, const TaskActions &actions, const TaskCard &card,
                       const CardOption &option);
    // Answers `option` with the decision of the card it was picked on; false when that card
    // stands for none, and its host answers.
    bool answerShown(TaskPageState &state, const TaskActions &actions, const CardOption &option) const;

    void update(const std::optional<Shown> &shown, bool busy);
    // The sentence of an answer that failed, under the card.
    void setProblem(const std::optional<QString> &problem);
    QLabel *problemLine() const { return m_problem; }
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
    QLabel *m_problem;
};

} // namespace talvo
