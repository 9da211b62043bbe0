#pragma once

// One line for a named runner that cannot be reached, with the promise to reconnect.

#include <QWidget>

namespace talvo {

class RunnerOfflineNotice : public QWidget
{
    Q_OBJECT
public:
    explicit RunnerOfflineNotice(const QString &name, QWidget *parent = nullptr);

    static QString text(const QString &name);
};

} // namespace talvo
