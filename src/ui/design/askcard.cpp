/*
 * Lays out a question card from its content and turns a click or a key press into one answer. The
 * constructor builds the column of sections once, leaving out those without content; later calls
 * change the state of these widgets and do not build them again. Pills and keys both end in
 * choose(), which notes the picked answer and calls the owner's callback. The owner reports
 * progress through setBusy(), which blocks further answers and decides which pill shows as
 * pending. Keys count only while the card itself has the focus, and its focus ring shows only when
 * the focus came from the keyboard.
 */
#include "ui/design/askcard.h"

#include "core/platform/reducemotion.h"
#include "ui/design/cappedscroll.h"
#include "ui/design/centeredflow.h"
#include "ui/design/fadetruncated.h"
#include "ui/design/focushalo.h"
#include "ui/design/insetbox.h"
#include "ui/design/metrics.h"
#include "ui/design/motion.h"
#include "ui/design/optionpill.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/plantext.h"
#include "ui/design/spokensentences.h"
#include "ui/design/styledmarkdown.h"
#include "ui/design/symbols.h"
#include "ui/design/tapforkeys.h"
#include "ui/design/textblock.h"
#include "ui/design/textbutton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvo {

namespace {

// A widget and the gap above it, shown and hidden together.
QWidget *padded(QWidget *content, int top)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, top, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return section;
}

TextBlock *textBlock(const QString &text, const QFont &font, const QColor &color, bool selectable)
{
    auto *block = new TextBlock;
    block->setFont(font);
    block->setColor(color);
    block->setLineSpacing(Metrics::lineSpacing);
    block->setText(text);
    block->setSelectable(selectable);
    return block;
}

QLabel *askLabel(const QString &text, const QFont &font, const QColor &color)
{
    return makePlainLabel(text, font, color);
}

// The brand's image, 14 px square; nothing when the image is missing.
class BrandImage : public QWidget
{
public:
    explicit BrandImage(QString name)
        : m_name(std::move(name))
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintImage(painter, QRectF(rect()), QStringLiteral("Brands/") + m_name);
    }

private:
    QString m_name;
};

// The range starts at the present length, so it has to be noted before the run is added. After
// "Yes" (start 0, length 3), the run " · Recommended" gets start 3 and length 14, and whatever
// follows starts at 17.
void appendRun(StyledText &text, const QString &run, const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    text.formats.append({int(text.text.size()), int(run.size()), format});
    text.text += run;
}

} // namespace

AskCard::AskCard(AskContent content, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
{
    build();
}

void AskCard::build()
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    stack->addWidget(header());

    auto *title = textBlock(m_content.title, fontFor(FontRole::title), Palette::text, false);
    title->setAccessibleName(m_content.title);
    nameItself();
    if (isPresent(m_content.happened))
        setAccessibleDescription(*m_content.happened);
    stack->addWidget(padded(title, Metrics::tightGap));

    if (isPresent(m_content.happened))
        stack->addWidget(padded(textBlock(*m_content.happened, fontFor(FontRole::body), Palette::textSecondary, true),
                                Metrics::tightGap));

    if (isPresent(m_content.behindDetails))
        stack->addWidget(detailsSection());

    if (isPresent(m_content.detail)) {
        auto *box = new InsetBox(Metrics::boxRadius);
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(Metrics::textBoxInsets);
        inside->addWidget(textBlock(*m_content.detail, fontFor(FontRole::code), Palette::textSecondary, true));
        stack->addWidget(padded(box, Metrics::wideGap));
    }

    if (isPresent(m_content.shown)) {
        auto *box = new InsetBox(Metrics::boxRadius);
        auto *inside = new QVBoxLayout(box);
        const int inset = Metrics::scrollBoxInset;
        inside->setContentsMargins(inset, inset, inset, inset);
        auto *text = new QWidget;
        auto *textLayout = new QVBoxLayout(text);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->addWidget(textBlock(*m_content.shown, fontFor(FontRole::body), Palette::textSecondary, true));
        inside->addWidget(new CappedScroll(text, 280));
        stack->addWidget(padded(box, Metrics::wideGap));
    }

    if (isPresent(m_content.plan))
        stack->addWidget(padded(new PlanText(*m_content.plan), Metrics::wideGap));

    m_answers = answers();
    stack->addWidget(m_answers);
    // Null when there is nothing to explain, so later uses of m_explanations check for it.
    m_explanations = explanations();
    if (m_explanations)
        stack->addWidget(m_explanations);
    if (m_content.hint || m_content.onOpen)
        stack->addWidget(footer());
    // Takes up spare height, so that the sections stay together at the top when the card is given
    // more room than it needs.
    stack->addStretch(1);

    // setKeyboardEnabled() uses m_tap and setAnswered() uses m_answers, so both must exist before
    // the calls below. Those calls put the content's first state onto the finished widgets.
    m_tap = new TapForKeys(this, [this] { setFocus(Qt::MouseFocusReason); });
    setKeyboardEnabled(m_content.keyboardEnabled);
    setAnswered(m_content.answered);
    refreshPills();
}

