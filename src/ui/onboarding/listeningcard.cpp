/*
 * Shows one voice state at a time as a symbol and a line of text. The signals from the voice and
 * the model lead to refresh(), which has lookFor() boil the state down to a Look and touches the
 * widgets only when that Look differs from the stored one. The pulse needs both a listening Look
 * and a visible card, so refresh() and the show and hide events end in followPulse().
 */
#include "ui/onboarding/listeningcard.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/onboarding/setupcard.h"

#include "core/app/firstlaunchmodel.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>
#include <numbers>

namespace talvo {

namespace {

constexpr qreal pulsePeriod = 1200; // ms

} // namespace

// The first case that holds wins: a problem beats listening, listening beats `said`, and `said`
// beats `heard`. Listening with no words and no problem gives the waveform, "Listening…" and the
// pulse.
ListeningCard::Look ListeningCard::lookFor(Voice::Phase phase, const QString &words, const QString &heard,
                                           const std::optional<QString> &problem, const std::optional<QString> &said)
{
    // A microphone that failed says so until the next talk, rather than listening in vain.
    if (problem)
        return {QStringLiteral("mic"), *problem, false, true};
    if (phase == Voice::Phase::listening)
        return {QStringLiteral("waveform"), words.isEmpty() ? tr("Listening\u2026") : words, true};
    if (said)
        return {QStringLiteral("mic"), *said, false};
    if (!heard.isEmpty())
        return {QStringLiteral("mic"), tr("You said \u201c%1\u201d. Talvo answers in its window.").arg(heard), false};
    return {QStringLiteral("mic"), tr("Try it now."), false};
}

ListeningCard::ListeningCard(FirstLaunchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_voice(&model.voice())
    , m_model(model)
    , m_symbol(new SetupSymbol(QStringLiteral("mic"), 22, 32, this))
    , m_text(makePlainLabel(QString(), systemFont(15, QFont::Medium), Palette::text, this))
    , m_pulse(this, AnimationClock::Rate::frame, [this] {
        // Only the symbol moves.
        const qreal phase = std::fmod(AnimationClock::shared().now(), pulsePeriod) / pulsePeriod;
        // One cosine wave per period: strength 1 at 0 ms, 0.725 at 300 ms, the low of 0.45 at 600
        // ms, and 1 again at 1200 ms.
        m_symbol->setStrength(0.45 + 0.55 * (0.5 + 0.5 * std::cos(phase * 2 * std::numbers::pi)));
    })
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    connect(m_voice, &Voice::phaseChanged, this, &ListeningCard::refresh);
    connect(m_voice, &Voice::wordsChanged, this, &ListeningCard::refresh);
    connect(m_voice, &Voice::problemChanged, this, &ListeningCard::refresh);
    connect(m_voice, &Voice::saidChanged, this, &ListeningCard::refresh);
    connect(&m_model, &FirstLaunchModel::heardChanged, this, &ListeningCard::refresh);
    refresh();
}

void ListeningCard::refresh()
{
    // The voice may be destroyed before the card, which then keeps its last look.
    if (!m_voice)
        return;
    const Look look = lookFor(m_voice->phase(), m_voice->words(), m_model.heard(), m_voice->problem(), m_voice->said());
    // The first call gets past this check: m_look starts with an empty symbol, and lookFor()
    // always names one.
    if (look == m_look)
        return;
    m_look = look;
    m_symbol->setName(look.symbol);
    m_text->setText(look.text);
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::WindowText, look.problem ? Palette::orange : Palette::text);
    m_text->setPalette(colours);
    setAccessibleName(look.text);
    followPulse();
}

void ListeningCard::followPulse()
{
    m_pulse.setActive(m_look.pulses && isVisible());
    // A pulse can stop while the symbol is half faded, so full strength is put back.
    if (!m_pulse.isActive())
        m_symbol->setStrength(1);
}

void ListeningCard::paintEvent(QPaintEvent *) { SetupCard::paintFill(this); }

void ListeningCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followPulse();
}

void ListeningCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The card already counts as hidden when Qt sends this event, so the pulse stops here.
    followPulse();
}

} // namespace talvo
