/*
 * Builds a scrolling page from a research report: a header row, the markdown in a ReportDocument,
 * and one card for each distinct proposal index. The page is laid out once in the constructor;
 * later a card changes only in its action row, which fillCard rebuilds. Filing goes from a card's
 * button through askToFile and its message box to file, then to the fileTask coroutine, which
 * records the address in m_filed and refills the card. ReportDocument keeps itself as tall as its
 * text, so the scrolling belongs to the outer view.
 */
#include "ui/pages/task/reportview.h"

#include "core/records/transcript/jobfacts.h"
#include "ui/design/actionrunner.h"
#include "ui/design/activateonclick.h"
#include "ui/design/alertlook.h"
#include "ui/design/browseropen.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/pillbutton.h"
#include "ui/design/plainlabel.h"
#include "ui/design/textbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace talvo {

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

// A proposal's card: a rounded, lightly filled box.
class ProposalCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::white06);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

ReportDocument::ReportDocument(const QString &markdown, QWidget *parent)
    : QTextBrowser(parent)
{
    // With both off, a click on a link only emits anchorClicked, which ReportView passes to
    // openLink; the browser neither navigates nor hands the address to the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
                            | Qt::LinksAccessibleByKeyboard);
    viewport()->setAutoFillBackground(false);
    // Set before the document below is made, which takes font() as its default.
    setFont(systemFont(14));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Palette::white80);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    // Read into a document of its own, with no layout yet, and handed over whole: the
    // browser then lays it out once, at its width. The document stays a child of the
    // browser, which answers its resource requests.
    auto *read = new QTextDocument(this);
    // No margin, so the height fitHeight measures is that of the text alone.
    read->setDocumentMargin(0);
    read->setDefaultFont(font());
    read->setMarkdown(
        markdown,
        QTextDocument::MarkdownFeatures::fromInt(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    setDocument(read);
    // A document to read, not to write in: no caret when the focus lands on it (as when the
    // filing buttons wait), though the keys still select and reach its links. Its layout holds
    // the width, so it is set once the document is in.
    setCursorWidth(0);
}

QVariant ReportDocument::loadResource(int, const QUrl &)
{
    // An agent's document reaches nothing: no file, no network, no image. The answer must be
    // a value, not a null variant: on a null one the document goes to read the file itself.
    ++m_loads;
    return QVariant(QByteArray());
}

// The width is the full column less the layout's margins of 20 on each side: 760 - 40 = 720. The
// height is whatever fitHeight last fixed.
QSize ReportDocument::sizeHint() const { return {ReportView::columnWidth - 40, height()}; }

// Lays the text out at the viewport's width and fixes the widget to the resulting height, rounded
// up so the last line is not cut: 412.3 becomes 413. Fixing the height brings another resizeEvent
// and so another call here; the comparison ends that round once the height has settled.
void ReportDocument::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height()));
    if (height != this->height())
        setFixedHeight(height);
}

void ReportDocument::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

// An ignored wheel event goes on to the parent widgets, so the report scrolls while the pointer is
// over its text.
void ReportDocument::wheelEvent(QWheelEvent *event) { event->ignore(); }

ReportView::ReportView(const ResearchDocument &report, FileProposal onFile, QWidget *parent)
    : QScrollArea(parent)
    , m_report(report)
    , m_onFile(std::move(onFile))
    , m_document(nullptr)
    , m_copy(new PillButton(tr("Copy Markdown"), false, false, true))
    , m_problem(makeProblemLabel())
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The bar is always there, so the width left for the text does not depend on the page's
    // height. A bar that came and went would rewrap the text and change that height again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAccessibleName(tr("Report"));

    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(page);
    // The stretches of 1, 100 and 1 give the column nearly all the width until it reaches its
    // maximum; the sides then share the rest. In a viewport 1000 wide the column takes 760 and
    // each side 120.
    column->setMaximumWidth(columnWidth);
    centring->addStretch(1);
    centring->addWidget(column, 100);
    centring->addStretch(1);

    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);

    auto *header = new QHBoxLayout;
    m_copy->setParent(column);
    connect(m_copy, &QAbstractButton::clicked, this, &ReportView::copyMarkdown);
    header->addWidget(m_copy);
    header->addStretch(1);
    // The first 12 characters of the commit; a shorter one is shown whole.
    auto *commit = plainLabel(report.commit.left(12), monospacedFont(12), Palette::textSecondary, column);
    commit->setWordWrap(false);
    header->addWidget(commit);
    stack->addLayout(header);

    m_document = new ReportDocument(report.markdown, column);
    m_document->setAccessibleName(tr("Report text"));
    connect(m_document, &QTextBrowser::anchorClicked, this, &ReportView::openLink);
    stack->addWidget(m_document);

    // Without proposals m_cards stays null, which file checks before it runs anything.
    if (!report.proposals.isEmpty()) {
        m_cards = new QWidget(column);
        auto *cards = new QVBoxLayout(m_cards);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(12);
        cards->addWidget(plainLabel(tr("Proposed issues"), systemFont(17, QFont::DemiBold), Palette::text, m_cards));
        for (const ResearchProposal &proposal : report.proposals) {
            if (m_cardActions.contains(proposal.index))
                continue; // an index is what filing names: the first proposal of one holds it
            auto *card = new ProposalCard(m_cards);
            auto *lines = new QVBoxLayout(card);
            lines->setContentsMargins(14, 14, 14, 14);
            lines->setSpacing(8);
            lines->addWidget(plainLabel(proposal.title, systemFont(13, QFont::DemiBold), Palette::text, card));
            lines->addWidget(plainLabel(proposal.repo, systemFont(12), Palette::textSecondary, card));
            auto *actions = new QWidget(card);
            auto *row = new QHBoxLayout(actions);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            lines->addWidget(actions);
            // Registered before fillCard, which finds the row by this index.
            m_cardActions.insert(proposal.index, actions);
            cards->addWidget(card);
            fillCard(proposal);
        }
        stack->addWidget(m_cards);
    }
    m_problem->setParent(column);
    stack->addWidget(m_problem);
    stack->addStretch(1);
    setWidget(page);
}

