/*
 * Draws the card of a voice talk and keeps its labels in step with Voice. The voice's signals
 * share one handler, which marks the card stale and refreshes it at once if it is visible; a
 * hidden card catches up in showEvent. refresh works out the whole card from the voice's current
 * state, so it does not matter which signal came or in what order. The voice is held through a
 * QPointer and may go before the card, which then keeps its last words.
 */
#include "ui/composer/listeningline.h"

#include "core/composer/voice.h"
#include "ui/design/fonts.h"
#include "ui/design/heading.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace talvo {

namespace {

constexpr qreal lineRadius = 18;
constexpr int dot = 6;

QLabel *plainLabel(QWidget *parent, const QFont &font, const QColor &colour)
{
    return makePlainLabel({}, font, colour, parent);
}

// The small accent dot before the heading.
class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(dot, dot);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::blue);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

ListeningLine::ListeningLine(Voice &voice, QWidget *parent)
    : QWidget(parent)
    , m_voice(&voice)
    , m_heading(plainLabel(this, systemFont(12, QFont::Medium), Palette::textSecondary))
    , m_main(plainLabel(this, systemFont(15), Palette::text))
    , m_hint(plainLabel(this, systemFont(12), Palette::textTertiary))
{
    // The rounded corners leave parts of the rectangle unpainted, so Qt must still draw what lies
    // behind the card.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new Dot(this), 0, Qt::AlignVCenter);
    m_heading->setText(tr("Listening"));
    m_heading->setAccessibleName(tr("Listening"));
    markAsHeading(m_heading);
    head->addWidget(m_heading);
    head->addStretch(1);
    column->addLayout(head);
    m_main->setWordWrap(true);
    m_main->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_main);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    const auto changed = [this] {
        m_stale = true;
        if (isVisible())
            refresh();
    };
    connect(&voice, &Voice::wordsChanged, this, changed);
    connect(&voice, &Voice::problemChanged, this, changed);
    connect(&voice, &Voice::saidChanged, this, changed);
    connect(&voice, &Voice::phaseChanged, this, changed);
    connect(&voice, &Voice::handsFreeChanged, this, changed);
    connect(&voice, &Voice::keyChanged, this, changed);
    // Fills the labels and clears m_stale, so a first show with no change in between does not read
    // the voice again.
    refresh();
}

// Finishing is tested first, so it wins even while handsFree is still set, and its text names no
// key.
QString ListeningLine::hint(bool finishing, bool handsFree, const QString &key)
{
    if (finishing)
        return tr("Writing it down\u2026");
    if (handsFree)
        return tr("Press %1 to send \u00b7 Talvo listens until you do").arg(key);
    return tr("Let go of %1 to send \u00b7 Talvo only listens while you hold it").arg(key);
}

void ListeningLine::refresh()
{
    m_stale = false;
    if (!m_voice)
        return;
    QPalette colours = m_main->palette();
    // A talk that ended says its word in place of the words heard, with nothing to send.
    const std::optional<QString> said = m_voice->phase() == Voice::Phase::idle ? m_voice->said() : std::nullopt;
    m_heading->setText(said ? tr("Talvo") : tr("Listening"));
    m_heading->setAccessibleName(m_heading->text());
    m_hint->setVisible(!said);
    // The first match fills the main line: the ended talk's sentence, then a problem, then the
    // words heard, then the prompt. A problem therefore hides words that were already heard.
    if (said) {
        // The label is reused, so each branch sets font and colour along with the text: after a
        // problem in orange at size 14, words must go back to size 15 and the text colour.
        m_main->setFont(systemFont(15));
        colours.setColor(QPalette::WindowText, Palette::text);
        m_main->setText(*said);
    } else if (const std::optional<QString> &problem = m_voice->problem()) {
        m_main->setFont(systemFont(14));
        colours.setColor(QPalette::WindowText, Palette::orange);
        m_main->setText(*problem);
    } else if (!m_voice->words().isEmpty()) {
        m_main->setFont(systemFont(15));
        colours.setColor(QPalette::WindowText, Palette::text);
        m_main->setText(m_voice->words());
    } else {
        m_main->setFont(systemFont(15));
        colours.setColor(QPalette::WindowText, Palette::textTertiary);
        m_main->setText(tr("Say what you need\u2026"));
    }
    m_main->setPalette(colours);
    // The hint needs a name for the key: anything but fn reads as Ctrl+Alt.
    const QString key = m_voice->key() == TalkKey::Key::fn ? tr("fn") : tr("Ctrl+Alt");
    m_hint->setText(hint(m_voice->phase() == Voice::Phase::finishing, m_voice->handsFree(), key));
    // Put together from the labels' own texts, so it has to come after they are filled. The hint
    // is left out when it is hidden, or a screen reader would announce a line nobody sees.
    setAccessibleName(said ? m_heading->text() + u'\n' + m_main->text()
                           : m_heading->text() + u'\n' + m_main->text() + u'\n' + m_hint->text());
}

void ListeningLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void ListeningLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card);
    painter.drawRoundedRect(QRectF(rect()), lineRadius, lineRadius);
}

} // namespace talvo
