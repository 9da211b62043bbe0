#pragma once

// The centre of a feed made without one: what it is given to post goes nowhere.

#include "core/feed/alertcenter.h"

namespace talvo {

class SilentAlertCenter final : public AlertCenter
{
public:
    using AlertCenter::AlertCenter;

    void post(const Alert &) override { }
    void postWatchNotice(const WatchNotice &) override { }
    void withdraw(const QList<QString> &) override { }
    QList<std::pair<QString, QString>> deliveredInbox() const override { return {}; }
};

} // namespace talvo
