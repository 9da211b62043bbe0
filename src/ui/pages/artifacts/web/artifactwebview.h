#pragma once

// One artifact page in a web view shut off from everything else: its own off-the-record
// profile, served only the files of its artifact version; every other request blocked,
// downloads cancelled, no windows, dialogs, file choosers, permissions, context menu or
// drops; WebRTC and media devices gone from every frame; and no navigation away. A link to
// an outside site that the user really clicked goes to the link gate. Part of the web module.

#include "core/records/artifacts/artifact.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>

class QWebEngineProfile;

namespace talvo {

class ArtifactFiles;
class ArtifactLinkGate;
class ArtifactSchemeHandler;

// The engine reports a script's change of place as a link click, so a link counts as followed
// only when a script of the view's own world, which the page can neither see nor reach, saw
// the user's own click (or Return) on a link to that same address.
class ArtifactPage : public QWebEnginePage
{
    Q_OBJECT
public:
    ArtifactPage(ArtifactRef ref, ArtifactLinkGate *links, QWebEngineProfile *profile, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Seen
    {
        QUrl url;
        Clock::time_point at;
    };

    // Hands a link on once both the user's click on it and its navigation were seen.
    void match();

    ArtifactRef m_ref;
    QPointer<ArtifactLinkGate> m_links;
    QString m_mark; // secret to the page: begins what the view's own script reports
    QList<Seen> m_userClicks;
    QList<Seen> m_linkNavigations;
};

class ArtifactWebView : public QWebEngineView
{
    Q_OBJECT
public:
    // The script put into every frame before the page's own: WebRTC and media devices
    // become undefined and can't be defined again.
    static const char userScript[];
    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 3.0;

    // Opens `path` of `ref` at once. `files` (none: every file fails) and `links` outlive
    // the view. Without `scrollBars` the page draws none.
    ArtifactWebView(ArtifactRef ref, const QString &path, const ArtifactFiles *files, ArtifactLinkGate *links,
                    bool scripts, bool scrollBars = true, QWidget *parent = nullptr);
    ~ArtifactWebView() override;

    void setZoom(double zoom);
    ArtifactPage *artifactPage() const { return m_page; }
    ArtifactSchemeHandler *handler() const { return m_handler; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void watchFocusProxy();

    QWebEngineProfile *m_profile;
    ArtifactSchemeHandler *m_handler;
    ArtifactPage *m_page;
    QPointer<ArtifactLinkGate> m_links;
    QPointer<QWidget> m_watched;
    double m_zoom = 1.0;
};

} // namespace talvo
