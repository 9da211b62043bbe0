#pragma once

// The character's page in a web view: its own off-the-record profile that reaches nothing
// but the "talvo" scheme, a page that never navigates away, messages over a web channel and
// a reload when the renderer dies.

#include "ui/character/characterpagehost.h"

#include <QPointer>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace talvo {

// Before the application object is made, in every program that shows the character.
void registerCharacterScheme();

class WebCharacterHost : public CharacterPageHost
{
    Q_OBJECT
public:
    explicit WebCharacterHost(QObject *parent = nullptr);
    ~WebCharacterHost() override;

    void load(const QUrl &url) override;
    void call(const QString &script, const QJsonObject &arguments, std::function<void(CallResult)> done) override;
    CharacterEvents &events() override { return *m_events; }
    QWidget *view() override;

    QWebEnginePage *page() const { return m_page; }

private:
    CharacterEvents *m_events;
    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page;
    QWebChannel *m_channel;
    QPointer<QWebEngineView> m_view;
    QUrl m_url;
};

} // namespace talvo
