#pragma once

// The window that shows one artifact an agent made: a page, a markdown document, an image,
// a PDF or a canvas, one version at a time, with a menu of the other versions. Every file
// comes from the runner through ArtifactFiles; a link from the artifact opens in the browser
// only after the user says so, and once the user refuses, no link of this viewer asks again.
// Escape closes it, also while the page has the focus.

#include "core/records/artifacts/artifact.h"
#include "core/records/artifacts/artifactshow.h"
#include "ui/design/linkquestion.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QMessageBox;
class QStackedWidget;
class QToolButton;

namespace talvo {

class ArtifactFiles;
class ArtifactLinkGate;
class ArtifactWeb;

class ArtifactViewer : public QDialog
{
    Q_OBJECT
public:
    static constexpr QSize smallestSize{760, 560};

    // `files` (none: nothing can be fetched) and `web` (none: pages and PDFs can't be shown)
    // outlive the viewer. Loads at once; open() shows it window-modal over `parent`.
    ArtifactViewer(ArtifactRef ref, std::optional<RunnerArtifact> artifact, const ArtifactFiles *files,
                   std::optional<QString> agent, ArtifactWeb *web, QWidget *parent = nullptr);
    ~ArtifactViewer() override;

    // The version shown; picking another loads it, and drops what an older load brings.
    qint64 version() const { return m_version; }
    void showVersion(qint64 version);

    // What shows now: the content's widget, the problem's sentence, or neither while loading.
    QWidget *content() const { return m_content; }
    QString problem() const;
    QString title() const;
    QString caption() const;
    QToolButton *versionButton() const { return m_versions; }
    ArtifactLinkGate *links() const { return m_links; }
    // The open link question, if any.
    QMessageBox *question() const;
    // Tests stand in for the desktop's browser.
    void setOpener(LinkQuestion::Opener opener) { m_opener = std::move(opener); }

    // A link the user clicked: asked about unless the user refused links already.
    void ask(const QUrl &url);
    // A markdown document's link: a web address is asked about (true, handled); any other
    // opens nothing (false).
    bool openMarkdownLink(const QUrl &url);

Q_SIGNALS:
    // A load has ended, with content or a problem.
    void loaded();

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<QByteArray> file(ArtifactRef ref, QString path);
    void setContent(QWidget *content);
    void setProblem(const QString &problem);
    void showRecord();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    ArtifactRef m_ref;
    std::optional<RunnerArtifact> m_known;
    const ArtifactFiles *m_files;
    std::optional<QString> m_agent;
    ArtifactWeb *m_web;
    qint64 m_version;
    quint64 m_generation = 0;
    ArtifactLinkGate *m_links;
    LinkQuestion::Opener m_opener;

    QLabel *m_title;
    QLabel *m_caption;
    QToolButton *m_versions = nullptr;
    QStackedWidget *m_stack;
    QWidget *m_loading;
    QLabel *m_problem;
    QLabel *m_footer;
    QPointer<QWidget> m_content;
    QPointer<QMessageBox> m_question;
};

} // namespace talvo
