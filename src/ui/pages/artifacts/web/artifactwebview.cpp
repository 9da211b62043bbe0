#include "ui/pages/artifacts/web/artifactwebview.h"

#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/web/artifactscheme.h"
#include "ui/web/hiddenframes.h"
#include "ui/web/webenginesetup.h"

#include <QAuthenticator>
#include <QChildEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>

namespace talvo {

const char ArtifactWebView::userScript[] =
    "for (const name of ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCRtpSender', "
    "'RTCRtpReceiver']) {\n"
    "  try { Object.defineProperty(window, name, { value: undefined, writable: false, configurable: false }); } "
    "catch (e) {}\n"
    "}\n"
    "try { Object.defineProperty(navigator, 'mediaDevices', { value: undefined, configurable: false }); } catch (e) "
    "{}";

namespace {

// Runs in a world of its own in every frame: the page can't see it, change what it calls, or
// fake its events. It reports the address of a link the user clicked, or followed with Return.
QString clickWatch(const QString &mark)
{
    return QStringLiteral(R"((() => {
  const mark = %1;
  const seen = (event) => {
    if (!event.isTrusted || !(event.target instanceof Element)) return;
    const link = event.target.closest('a[href], area[href]');
    if (!link) return;
    const href = typeof link.href === 'string' ? link.href : link.href.animVal;
    console.debug(mark + new URL(href, document.baseURI).href);
  };
  window.addEventListener('click', seen, true);
  window.addEventListener('auxclick', seen, true);
  window.addEventListener('keydown', (event) => { if (event.key === 'Enter') seen(event); }, true);
})();)")
        .arg(QString::fromLatin1(QJsonDocument(QJsonArray{mark}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
}

// Every request but one for a file of the view's own version is blocked, whatever asked
// for it: a subresource, a frame, a navigation, a beacon or a prefetch.
class OnlyItsOwnFiles : public QWebEngineUrlRequestInterceptor
{
public:
    OnlyItsOwnFiles(ArtifactRef ref, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_ref(std::move(ref))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_ref.path(info.requestUrl()))
            info.block(true);
    }

private:
    ArtifactRef m_ref;
};

QWebEngineProfile *artifactProfile(const ArtifactRef &ref, const ArtifactFiles *files, QObject *owner)
{
    setUpWebEngine();
    // Without a storage name the profile is off the record: nothing outlives the view, and
    // nothing is shared with another view.
    auto *profile = new QWebEngineProfile(owner);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->installUrlSchemeHandler(artifactScheme, new ArtifactSchemeHandler(ref, files, profile));
    profile->setUrlRequestInterceptor(new OnlyItsOwnFiles(ref, profile));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });

    QWebEngineSettings *settings = profile->settings();
    using S = QWebEngineSettings;
    for (const S::WebAttribute off :
         {S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard, S::JavascriptCanPaste,
          S::LocalContentCanAccessRemoteUrls, S::LocalContentCanAccessFileUrls, S::PluginsEnabled, S::PdfViewerEnabled,
          S::FullScreenSupportEnabled, S::ScreenCaptureEnabled, S::DnsPrefetchEnabled, S::HyperlinkAuditingEnabled,
          S::NavigateOnDropEnabled, S::ErrorPageEnabled, S::FocusOnNavigationEnabled,
          S::AllowWindowActivationFromJavaScript, S::AllowRunningInsecureContent, S::AllowGeolocationOnInsecureOrigins,
          S::AutoLoadIconsForPage, S::TouchIconsEnabled})
        settings->setAttribute(off, false);
    settings->setAttribute(S::PlaybackRequiresUserGesture, true);
    settings->setAttribute(S::WebRTCPublicInterfacesOnly, true);
    return profile;
}

} // namespace

ArtifactPage::ArtifactPage(ArtifactRef ref, ArtifactLinkGate *links, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_ref(std::move(ref))
    , m_links(links)
{
    quint64 secret[2];
    QRandomGenerator::system()->fillRange(secret);
    m_mark = QStringLiteral("talvo-click:")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(secret), sizeof secret).toHex()) + u' ';
    QWebEngineScript watch;
    watch.setName(QStringLiteral("talvo-artifact-clicks"));
    watch.setSourceCode(clickWatch(m_mark));
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setWorldId(QWebEngineScript::ApplicationWorld);
    watch.setRunsOnSubFrames(true);
    scripts().insert(watch);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator, const QString &) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
}

