#include "ui/character/webcharacterhost.h"

#include "core/platform/logger.h"
#include "ui/character/characterevents.h"
#include "ui/character/characterfiles.h"
#include "ui/web/characterscheme.h"
#include "ui/web/hiddenframes.h"
#include "ui/web/webenginesetup.h"

#include <QBuffer>
#include <QChildEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace talvo {

namespace {

class CharacterSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const auto reply = m_files.reply(job->requestUrl());
        if (const auto *failure = std::get_if<CharacterFiles::Failure>(&reply)) {
            job->fail(*failure == CharacterFiles::Failure::badUrl ? QWebEngineUrlRequestJob::UrlInvalid
                                                                  : QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const auto &file = std::get<CharacterFiles::File>(reply);
        auto *body = new QBuffer(job);
        body->setData(file.bytes);
        body->open(QIODevice::ReadOnly);
        job->reply(file.mimeType + "; charset=utf-8", body);
    }

private:
    CharacterFiles m_files;
};

// The character is a picture, not a control: neither the view nor the render widget it makes
// once shown is a stop on the Tab path. Clicks still reach the page.
class NoTabStops : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->setFocusPolicy(Qt::NoFocus);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Nothing but the page's own files: no web, no local files, no other scheme.
class OnlyCharacterRequests : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme() != QLatin1String(characterScheme))
            info.block(true);
    }
};

class CharacterPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame
            || (url.scheme() == QLatin1String(characterScheme) && url.host() == QStringLiteral("character"));
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

// The channel's own script, then a small post box the page writes its messages to; it holds
// them until the channel is up.
QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()) + QStringLiteral(R"(
(function () {
  var held = [];
  var target = null;
  window.talvoPost = function (body) { if (target) target.post(body); else held.push(body); };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    target = channel.objects.talvo;
    held.forEach(function (body) { target.post(body); });
    held = [];
  });
})();
)");
}

QWebEngineProfile *characterProfile(QObject *owner)
{
    setUpWebEngine();
    return new QWebEngineProfile(owner);
}

} // namespace

WebCharacterHost::WebCharacterHost(QObject *parent)
    : CharacterPageHost(parent)
    , m_events(new CharacterEvents(this))
    , m_profile(characterProfile(this))
{
    // A profile without a storage name is off the record: nothing is written to disk.
    m_profile->installUrlSchemeHandler(characterScheme, new CharacterSchemeHandler(m_profile));
    m_profile->setUrlRequestInterceptor(new OnlyCharacterRequests(m_profile));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);

    m_page = new CharacterPage(m_profile, this);
    m_page->setBackgroundColor(Qt::transparent);
    QWebEngineScript channel;
    channel.setName(QStringLiteral("talvo-channel"));
    channel.setSourceCode(channelScript());
    channel.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channel.setWorldId(QWebEngineScript::MainWorld);
    channel.setRunsOnSubFrames(false);
    m_page->scripts().insert(channel);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("talvo"), m_events);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    connect(m_page, &QWebEnginePage::loadFinished, this, &CharacterPageHost::loadFinished);
    // A page no window shows (its window minimised or closed, or Home under another page) is
    // frozen: neither its timers nor its frames run, nor the engine's tasks for it. Shown again,
    // its view makes it visible, and active, before the window's next frame.
    connect(m_page, &QWebEnginePage::visibleChanged, this, [this](bool visible) {
        m_page->setLifecycleState(visible ? QWebEnginePage::LifecycleState::Active
                                          : QWebEnginePage::LifecycleState::Frozen);
        // What killed its renderers may have passed: one more start, not another series, once
        // the view has finished showing, so that the new renderer starts shown.
        if (visible && isLeftStopped())
            QMetaObject::invokeMethod(this, &WebCharacterHost::startOnceMore, Qt::QueuedConnection);
    });
    connect(m_events, &CharacterEvents::received, this, [this](const QString &text) {
        if (text == QStringLiteral("ready"))
            m_deathsBeforeReady = 0;
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // A dead renderer leaves the page blank until something loads it again.
                Q_EMIT pageLost();
                ++m_deathsBeforeReady;
                if (isLeftStopped()) {
                    Logger::character().log(u"error",
                                            QStringLiteral("Talvo's page stopped (exit code %1) %2 times "
                                                           "before it drew; it stays stopped")
                                                .arg(code)
                                                .arg(m_deathsBeforeReady));
                    return;
                }
                Logger::character().log(
                    u"error", QStringLiteral("Talvo's page stopped (exit code %1); loading it again").arg(code));
                if (!m_url.isEmpty())
                    m_page->load(m_url);
            });
}

WebCharacterHost::~WebCharacterHost()
{
    // The page must go before its profile.
    delete m_view;
    delete m_page;
}

void WebCharacterHost::startOnceMore()
{
    if (!m_page->isVisible() || !isLeftStopped() || m_url.isEmpty())
        return;
    Logger::character().log(u"notice", QStringLiteral("Talvo's stopped page shows again; loading it once more"));
    m_deathsBeforeReady = replacementsBeforeReady;
    m_page->load(m_url);
}

void WebCharacterHost::load(const QUrl &url)
{
    m_url = url;
    m_page->load(url);
}

// A plain child of whatever places it, drawn into that window's own frames (see
// useSoftwareQuickRenderer in ui/character/webhostmodule.h).
QWidget *WebCharacterHost::view()
{
    if (!m_view) {
        m_view = new QWebEngineView;
        m_view->setPage(m_page);
        m_view->setAttribute(Qt::WA_TranslucentBackground);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_view->installEventFilter(new NoTabStops(m_view));
        completeFramesWhileHidden(m_view);
    }
    return m_view;
}

void WebCharacterHost::call(const QString &script, const QJsonObject &arguments, std::function<void(CallResult)> done)
{
    QPointer<WebCharacterHost> self(this);
    m_page->runJavaScript(guardedCall(script, arguments), QWebEngineScript::MainWorld,
                          [self, done = std::move(done)](const QVariant &result) {
                              if (!self || !done)
                                  return;
                              const QString outcome = result.toString();
                              done(outcome == QStringLiteral("done")         ? CallResult::done
                                       : outcome == QStringLiteral("failed") ? CallResult::failed
                                                                             : CallResult::missing);
                          });
}

} // namespace talvo

talvo::CharacterPageHost *talvo_makeWebCharacterHost() { return new talvo::WebCharacterHost; }