// An address recorded by this view's own filing wins over the one the report came with, as
// m_report is not changed after a filing. The result is empty when neither gives a GitHub web
// address, and fillCard then treats the proposal as not filed.
std::optional<QUrl> ReportView::filedAddress(const ResearchProposal &proposal) const
{
    const auto here = m_filed.constFind(proposal.index);
    return gitHubWebURL(here != m_filed.cend() ? std::optional(*here) : proposal.filed);
}

// Empties a card's action row and fills it for the proposal's present state: a link when it has an
// address, the two filing buttons when it has none and a callback was given, otherwise nothing but
// the stretch. It runs once as the card is built and again after a filing.
void ReportView::fillCard(const ResearchProposal &proposal)
{
    QWidget *actions = m_cardActions.value(proposal.index);
    if (!actions)
        return;
    auto *row = static_cast<QHBoxLayout *>(actions->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted. The stretch item
    // has no widget, and deleting null does nothing.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (const std::optional<QUrl> filed = filedAddress(proposal)) {
        auto *open = new TextButton(tr("Filed issue · Open on GitHub"), systemFont(13), Palette::link, actions);
        // The address is copied into the handler, while m_open is read at the click, so an opener
        // set after construction still counts.
        connect(open, &QAbstractButton::clicked, this, [this, url = *filed] { openInBrowser(this, url, m_open); });
        row->addWidget(open);
    } else if (m_onFile) {
        auto *fileIt = new PillButton(tr("File this issue"), false, false, false, actions);
        auto *start = new PillButton(tr("File and start"), false, false, false, actions);
        connect(fileIt, &QAbstractButton::clicked, this, [this, proposal] { askToFile(proposal, false); });
        connect(start, &QAbstractButton::clicked, this, [this, proposal] { askToFile(proposal, true); });
        row->addWidget(fileIt);
        row->addWidget(start);
    }
    row->addStretch(1);
}

QMessageBox *ReportView::confirmation() const { return m_confirmation; }

void ReportView::askToFile(const ResearchProposal &proposal, bool start)
{
    // One confirmation at a time: while a box exists, further requests are dropped. The box
    // deletes itself on closing, which empties the QPointer and lets the next one open.
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    m_confirmation = box;
    new ActivateOnClick(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The title is the report's own text. By default the box guesses whether a text is rich; as
    // plain text, tags in the title show as characters.
    box->setTextFormat(Qt::PlainText);
    const QString title = tr("File \u2018%1\u2019?").arg(proposal.title);
    box->setWindowTitle(title);
    box->setText(title);
    // Both values go in with one arg call, so a "%2" inside the repository name is not replaced by
    // the title.
    box->setInformativeText(tr("Create in %1: %2").arg(proposal.repo, proposal.title));
    plainInformativeText(box);
    QPushButton *confirm =
        box->addButton(start ? tr("File and start") : tr("File this issue"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Return confirms and Escape cancels. Cancel needs no handler, since closing the box is all it
    // does.
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    useAlertLook(*box);
    // The proposal and the choice are taken as the button is pressed, whatever the box does next.
    connect(confirm, &QPushButton::clicked, this, [this, proposal, start] { file(proposal, start); });
    box->open();
}

void ReportView::file(ResearchProposal proposal, bool start)
{
    if (!m_onFile || !m_cards)
        return;
    // All cards' buttons wait while one files; the last problem goes as this filing starts.
    runAction(m_cards, m_problem,
              [this, proposal, start] { return fileTask(QPointer<ReportView>(this), m_onFile, proposal, start); });
}

// Static, with its arguments taken by value: they live in the coroutine's own frame, so the wait
// on onFile does not depend on the view. The view may be gone when the wait ends, hence the check
// of self before it is touched. If onFile throws, nothing after it runs and the card keeps its
// buttons.
QCoro::Task<> ReportView::fileTask(QPointer<ReportView> self, FileProposal onFile, ResearchProposal proposal,
                                   bool start)
{
    const FileProposalResult result = co_await onFile(proposal.index, start);
    if (!self)
        co_return;
    // Recorded first, because fillCard asks filedAddress, which looks in m_filed.
    self->m_filed.insert(proposal.index, result.issue);
    self->fillCard(proposal);
}

// Copies the markdown source as it came, not the text as rendered.
void ReportView::copyMarkdown() { QApplication::clipboard()->setText(m_report.markdown); }

void ReportView::openLink(const QUrl &url)
{
    // Anything but a web address (mailto:, file:, a relative path) opens nothing.
    LinkQuestion::ask(this, url, m_open);
}

// An index without a card gives an empty list. The list is read from the row as it stands, so it
// changes once a filing replaces the buttons by the link.
QList<ControlButton *> ReportView::cardButtons(qint64 index) const
{
    QWidget *actions = m_cardActions.value(index);
    return actions ? actions->findChildren<ControlButton *>() : QList<ControlButton *>();
}

// Matches the whole text the button shows, so the title has to be in the language the interface
// runs in.
ControlButton *ReportView::cardButton(qint64 index, const QString &title) const
{
    for (ControlButton *button : cardButtons(index)) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// isHidden looks at the label's own state and not at its parents', so a problem is reported even
// while the view itself is not on screen.
QString ReportView::problemText() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

} // namespace talvo
