#include "ui/window/homeview.h"

#include "core/feed/runnerfeed.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/symbols.h"
#include "ui/design/talvomark.h"
#include "ui/window/characterstage.h"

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

HomeView::HomeView(RunnerFeed &feed, TalvoCharacter *character, QWidget *parent) : QWidget(parent), m_feed(feed)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(0);
    layout->addStretch(3);
    if (character) {
        layout->addWidget(new CharacterStage(*character), 0, Qt::AlignHCenter);
        layout->addSpacing(8);
    } else {
        layout->addWidget(new TalvoMark(88), 0, Qt::AlignHCenter);
        layout->addSpacing(28);
    }

    // The symbol over the sentence, both centred; the sentence wraps at 440 px.
    m_offline = new QWidget;
    auto *offline = new QVBoxLayout(m_offline);
    offline->setContentsMargins(0, 0, 0, 0);
    offline->setSpacing(10);
    offline->addWidget(new OfflineSymbol, 0, Qt::AlignHCenter);
    m_sentence = new QLabel;
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setWordWrap(true);
    m_sentence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sentence->setFont(systemFont(14));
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
    layout->addStretch(4);

    connect(&m_feed, &RunnerFeed::connectionChanged, this, &HomeView::showConnection);
    showConnection();
}

QString HomeView::offlineSentence() const
{
    return m_offline->isVisibleTo(this) ? m_sentence->text() : QString();
}

void HomeView::showConnection()
{
    const RunnerConnection &connection = m_feed.connection();
    m_sentence->setText(connection.isOffline() ? connection.problem : QString());
    m_offline->setVisible(connection.isOffline() && !connection.problem.isEmpty());
}

} // namespace talvo
