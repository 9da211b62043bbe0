/*
 * Loads one version of an artifact into a dialog whose stack holds a spinner, a problem sentence
 * and, once there is one, the content widget. showVersion raises m_generation and starts the load
 * coroutine, which may first fetch the record, then lets ArtifactShow choose the kind of content
 * and builds its widget. The viewer can be closed or another version picked while load waits, so
 * after a wait it checks that the viewer still exists and that its generation is current before it
 * touches members. Links from web content arrive through m_links, those of markdown through
 * openMarkdownLink, and both end in ask.
 */
#include "ui/pages/artifacts/artifactviewer.h"

#include "core/feed/artifactfiles.h"
#include "core/platform/detachedtask.h"
#include "core/platform/error.h"
#include "core/platform/logger.h"
#include "core/records/artifacts/canvas.h"
#include "ui/design/activateonclick.h"
#include "ui/design/appearance.h"
#include "ui/design/focusring.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"
#include "ui/pages/artifacts/artboard.h"
#include "ui/pages/artifacts/artifactimage.h"
#include "ui/pages/artifacts/artifactlinkgate.h"
#include "ui/pages/artifacts/artifactweb.h"
#include "ui/pages/artifacts/markdownpage.h"
#include "ui/pages/artifacts/symbolbutton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace talvo {

namespace {

// Puts `inside` in a scroll area with 20 px of room on each side. The window title must be set
// before this runs, because the accessible name is read from it once; load sees to that by calling
// showRecord first.
QScrollArea *scrolling(QWidget *inside, bool sideways, QWidget *parent)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(inside);
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(holder);
    area->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    useSlimScrollBars(*area);
    // Has to follow setWidget, which turns the holder's background filling on.
    holder->setAutoFillBackground(false);
    // A Tab stop of its own, for the keys that scroll it: it reads as the artifact it shows.
    area->setAccessibleName(parent->window()->windowTitle());
    return area;
}

// The version menu's button: its label on a capsule of the control fill, with no indicator.
class VersionButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override
    {
        // Rounded up so the capsule is never narrower than its text: a label 20.4 px wide gives 21
        // + 2 * 10 = 41.
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 * padding, 28};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool hot = isEnabled() && (underMouse() || isDown() || hasFocus());
        painter.setPen(Qt::NoPen);
        painter.setBrush(hot ? Palette::raisedHot : Palette::raised);
        // Half the height as radius makes the ends round: a button 28 high has a box of 26 and a
        // radius of 13.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus() && !isDown())
            FocusRing::paint(painter, QRectF(rect()), height() / 2.0);
        painter.setFont(font());
        painter.setPen(isEnabled() ? Palette::textSecondary : Palette::textTertiary);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int padding = 10;
};

} // namespace

// The initialisers lean on the order of the fields in the header: m_version is read from m_ref
// because `ref` has been moved from, and m_loading and m_problem need m_stack as their parent.
ArtifactViewer::ArtifactViewer(ArtifactRef ref, std::optional<RunnerArtifact> artifact, const ArtifactFiles *files,
                               std::optional<QString> agent, ArtifactWeb *web, QWidget *parent)
    : QDialog(parent)
    , m_ref(std::move(ref))
    , m_known(std::move(artifact))
    , m_files(files)
    , m_agent(std::move(agent))
    , m_web(web)
    , m_version(m_ref.version)
    , m_links(new ArtifactLinkGate(this))
    , m_title(makePlainLabel(QString(), systemFont(14, QFont::DemiBold), Palette::text, this))
    , m_caption(makePlainLabel(QString(), systemFont(12), Palette::textTertiary, this))
    , m_stack(new QStackedWidget(this))
    , m_loading(new QWidget(m_stack))
    , m_problem(makePlainLabel(QString(), systemFont(12), Palette::errorText, m_stack))
    , m_footer(makePlainLabel(tr("Runs on this computer with no network"), systemFont(12), Palette::textTertiary, this))
{
    setWindowModality(Qt::WindowModal);
    new ActivateOnClick(this);
    setMinimumSize(smallestSize);
    resize(smallestSize.width() + 200, smallestSize.height() + 160);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::window);
    setPalette(colours);

    // Made in the order Tab takes them: Close, the versions, then the content.
    auto *close = new SymbolButton(QStringLiteral("xmark"), tr("Close"), 32, true, this);
    m_versions = new VersionButton(this);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    // The page keeps the keys it is given; this one the window takes first.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title->setAlignment(Qt::AlignCenter);
    m_caption->setAlignment(Qt::AlignCenter);
    titles->addWidget(m_title);
    titles->addWidget(m_caption);

    m_versions->setPopupMode(QToolButton::InstantPopup);
    m_versions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_versions->setFont(systemFont(12, QFont::Medium));
    m_versions->setMinimumHeight(28);
    m_versions->setFocusPolicy(Qt::StrongFocus);
    // Made once and left empty here; showRecord refills it whenever the record or the version
    // changes.
    m_versions->setMenu(new QMenu(m_versions));

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    header->setSpacing(12);
    header->addWidget(close);
    header->addStretch(1);
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(m_versions);

    auto *centred = new QVBoxLayout(m_loading);
    centred->addStretch(1);
    centred->addWidget(new SpinnerView(16, tr("Loading"), m_loading), 0, Qt::AlignCenter);
    centred->addStretch(1);
    m_problem->setAlignment(Qt::AlignCenter);
    m_problem->setWordWrap(true);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_problem);

    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setContentsMargins(0, 10, 0, 10);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(m_stack, 1);
    column->addWidget(m_footer);

    m_links->setAsk([this](const QUrl &url) { ask(url); });
    setTabOrder(close, m_versions);
    // Stays last: a QCoro task runs at once up to its first suspension, so load already uses the
    // labels, the version menu and the stack before this call returns.
    showVersion(m_version);
}

