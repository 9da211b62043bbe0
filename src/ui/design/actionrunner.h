#pragma once

// The one way a view runs a user's action, such as one of FeedActions': the control that
// started it is disabled while its task runs, and a failure is told in place, in a label
// beside the control, until the next run clears it.
//
//     runAction(archive, problem, [actions, id] { return actions->archiveJob(id, true); });

#include <QCoroTask>

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace talvo {

// Starts the task that `start` makes. Either widget may be none, and either may be deleted
// while the task runs: it is not touched then. A failure's sentence is an Error's own, or a
// general one for anything else; both are logged. A cancelled task ends quietly.
void runAction(QWidget *control, QLabel *problem, std::function<QCoro::Task<>()> start);

// A label in the look of an action's failure: plain, wrapping, in the error colour, hidden
// until it has a sentence.
QLabel *makeProblemLabel(QWidget *parent = nullptr);

// Shows an action's failure in its label, or hides the label for none. A sentence the label
// did not hold already is said to a screen reader too: the focus stays where the user acted.
void showProblem(QLabel &label, const std::optional<QString> &problem);

} // namespace talvo
