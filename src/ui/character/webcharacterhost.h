#pragma once

// The character's page in a web view: its own off-the-record profile that reaches nothing
// but the "talvo" scheme, a page that never navigates away, messages over a web channel and
// a reload when the renderer dies, unless it died again and again before the page drew; a
// page left stopped so is started once more each time its window shows again. The only user
// of the web engine: it is built into a module of its own, which the application loads after
// its first frame.

#include "ui/character/characterpagehost.h"

#include <QPointer>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace talvo {

class WebCharacterHost : public CharacterPageHost
{
    Q_OBJECT
public:
    // Renderers in a row that may die before the page says it has drawn and still be replaced:
    // one that dies each time it starts is left dead, not started again for ever, until its
    // window shows again.
    static constexpr int replacementsBeforeReady = 3;

    explicit WebCharacterHost(QObject *parent = nullptr);
    ~WebCharacterHost() override;

    void load(const QUrl &url) override;
    void call(const QString &script, const QJsonObject &arguments, std::function<void(CallResult)> done) override;
    CharacterEvents &events() override { return *m_events; }
    QWidget *view() override;

    QWebEnginePage *page() const { return m_page; }
    // Whether the renderer died too often to be replaced again.
    bool isLeftStopped() const { return m_deathsBeforeReady > replacementsBeforeReady; }

private:
    // Loads a page left stopped again, one renderer's worth, while it shows.
    void startOnceMore();

    CharacterEvents *m_events;
    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page;
    QWebChannel *m_channel;
    QPointer<QWebEngineView> m_view;
    QUrl m_url;
    int m_deathsBeforeReady = 0;
};

} // namespace talvo

// What the application finds in the module (see webhostmodule.h): a new host, its owner's.
extern "C" Q_DECL_EXPORT talvo::CharacterPageHost *talvo_makeWebCharacterHost();