ArtifactViewer::~ArtifactViewer() = default;

QMessageBox *ArtifactViewer::question() const { return m_question; }

QString ArtifactViewer::problem() const
{
    // The label keeps its old sentence while a later load runs, so the page on top decides, not
    // the text.
    return m_stack->currentWidget() == m_problem ? m_problem->text() : QString();
}
QString ArtifactViewer::title() const { return m_title->text(); }
QString ArtifactViewer::caption() const { return m_caption->text(); }

void ArtifactViewer::showVersion(qint64 version)
{
    m_version = version;
    // An older load isn't stopped; it finds its number outdated when it resumes and ends.
    // Comparing versions wouldn't do: going from 1 to 2 and back to 1 would let the first load of
    // 1 count as current again.
    ++m_generation;
    runDetached(load(m_generation), Logger::runner(), QStringLiteral("an artifact couldn't be loaded: "));
}

// Fills the header and the version menu from m_known and m_version. load calls it twice: before
// the record is fetched, so the window has a title while it waits, and again with the record it
// settled on.
void ArtifactViewer::showRecord()
{
    setWindowTitle(m_known ? m_known->title : tr("Artifact"));
    m_title->setText(m_known ? m_known->title : tr("Artifact"));
    m_caption->setText(m_known ? m_known->caption(std::nullopt, m_agent) : QString());
    m_versions->setText(tr("v%1").arg(m_version));
    m_versions->setAccessibleName(tr("Version %1").arg(m_version));

    QMenu *menu = m_versions->menu();
    menu->clear();
    QList<qint64> numbers;
    if (m_known) {
        for (const RunnerArtifact::Version &entry : m_known->versions) {
            if (!numbers.contains(entry.version))
                numbers.append(entry.version);
        }
    }
    // Newest first, each number once: versions 1, 3, 3, 2 are listed as 3, 2, 1.
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
    for (const qint64 number : std::as_const(numbers)) {
        QAction *action = menu->addAction(tr("Version %1").arg(number));
        action->setCheckable(true);
        action->setChecked(number == m_version);
        connect(action, &QAction::triggered, this, [this, number] {
            if (number != m_version)
                showVersion(number);
        });
    }
    // With fewer than two versions there is nothing to switch to.
    m_versions->setEnabled(numbers.size() >= 2);
}

// Replaces what the stack shows; null means the loading page. The old widget goes through
// deleteLater, so it stays alive until control is back in the event loop, and the stack drops it
// when it is destroyed.
void ArtifactViewer::setContent(QWidget *content)
{
    if (m_content && m_content != content)
        m_content->deleteLater();
    m_content = content;
    // Hidden for every kind of content, so a caller that wants the footer must show it after this
    // call, as the page case in load does.
    m_footer->setVisible(false);
    if (content) {
        m_stack->addWidget(content);
        m_stack->setCurrentWidget(content);
    } else {
        m_stack->setCurrentWidget(m_loading);
    }
}

void ArtifactViewer::setProblem(const QString &problem)
{
    // Comes first because it brings the loading page to the front; done last, it would cover the
    // sentence with the spinner.
    setContent(nullptr);
    m_problem->setText(problem);
    m_stack->setCurrentWidget(m_problem);
}

// Fetches one file's bytes, or throws with a sentence that load shows as the problem. After the
// wait it reads no member, since the viewer may be gone by then; `ref` and `path` are taken by
// value and live in the coroutine's own frame.
QCoro::Task<QByteArray> ArtifactViewer::file(ArtifactRef ref, QString path)
{
    if (!m_files)
        throw Error(tr("Set the runner first."));
    const ArtifactFiles::File file = co_await m_files->file(ref, path);
    if (const std::optional<QString> problem = ArtifactShow::statusProblem(file.status, path))
        throw Error(*problem);
    co_return file.body;
}