// The context is not drawn on the card; it shows up in the accessible name, which is therefore put
// together again.
void AskCard::setContext(const QString &context)
{
    if (context == m_content.context)
        return;
    m_content.context = context;
    nameItself();
}

void AskCard::nameItself()
{
    // Focused for its keys, the card reads as what it belongs to, its kind and its question
    // (the header's line after the kind, then the title), then what it reaches (a permission's
    // command, what a confirmation signs) before its answers.
    QStringList about;
    for (const QString &part : {m_content.context, m_content.kind})
        if (!part.isEmpty())
            about.append(part);
    QStringList asked;
    // A header line that only repeats what the card belongs to, or its kind, is read once.
    if (isPresent(m_content.source) && !about.contains(*m_content.source))
        asked.append(*m_content.source);
    asked.append(m_content.title);
    const QString question = spokenSentences(asked);
    // Both parts go into one arg() call, which fills the places in a single pass: a "%2" inside a
    // task's own text is left as it is. A context "Build" and a kind "Question" give "Build,
    // Question: " and then the question.
    QString name = about.isEmpty()
        ? question
        : tr("%1: %2", "what a card belongs to, then its question").arg(about.join(QStringLiteral(", ")), question);
    if (isPresent(m_content.detail))
        name = spokenSentences({name, *m_content.detail});
    setAccessibleName(name);
}

QWidget *AskCard::header()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::smallGap);
    // The kind stands at the left in either case: the source line takes the rest of the row and
    // fades when it is too long, and without one a stretch fills the room.
    if (m_content.brand)
        layout->addWidget(new BrandImage(*m_content.brand));
    layout->addWidget(
        askLabel(m_content.kind, fontFor(FontRole::label), m_content.failed ? Palette::errorText : Palette::orange));
    if (isPresent(m_content.source)) {
        auto *source = new FadeTruncated(*m_content.source);
        source->setFont(fontFor(FontRole::caption));
        source->setColor(Palette::textTertiary);
        layout->addWidget(source, 1);
    } else {
        layout->addStretch(1);
    }
    return row;
}

