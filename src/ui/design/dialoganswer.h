#pragma once

// Awaiting a dialog's answer. A dialog deleted on close is gone before a queued signal of its
// own could reach a coroutine, which would then never resume: the answer is taken the moment
// the dialog finishes.

#include <QCoroTask>

#include <functional>

class QDialog;

namespace talvo {

// The result `dialog` finishes with; QDialog::Rejected when it goes without finishing. `read`
// runs once as it finishes, while the dialog is still there.
QCoro::Task<int> dialogAnswer(QDialog *dialog, std::function<void(QDialog &)> read = {});

} // namespace talvo
