/*
 * Turns a dialog's finished or destroyed signal, whichever comes first, into one result on a
 * shared promise that the coroutine awaits. Without a dialog the answer is Rejected at once.
 */
#include "ui/design/dialoganswer.h"

#include <QCoroFuture>
#include <QDialog>
#include <QPromise>

#include <memory>

namespace talvo {

QCoro::Task<int> dialogAnswer(QDialog *dialog, std::function<void(QDialog &)> read)
{
    if (!dialog)
        co_return QDialog::Rejected;
    auto answer = std::make_shared<QPromise<int>>();
    answer->start();
    const auto give = [answer](int result) {
        if (answer->future().isFinished())
            return;
        answer->addResult(result);
        answer->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, give, read = std::move(read)](int result) {
        if (read && !answer->future().isFinished())
            read(*dialog);
        give(result);
    });
    // A dialog deleted after finishing comes here too; give then finds the future finished and
    // keeps the first result.
    QObject::connect(dialog, &QObject::destroyed, [give] { give(QDialog::Rejected); });
    const QFuture<int> future = answer->future();
    co_return co_await future;
}

} // namespace talvo
