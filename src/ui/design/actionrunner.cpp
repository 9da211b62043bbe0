/*
 * Runs a user's action as a detached coroutine and turns its end into widget state. runAction
 * clears the last failure and disables the control, then hands both widgets to runGuarded as
 * guarded pointers. When the task ends, runGuarded enables the control and passes a failure's
 * sentence to showProblem, which fills the label and announces it.
 */
#include "ui/design/actionrunner.h"

#include "core/platform/cancellation.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "ui/design/announcer.h"
#include "ui/design/lineinview.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <optional>

namespace talvo {

namespace {

const Logger &actionLogger()
{
    static const Logger logger(QStringLiteral("actions"));
    return logger;
}

const QString failurePhrase = QStringLiteral("an action failed: ");

QString generalSentence()
{
    return QCoreApplication::translate("talvo::runAction", "Something went wrong. Try again.");
}

// Catches inside the task, so that the sentence reaches the label; runDetached still logs
// whatever might escape.
QCoro::Task<> runGuarded(QPointer<QWidget> control, QPointer<QLabel> problem, std::function<QCoro::Task<>()> start)
{
    // Stays empty after success and after cancellation, so the label then remains cleared and
    // hidden.
    std::optional<QString> sentence;
    try {
        // The callable lives in this coroutine's frame to the end: a lambda coroutine reads its
        // captures through it while suspended.
        co_await start();
    } catch (const Cancelled &) {
    } catch (const Error &error) {
        sentence = error.sentence();
        actionLogger().log(u"error", failurePhrase + error.sentence());
    } catch (const std::exception &error) {
        sentence = generalSentence();
        actionLogger().log(u"error", failurePhrase + QString::fromUtf8(error.what()));
    } catch (...) {
        sentence = generalSentence();
        actionLogger().log(u"error", failurePhrase + QStringLiteral("an unknown error."));
    }
    // Reached after each of the catches, so a failed or cancelled run also gives the control back.
    if (control)
        control->setEnabled(true);
    if (problem && sentence)
        showProblem(*problem, sentence);
}

} // namespace

void runAction(QWidget *control, QLabel *problem, std::function<QCoro::Task<>()> start)
{
    if (problem) {
        problem->clear();
        problem->hide();
    }
    if (control)
        control->setEnabled(false);
    runDetached(runGuarded(control, problem, std::move(start)), actionLogger(), failurePhrase);
}

QLabel *makeProblemLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fontFor(FontRole::caption));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Palette::errorText);
    label->setPalette(colours);
    label->hide();
    scrollsIntoViewWhenShown(*label);
    return label;
}

void showProblem(QLabel &label, const std::optional<QString> &problem)
{
    const QString sentence = problem.value_or(QString());
    // Compared before setText replaces the old words. Since runAction clears the label, the same
    // failure in a second run counts as fresh and is announced again.
    const bool fresh = !sentence.isEmpty() && sentence != label.text();
    label.setText(sentence);
    label.setVisible(problem.has_value());
    if (fresh)
        announce(sentence);
}

} // namespace talvo
