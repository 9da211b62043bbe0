#include "ui/window/homeview.h"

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
    OfflineSymbol() { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, QRectF(rect()), QStringLiteral("wifi.exclamationmark"), Palette::orange);
    }
};

} // namespace

HomeView::HomeView(FeedView feed, TalvoCharacter *character, EngineDownLine *line, QWidget *parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
{
    auto *layout = new QVBoxLayout(this);
    const int inset = Metrics::pageInset;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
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

    connect(&m_feed.store(), &FeedStore::runnerChanged, this, &HomeView::showConnection);
    showConnection();
}

QString HomeView::offlineSentence() const
{
    if (m_line && m_line->isVisibleTo(this))
        return m_line->sentence();
    return m_offline->isVisibleTo(this) ? m_sentence->text() : QString();
}

void HomeView::showConnection()
{
    const bool engineLine = m_line && m_feed.state().runner.local;
    if (m_line)
        m_line->setVisible(engineLine);
    const RunnerConnection &connection = m_feed.state().runner.connection;
    m_sentence->setText(connection.isOffline() ? connection.problem : QString());
    m_offline->setVisible(!engineLine && connection.isOffline() && !connection.problem.isEmpty());
}

} // namespace talvo