bool ArtifactPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool)
{
    // The first page, links between its pages and its frames all name files of the version.
    if (m_ref.path(url))
        return true;
    if (type == NavigationTypeLinkClicked && m_links && (url.scheme() == u"http" || url.scheme() == u"https")) {
        m_linkNavigations.append({url, Clock::now()});
        match();
    }
    return false;
}

void ArtifactPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &)
{
    if (!message.startsWith(m_mark))
        return;
    m_userClicks.append({QUrl(message.sliced(m_mark.size())), Clock::now()});
    match();
}

void ArtifactPage::match()
{
    // The two reports of one click come moments apart, in either order.
    const Clock::time_point stale = Clock::now() - std::chrono::seconds(1);
    const auto old = [stale](const Seen &seen) { return seen.at < stale; };
    m_userClicks.removeIf(old);
    m_linkNavigations.removeIf(old);
    for (qsizetype i = 0; i < m_linkNavigations.size(); ++i) {
        const QUrl url = m_linkNavigations[i].url;
        const auto clicked = std::find_if(m_userClicks.cbegin(), m_userClicks.cend(),
                                          [&url](const Seen &seen) { return seen.url == url; });
        if (clicked == m_userClicks.cend())
            continue;
        m_userClicks.erase(clicked);
        m_linkNavigations.removeAt(i);
        if (m_links)
            m_links->linkClicked(url);
        return;
    }
}

QWebEnginePage *ArtifactPage::createWindow(WebWindowType) { return nullptr; }
void ArtifactPage::javaScriptAlert(const QUrl &, const QString &) { }
bool ArtifactPage::javaScriptConfirm(const QUrl &, const QString &) { return false; }
bool ArtifactPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) { return false; }
QStringList ArtifactPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) { return {}; }

ArtifactWebView::ArtifactWebView(ArtifactRef ref, const QString &path, const ArtifactFiles *files,
                                 ArtifactLinkGate *links, bool scripts, bool scrollBars, QWidget *parent)
    : QWebEngineView(parent)
    , m_profile(artifactProfile(ref, files, nullptr))
    , m_handler(m_profile->findChild<ArtifactSchemeHandler *>())
    , m_page(new ArtifactPage(ref, links, m_profile))
    , m_links(links)
{
    // Adopted once every member is there: a child added calls event(), which reads them.
    m_profile->setParent(this);
    m_page->setParent(this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, scrollBars);
    QWebEngineScript guard;
    guard.setName(QStringLiteral("talvo-artifact-guard"));
    guard.setSourceCode(QString::fromLatin1(userScript));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    m_page->scripts().insert(guard);
    // As a browser shows it: a page that sets no colours is black text on its own white, which
    // would be unreadable over the window's dark.
    m_page->setBackgroundColor(Qt::white);

    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    watchFocusProxy();
    completeFramesWhileHidden(this);
    // A navigation may bring the engine's own zoom back: the chosen one holds for every page.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] {
        if (!qFuzzyCompare(zoomFactor(), m_zoom))
            setZoomFactor(m_zoom);
    });
    if (const QUrl url = ref.url(path); url.isValid())
        m_page->load(url);
}

ArtifactWebView::~ArtifactWebView()
{
    // The page must go before its profile.
    delete m_page;
    m_page = nullptr;
    delete m_profile;
}

void ArtifactWebView::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, minZoom, maxZoom);
    setZoomFactor(m_zoom);
}

bool ArtifactWebView::event(QEvent *event)
{
    const bool handled = QWebEngineView::event(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished || event->type() == QEvent::Show)
        watchFocusProxy();
    return handled;
}

// The widget that takes the page's input changes with the renderer; the press gate follows it.
void ArtifactWebView::watchFocusProxy()
{
    QWidget *proxy = focusProxy();
    if (proxy == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = proxy;
    if (proxy) {
        proxy->installEventFilter(this);
        proxy->setAcceptDrops(false);
        proxy->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

bool ArtifactWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && m_links) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            m_links->touch();
            break;
        case QEvent::KeyPress: {
            // A link followed from the keyboard (Return, as the engine takes it) is as
            // deliberate as a click.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                m_links->touch();
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace talvo
