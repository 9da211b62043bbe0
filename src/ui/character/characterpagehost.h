#pragma once

// Where the character's page lives: the web view host in the application, a recording fake
// in tests. The character only loads it and calls into it.

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

namespace talvo {

class CharacterEvents;

class CharacterPageHost : public QObject
{
    Q_OBJECT
public:
    enum class CallResult { done, missing, failed };

    using QObject::QObject;

    // Starts loading; `loadFinished` follows each finished navigation.
    virtual void load(const QUrl &url) = 0;
    // Runs `script` in the page's own world with `arguments` as plain variables; `done` gets
    // the outcome unless the host is gone first.
    virtual void call(const QString &script, const QJsonObject &arguments, std::function<void(CallResult)> done) = 0;
    // The page's messages.
    virtual CharacterEvents &events() = 0;
    // The view that shows the page; none for a host without one.
    virtual QWidget *view() = 0;

Q_SIGNALS:
    void loadFinished(bool ok);
    // The page is gone (its renderer died): nothing of it shows until it loads and draws again.
    void pageLost();
};

// The function the host runs: the arguments go in as JSON values of named parameters, never
// as script text, and the outcome says whether `window.talvo` was there.
QString guardedCall(const QString &script, const QJsonObject &arguments);

} // namespace talvo