QWidget *AskCard::detailsSection()
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    // The disclosure's room for its focus ring counts towards the gaps around it.
    layout->setContentsMargins(0, Metrics::gap - Metrics::focusPadding.top(), 0, 0);
    layout->setSpacing(0);
    m_detailsButton = new TextButton(tr("Details"), fontFor(FontRole::label), Palette::textTertiary);
    m_detailsButton->setTrailingSymbol(QStringLiteral("chevron.right"), 9);
    m_detailsButton->setExpanded(false);
    connect(m_detailsButton, &QAbstractButton::clicked, this, &AskCard::toggleDetails);
    layout->addWidget(m_detailsButton, 0, Qt::AlignLeft);
    m_behindDetails = padded(textBlock(*m_content.behindDetails, fontFor(FontRole::body), Palette::textSecondary, true),
                             Metrics::smallGap - Metrics::focusPadding.bottom());
    // Starts closed, in keeping with the button's setExpanded(false) above.
    m_behindDetails->hide();
    layout->addWidget(m_behindDetails);
    Motion::change().applyTo(m_opening);
    connect(&m_opening, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &height) { m_behindDetails->setMaximumHeight(height.toInt()); });
    // The end of the animation lifts the height limit, so that the text can grow when the card
    // becomes narrower and its lines wrap again. Hiding waits until here because the text must
    // stay visible while it closes.
    connect(&m_opening, &QVariantAnimation::finished, this, [this] {
        m_behindDetails->setMaximumHeight(QWIDGETSIZE_MAX);
        m_behindDetails->setVisible(m_showsDetails);
    });
    return section;
}

QWidget *AskCard::answers()
{
    auto *row = new QWidget;
    auto *flow = new CenteredFlow(Metrics::gap, false);
    for (qsizetype i = 0; i < m_content.options.size(); ++i) {
        const CardOption &option = m_content.options.at(i);
        // Only the first option can be primary, and only when it is both recommended and a safe
        // default; a recommended option further down looks like the others.
        const bool primary = i == 0 && option.recommended && option.isSafeDefault();
        auto *pill = new OptionPill(option, i, primary, false);
        // The handler keeps its own copy of the option, as the loop's reference does not outlast
        // this function.
        connect(pill, &QAbstractButton::clicked, this, [this, option] { choose(option); });
        m_pills.append(pill);
        flow->addWidget(pill);
    }
    // Added after the options, so its place in m_pills is options.size(). refreshPills() tells it
    // from an option by that.
    if (m_content.onLater) {
        const CardOption later{tr("Later"), QStringLiteral("Later"), std::nullopt,
                               false,       CardOption::Role::plain, tr("Puts it off for an hour")};
        auto *pill = new OptionPill(later, std::nullopt, false, true);
        connect(pill, &QAbstractButton::clicked, this, [this] {
            // The pill can still be enabled while an answer is sent, if it has the focus, so the
            // busy state is checked here too.
            if (m_content.onLater && !m_content.busy)
                m_content.onLater();
        });
        m_pills.append(pill);
        flow->addWidget(pill);
    }
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, Metrics::groupGap, 0, 0);
    layout->setSpacing(0);
    // Setting the layout makes the row the parent of the pills added to the flow above.
    row->setLayout(flow);
    layout->addWidget(row);
    return container;
}

// Builds one line for an option that is recommended or has a detail, such as "Yes · Recommended:
// runs once", and skips the rest. Returns null when explanations are off or no option has anything
// to say, so that the card keeps no empty gap for them.
QWidget *AskCard::explanations()
{
    if (!m_content.explains)
        return nullptr;
    auto *list = new QWidget;
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, Metrics::wideGap, 0, 0);
    layout->setSpacing(Metrics::tightGap);
    bool any = false;
    for (const CardOption &option : std::as_const(m_content.options)) {
        if (!option.detail && !option.recommended)
            continue;
        StyledText line;
        appendRun(line, option.label, Palette::textSecondary);
        if (option.recommended)
            appendRun(line, QStringLiteral(" \u00b7 ") + tr("Recommended"), Palette::orange);
        if (option.detail)
            appendRun(line, QStringLiteral(": ") + *option.detail, Palette::textTertiary);
        auto *text = new TextBlock;
        text->setFont(fontFor(FontRole::caption));
        text->setColor(Palette::textTertiary);
        text->setStyledText(line);
        layout->addWidget(text);
        any = true;
    }
    if (!any) {
        // The list has no parent yet, so nothing else would delete it.
        delete list;
        return nullptr;
    }
    return list;
}

