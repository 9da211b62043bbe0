#pragma once

// One artifact page in a web view shut off from everything else: its own off-the-record
// profile, served only the files of its artifact version; every other request blocked,
// downloads cancelled, no windows, dialogs, file choosers, permissions, context menu or
// drops; WebRTC and media devices gone from every frame; and no navigation away. A link to
// an outside site that the user really clicked goes to the link gate. Part of the web module.

#include "core/records/artifacts/artifact.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;

namespace talvo {

class ArtifactFiles;
class ArtifactLinkGate;
class ArtifactSchemeHandler;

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

private:
    ArtifactRef m_ref;
    QPointer<ArtifactLinkGate> m_links;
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
    // the view.
    ArtifactWebView(ArtifactRef ref, const QString &path, const ArtifactFiles *files, ArtifactLinkGate *links,
                    bool scripts, QWidget *parent = nullptr);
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
};

} // namespace talvo
