#pragma once

// The character's page in a web view: its own off-the-record profile that reaches nothing
// but the "talvo" scheme, a page that never navigates away, messages over a web channel and
// a reload when the renderer dies. The only user of the web engine: it is built into a module
// of its own, which the application loads after its first frame.

#include "ui/character/characterpagehost.h"

#include <QPointer>
#include <QWidget>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace talvo {

// Where the page shows. A web view draws through OpenGL, and a widget that does makes its whole
// window draw that way: in software wherever there is no graphics card, and for every frame
// of every other widget in it. So the view lives in a window of its own, embedded as a native
// child, and the window around it keeps drawing plainly; only the character's own frames
// take the OpenGL path, and only while it moves.
class CharacterSurface : public QWidget
{
    Q_OBJECT
    // The page's zoom, set by whoever places the surface without knowing the web engine.
    Q_PROPERTY(qreal zoomFactor READ zoomFactor WRITE setZoomFactor)
public:
    explicit CharacterSurface(QWebEnginePage *page, QWidget *parent = nullptr);
    ~CharacterSurface() override;

    // The web view itself, in its own window.
    QWidget *pageView() const;

    qreal zoomFactor() const;
    void setZoomFactor(qreal factor);

private:
    QWidget *m_window;
    QWebEngineView *m_view = nullptr;
};

// Tells the web engine of the "talvo" scheme, once; before its first profile is made. The
// host does it itself.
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
    // The web view inside the surface that view() gives, once it exists.
    QWidget *pageView() const;

private:
    CharacterEvents *m_events;
    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page;
    QWebChannel *m_channel;
    QPointer<CharacterSurface> m_view;
    QUrl m_url;
};

} // namespace talvo

// What the application finds in the module (see webhostmodule.h): a new host, its owner's.
extern "C" Q_DECL_EXPORT talvo::CharacterPageHost *talvo_makeWebCharacterHost();
