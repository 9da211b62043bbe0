#pragma once

// The page's messages to the application, received over the web channel as the object
// "talvo". Only a body with a string "talvo" means anything; every body is logged.

#include <QJsonValue>
#include <QObject>

namespace talvo {

class CharacterEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // What the page calls, with any JSON value.
    Q_INVOKABLE void post(const QJsonValue &body);

Q_SIGNALS:
    void received(const QString &text);
};

} // namespace talvo
