#pragma once

#include <QObject>

namespace talvo {

// Hears every item created, changed or deleted in any collection of the Secret Service
// on the session bus, whoever made the change.
class KeyringWatch : public QObject
{
    Q_OBJECT
public:
    explicit KeyringWatch(QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onItem();
};

} // namespace talvo