QCoro::Task<> ArtifactViewer::load(quint64 generation)
{
    // Turns null when the viewer is destroyed. The checks below test it before isCurrent, which
    // reads a member.
    QPointer<ArtifactViewer> self(this);
    setContent(nullptr);
    const qint64 version = m_version;
    // m_ref keeps the version the viewer was opened with, so the files are asked for with the
    // version picked now, copied before any wait can change it.
    const ArtifactRef shown{m_ref.id, version};
    showRecord();

    std::optional<RunnerArtifact> record = m_known;
    if (ArtifactShow::needsRecord(record, version) && m_files) {
        try {
            if (std::optional<RunnerArtifact> fetched = co_await m_files->record(m_ref.id))
                record = std::move(fetched);
        } catch (const std::exception &) {
            // The viewer goes on with the record it had.
        }
        // Placed after the try so that it covers a failed fetch as well as a successful one.
        if (!self || !isCurrent(generation))
            co_return;
    }
    // Kept for later loads, which then start from this record when another version is picked.
    m_known = record;
    showRecord();

    const ArtifactShow show = ArtifactShow::decide(record, version);
    try {
        switch (show.kind) {
        case ArtifactShow::Kind::problem:
            setProblem(show.problem);
            break;
        case ArtifactShow::Kind::page:
            if (!m_web) {
                setProblem(tr("Talvo can't show web pages here."));
                break;
            }
            // No file is awaited here: the page is given m_files and the shared link gate.
            setContent(m_web->makePage({shown, show.path, m_files, m_links, true, 1.0}, m_stack));
            m_footer->setVisible(true);
            break;
        case ArtifactShow::Kind::markdown: {
            const QByteArray bytes = co_await file(shown, show.path);
            if (!self || !isCurrent(generation))
                co_return;
            setContent(scrolling(
                new MarkdownPage(QString::fromUtf8(bytes), [this](const QUrl &url) { openMarkdownLink(url); }), false,
                m_stack));
            break;
        }
        case ArtifactShow::Kind::image: {
            const QByteArray bytes = co_await file(shown, show.path);
            if (!self || !isCurrent(generation))
                co_return;
            setContent(scrolling(new ArtifactImage(bytes), true, m_stack));
            break;
        }
        case ArtifactShow::Kind::pdf: {
            const QByteArray bytes = co_await file(shown, show.path);
            if (!self || !isCurrent(generation))
                co_return;
            // Tested after the fetch, so a file that can't be had is reported ahead of a missing
            // PDF view.
            if (!m_web)
                setProblem(tr("Talvo can't show PDF files here."));
            else
                setContent(m_web->makePdf(bytes, m_stack));
            break;
        }
        case ArtifactShow::Kind::canvas: {
            const QByteArray bytes = co_await file(shown, show.path);
            if (!self || !isCurrent(generation))
                co_return;
            QList<CanvasFrame> frames = Artboards::frames(bytes);
            if (frames.isEmpty())
                setProblem(ArtifactShow::noFrames());
            else
                setContent(new Artboard(shown, std::move(frames), m_files, m_links, m_web, m_stack));
            break;
        }
        }
    } catch (const std::exception &error) {
        // A failure can also arrive after the viewer is gone or another version was picked; an
        // outdated load must not put its problem over the newer one's content.
        if (!self || !isCurrent(generation))
            co_return;
        setProblem(problemSentence(error));
    }
    // An outdated load ends without the signal, so a listener hears only of the load that is
    // current.
    if (self && isCurrent(generation))
        Q_EMIT loaded();
}

// Goes to ask directly, without spending a press of the gate, though an earlier refusal still
// holds there. True means the link was a web address, not that a question opened.
bool ArtifactViewer::openMarkdownLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return false;
    ask(url);
    return true;
}

void ArtifactViewer::ask(const QUrl &url)
{
    // One question at a time: a link clicked while a question is open is dropped, not queued.
    if (m_links->gate().refused || m_question)
        return;
    m_question = LinkQuestion::ask(this, url, m_opener);
    if (!m_question)
        return;
    connect(m_question, &QMessageBox::buttonClicked, this, [this](QAbstractButton *button) {
        if (m_question && m_question->buttonRole(button) == QMessageBox::RejectRole)
            m_links->refuse();
    });
    // Answered is gone, whenever the box itself goes.
    connect(m_question, &QDialog::finished, this, [this] { m_question = nullptr; });
}

} // namespace talvo
