#pragma once

// A research job's report: "Copy Markdown" and the commit, the document, and the issues it
// proposes, each of which can be filed (and a job started on it) after a confirmation. The
// document is read as GitHub markdown with no HTML and no resources: an agent wrote it. A
// link in it opens only for http and https, after the link question; a filed issue's
// address is offered only when it is a GitHub web address.

#include "core/records/api/research.h"
#include "ui/design/linkquestion.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QTextBrowser>

#include <functional>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace talvo {

class ControlButton;

// The report's document: never scrolls on its own, as tall as its text at its width, and
// loads nothing it names.
class ReportDocument : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ReportDocument(const QString &markdown, QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    int resourceLoads() const { return m_loads; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitHeight();
    int m_loads = 0;
};

class ReportView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 760;
    using FileProposal = std::function<QCoro::Task<FileProposalResult>(qint64 index, bool start)>;

    ReportView(const ResearchDocument &report, FileProposal onFile, QWidget *parent = nullptr);

    // Tests catch what would open in the browser.
    void setOpener(LinkQuestion::Opener opener) { m_open = std::move(opener); }

    ReportDocument *document() const { return m_document; }
    ControlButton *copyButton() const { return m_copy; }
    // The buttons of a proposal's card, by their words.
    QList<ControlButton *> cardButtons(qint64 index) const;
    ControlButton *cardButton(qint64 index, const QString &title) const;
    QMessageBox *confirmation() const;
    QString problemText() const;
    // Where a proposal's issue is, when it counts as filed.
    std::optional<QUrl> filedAddress(const ResearchProposal &proposal) const;

private:
    void copyMarkdown();
    void askToFile(const ResearchProposal &proposal, bool start);
    void file(ResearchProposal proposal, bool start);
    static QCoro::Task<> fileTask(QPointer<ReportView> self, FileProposal onFile, ResearchProposal proposal,
                                  bool start);
    void fillCard(const ResearchProposal &proposal);
    void openLink(const QUrl &url);

    ResearchDocument m_report;
    FileProposal m_onFile;
    LinkQuestion::Opener m_open; // none: the desktop's browser
    QHash<qint64, QString> m_filed;
    QHash<qint64, QWidget *> m_cardActions;
    ReportDocument *m_document;
    ControlButton *m_copy;
    QWidget *m_cards = nullptr;
    QLabel *m_problem;
    QPointer<QMessageBox> m_confirmation; // empty once the box has gone, however it went
};

} // namespace talvo