QWidget *AskCard::footer()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    // Text buttons keep room for their focus rings; the gaps give it back.
    const QMargins ring = Metrics::focusPadding;
    const bool hintButton = m_content.hint && m_content.onHint;
    layout->setContentsMargins(0, Metrics::wideGap - (hintButton || m_content.onOpen ? ring.top() : 0), 0, 0);
    // The space between hint and "Open task" should look like groupGap, rings included. If that
    // gap were 16 and the rings 4 wide, two buttons would get 16 - 4 - 4 = 8 between them, and a
    // plain hint, which has no ring, 16 - 4 = 12.
    layout->setSpacing(Metrics::groupGap - ring.left() - (hintButton ? ring.right() : 0));
    if (m_content.hint) {
        // A hint with something to do becomes a button; otherwise it is a plain label, and
        // m_hintButton stays unset.
        if (m_content.onHint) {
            m_hintButton = new TextButton(*m_content.hint, fontFor(FontRole::caption), Palette::textTertiary);
            connect(m_hintButton, &QAbstractButton::clicked, this, [this] {
                if (m_content.onHint)
                    m_content.onHint();
            });
            layout->addWidget(m_hintButton);
        } else {
            layout->addWidget(askLabel(*m_content.hint, fontFor(FontRole::caption), Palette::textTertiary));
        }
    }
    if (m_content.onOpen) {
        auto *open = new TextButton(tr("Open task"), fontFor(FontRole::caption), Palette::textTertiary);
        connect(open, &QAbstractButton::clicked, this, [this] {
            if (m_content.onOpen)
                m_content.onOpen();
        });
        layout->addWidget(open);
    }
    layout->addStretch(1);
    return row;
}

// The owner calls this when it starts and when it stops sending an answer. Choosing an option does
// not make the card busy by itself.
void AskCard::setBusy(bool busy)
{
    if (busy == m_content.busy)
        return;
    m_content.busy = busy;
    // Forgets the pick once the sending ends, so that a later busy spell doesn't show a spinner on
    // the earlier answer.
    if (!busy)
        m_picked.reset();
    refreshPills();
}

// Hides the pills and their explanations and leaves the question, details and footer in view. It
// does not return early for an unchanged value, because build() passes the content's own value to
// set the first state.
void AskCard::setAnswered(bool answered)
{
    m_content.answered = answered;
    m_answers->setVisible(!answered);
    if (m_explanations)
        m_explanations->setVisible(!answered);
}

void AskCard::setKeyboardEnabled(bool enabled)
{
    m_content.keyboardEnabled = enabled;
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    m_tap->setEnabled(enabled);
    // A card that no longer takes keys must not go on holding the focus, where key presses would
    // be ignored.
    if (!enabled && hasFocus())
        clearFocus();
}

// Does nothing while keys are off. The focus policy alone would not prevent it, since setFocus()
// from code can still focus a widget that Tab and clicks pass by.
void AskCard::requestFocus()
{
    if (m_content.keyboardEnabled)
        setFocus(Qt::OtherFocusReason);
}

void AskCard::refreshPills()
{
    for (qsizetype i = 0; i < m_pills.size(); ++i) {
        OptionPill *pill = m_pills.at(i);
        // The answer that holds the focus keeps it while it is sent (it does nothing meanwhile):
        // disabled, it would send the focus across the window and back, each move read aloud.
        pill->setEnabled(!m_content.busy || pill->hasFocus());
        // "Later" follows the options and never shows the spinner.
        const bool isOption = i < m_content.options.size();
        // The pick is matched by its answer, not by its position. A card that is busy without a
        // pick shows no spinner.
        pill->setPending(isOption && m_content.busy && m_picked == pill->option().answer);
    }
    // The hint is held back while an answer is sent; "Open task" stays usable.
    if (m_hintButton)
        m_hintButton->setEnabled(!m_content.busy);
}

