/*
 * Lays out a page with a figure above, an outage notice below it and a message box at the foot. A
 * change of the runner in the feed store leads to showConnection(), which picks at most one of two
 * notices, and offlineSentence() reads the answer back from what is visible. Typed text goes from
 * the box through send() to the callback in the composer. The box works on a tray it does not own,
 * so the page keeps its own tray alive for longer than the box when none was handed in.
 */
#include "ui/window/homeview.h"

#include "core/composer/tray.h"
#include "ui/composer/listeningline.h"
#include "ui/composer/messagebox.h"
#include "ui/design/fonts.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/design/talvomark.h"
#include "ui/window/characterstage.h"
#include "ui/window/enginedownlineview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

// The orange "no connection" symbol before the sentence.
class OfflineSymbol : public QWidget
{
public:
    // A plain widget has no size hint of its own, so the fixed size is what gives the symbol room
    // in the layout.
    OfflineSymbol() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, QRectF(rect()), QStringLiteral("wifi.exclamationmark"), Palette::orange);
    }
};

} // namespace

// The initialisers rely on the order of the members: the composer is moved in first, then its tray
// is looked at to decide whether the page makes one, and only then can the box be given a tray
// that exists.
HomeView::HomeView(FeedView feed, TalvoCharacter *character, EngineDownLine *line, HomeComposer composer,
                   QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_composer(std::move(composer))
    , m_ownTray(m_composer.tray ? nullptr : std::make_unique<Tray>())
    , m_box(new MessageBox(m_composer.tray ? *m_composer.tray : *m_ownTray))
{
    auto *layout = new QVBoxLayout(this);
    const int inset = Metrics::pageInset;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    // This stretch and the one of 4 further down share the spare height, so the figure stands a
    // little above the middle: 70 px left to them become 30 above and 40 below.
    layout->addStretch(3);
    if (character) {
        layout->addWidget(new CharacterStage(*character), 0, Qt::AlignHCenter);
        layout->addSpacing(Metrics::gap);
    } else {
        layout->addWidget(new TalvoMark(88), 0, Qt::AlignHCenter);
        layout->addSpacing(Metrics::pageGap);
    }

    // The symbol over the sentence, both centred; the sentence wraps at 440 px.
    m_offline = new QWidget;
    auto *offline = new QVBoxLayout(m_offline);
    offline->setContentsMargins(0, 0, 0, 0);
    offline->setSpacing(Metrics::wideGap);
    offline->addWidget(new OfflineSymbol, 0, Qt::AlignHCenter);
    m_sentence = new QLabel;
    // The sentence comes from the connection, so it is shown letter for letter and markup in it is
    // not interpreted.
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setWordWrap(true);
    m_sentence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sentence->setFont(fontFor(FontRole::reading));
    m_sentence->setMaximumWidth(440);
    QPalette colours = m_sentence->palette();
    colours.setColor(QPalette::WindowText, Palette::textSecondary);
    m_sentence->setPalette(colours);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_sentence, 4);
    centred->addStretch(1);
    offline->addLayout(centred);
    layout->addWidget(m_offline);
    if (line) {
        // A fixed measure, so that the sentence wraps to its full height at any window width.
        // Centred by stretches, not by alignment, so that its wrapped height counts.
        m_line = new EngineDownLineView(*line);
        m_line->setFixedWidth(440);
        auto *centredLine = new QHBoxLayout;
        centredLine->addStretch(1);
        centredLine->addWidget(m_line);
        centredLine->addStretch(1);
        layout->addLayout(centredLine);
    }
    layout->addStretch(4);

    m_box->setLabel(tr("Message Talvo"));
    m_box->setPlaceholder(tr("Ask Talvo to do something…"));
    m_box->setAttachments(true);
    m_box->setVoice(m_composer.voice);
    m_box->followUsage(m_feed);
    m_box->followTasks(m_feed);
    m_box->setOpenSettings(m_composer.openAccounts);
    m_box->setOnStop([] { return false; });
    connect(m_box, &MessageBox::sendRequested, this, &HomeView::send);
    if (m_composer.voice) {
        m_listening = new ListeningLine(*m_composer.voice);
        // Hidden until setTalkKeyListening() shows it; without a voice it is not made at all, and
        // the pointer stays null.
        m_listening->hide();
        layout->addWidget(m_listening);
    }
    layout->addWidget(m_box);
    if (m_composer.drafts)
        m_box->keepDraft(QStringLiteral("home"), *m_composer.drafts, m_feed.clock());

    connect(&m_feed.store(), &FeedStore::runnerChanged, this, &HomeView::showConnection);
    // The signal tells only of later changes, so the state at the start is read here.
    showConnection();
}

// Child widgets are deleted by the base destructor, after the members are gone. Left to that, the
// box would outlive the page's own tray while still referring to it.
HomeView::~HomeView()
{
    delete m_box; // before a tray of the page's own
}

void HomeView::setTalkKeyListening(bool listening)
{
    m_box->setTalkKeyListening(listening);
    if (m_listening)
        m_listening->setVisible(listening);
}

void HomeView::send()
{
    const QString text = m_box->text();
    // Trimming serves only this test: text of blanks alone is not sent and stays in the box, while
    // other text goes out with its outer blanks.
    if (text.trimmed().isEmpty() || !m_composer.send)
        return;
    m_composer.send(text);
    m_box->setText(QString());
}

void HomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box may grow to half the page and no further: a page 600 px high allows it 300.
    m_box->setMaximumBoxHeight(height() / 2);
}

QString HomeView::offlineSentence() const
{
    // Visibility is asked relative to the page, so the answer holds even while the window itself
    // is hidden.
    if (m_line && m_line->isVisibleTo(this))
        return m_line->sentence();
    return m_offline->isVisibleTo(this) ? m_sentence->text() : QString();
}

void HomeView::showConnection()
{
    // For a local runner with an engine line, the line takes over and the general notice stays
    // hidden, even when the connection is offline. A local runner without a line falls back to the
    // connection's sentence.
    const bool engineLine = m_line && m_feed.state().runner.local;
    if (m_line)
        m_line->setVisible(engineLine);
    const RunnerConnection &connection = m_feed.state().runner.connection;
    m_sentence->setText(connection.isOffline() ? connection.problem : QString());
    // An offline connection without a sentence shows nothing, rather than the symbol alone.
    m_offline->setVisible(!engineLine && connection.isOffline() && !connection.problem.isEmpty());
}

} // namespace talvo