void AskCard::choose(const CardOption &option)
{
    // This check is what makes the focused pill, which stays enabled while busy, do nothing when
    // pressed again.
    if (m_content.busy)
        return;
    // Noted before the callback, which may call setBusy(true) at once: refreshPills() then already
    // knows which pill is pending.
    m_picked = option.answer;
    if (m_content.onChoose)
        m_content.onChoose(option);
}

void AskCard::toggleDetails()
{
    m_showsDetails = !m_showsDetails;
    m_detailsButton->setTurn(m_showsDetails ? 90 : 0, true);
    m_detailsButton->setExpanded(m_showsDetails);
    // Stopping does not emit finished(), so a half-way height limit stays in place. Both paths
    // below set the limit anew.
    m_opening.stop();
    // Without an animation there is no finished() to wait for, so the end state is set directly.
    if (!isVisible() || ReduceMotion::shared().isOn()) {
        m_behindDetails->setMaximumHeight(QWIDGETSIZE_MAX);
        m_behindDetails->setVisible(m_showsDetails);
        return;
    }
    // The text opens downwards from nothing and closes back up.
    const int full = m_behindDetails->layout()->totalHeightForWidth(m_behindDetails->parentWidget()->width());
    // A click during the animation goes on from the height reached: closing at 60 of 200 runs from
    // 60 to 0, with no jump to the full height first.
    const int from = m_behindDetails->isVisible() ? m_behindDetails->height() : 0;
    // Limited before it is shown, so that the text doesn't appear at full height for a moment.
    m_behindDetails->setMaximumHeight(from);
    m_behindDetails->show();
    m_opening.setStartValue(from);
    m_opening.setEndValue(m_showsDetails ? full : 0);
    m_opening.start();
}

void AskCard::focusInEvent(QFocusEvent *event)
{
    // The reason is noted first, because showRing() asks m_ring whether the focus came from the
    // keyboard.
    m_ring.focusIn(event->reason());
    showRing();
    QWidget::focusInEvent(event);
}

void AskCard::focusOutEvent(QFocusEvent *event)
{
    m_ring.focusOut(event->reason());
    showRing();
    QWidget::focusOutEvent(event);
}

void AskCard::showRing()
{
    const bool on = hasFocus() && m_ring.fromKeyboard();
    // The card's words run to its edges: the ring goes around it, in the room its place keeps.
    if (on && !m_halo && parentWidget())
        m_halo = new FocusHalo(this, Metrics::focusPadding, Metrics::boxRadius);
    if (m_halo)
        m_halo->setOn(on);
}

void AskCard::keyPressEvent(QKeyEvent *event)
{
    // Any modifier means the press is not the card's; the keypad counts as one. Caps Lock is
    // no modifier in Qt, so a letter typed with it on still reaches DecisionKey (which reads
    // only digits, Return and Escape).
    if (!m_content.keyboardEnabled || !hasFocus() || event->modifiers() != Qt::NoModifier || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    QString name;
    // For these two keys text() holds a control character, so they are given names that
    // DecisionKey can match.
    if (event->key() == Qt::Key_Return)
        name = QStringLiteral("return");
    else if (event->key() == Qt::Key_Escape)
        name = QStringLiteral("escape");
    else
        name = event->text();

    const DecisionKey::Action action = DecisionKey::action(name, m_content.options, QString(), m_content.busy);
    switch (action.kind) {
    case DecisionKey::Action::Kind::option:
        // The option is set for this kind of action, so it is read here and not in the other
        // cases.
        choose(*action.option);
        event->accept();
        return;
    case DecisionKey::Action::Kind::later:
        // The press counts as used even when the owner gave no callback, and doesn't go on to the
        // parent.
        if (m_content.onLater)
            m_content.onLater();
        event->accept();
        return;
    case DecisionKey::Action::Kind::words:
    case DecisionKey::Action::Kind::none:
        break;
    }
    // What is not an answer goes on to the parent, which may have its own use for the key.
    event->ignore();
}

} // namespace talvo
