/*
 * Keeps a tick label and a button in one place and shows one of the two. The setters and the timer
 * only change state; follow() turns the control, the busy flag and the running timer into what is
 * seen, so it has to run after each change of these.
 */
#include "ui/onboarding/rowcontrol.h"
#include "ui/design/focusinview.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/onboarding/setupcard.h"
#include "ui/settings/setbuttonstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace talvo {

RowControl::RowControl(const SetupControl &control, QWidget *parent)
    : QWidget(parent)
    , m_tick(new QWidget(this))
    , m_symbol(new SetupSymbol(QStringLiteral("checkmark.circle.fill"), 13, 13, m_tick))
    , m_label(makePlainLabel(QString(), systemFont(13), Palette::green, m_tick))
    , m_button(new QPushButton(this))
{
    m_symbol->setColour(Palette::green);
    auto *tick = new QHBoxLayout(m_tick);
    tick->setContentsMargins(0, 0, 0, 0);
    tick->setSpacing(5);
    tick->addWidget(m_symbol, 0, Qt::AlignVCenter);
    tick->addWidget(m_label, 0, Qt::AlignVCenter);

    SetButtonStyle::apply(m_button);
    m_button->setAutoDefault(false);
    m_button->setFocusPolicy(Qt::StrongFocus);
    connect(m_button, &QPushButton::clicked, this, &RowControl::triggered);
    // A single-shot timer is already inactive when its timeout arrives, so follow() then puts the
    // control's own text back.
    m_copied.setSingleShot(true);
    m_copied.setInterval(copiedMs);
    connect(&m_copied, &QTimer::timeout, this, &RowControl::follow);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_tick);
    row->addWidget(m_button);
    // Stored directly: setControl() would return early for a control equal to the default one and
    // leave the parts unset.
    m_control = control;
    follow();
}

void RowControl::setControl(const SetupControl &control)
{
    if (control == m_control)
        return;
    m_control = control;
    m_copied.stop(); // "Copied" was for the command before
    follow();
}

void RowControl::showCopied()
{
    // Starting a running timer begins it anew, so a second press gets its full 2000 ms.
    m_copied.start();
    follow();
}

void RowControl::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    follow();
}

void RowControl::follow()
{
    const bool isButton = m_control.kind == SetupControl::Kind::button;
    m_tick->setVisible(!isButton);
    m_button->setVisible(isButton);
    if (isButton) {
        const bool copied = m_copied.isActive() && m_control.action == SetupControl::Action::copy;
        m_button->setText(copied ? tr("Copied") : m_control.text);
        m_button->setAccessibleName(m_control.accessibleName);
        const bool enabled = m_control.enabled && !m_busy;
        // Disabling the focused button would hand the focus on; it comes back when done.
        if (!enabled && m_button->hasFocus())
            m_focusBack = true;
        // Has to come after the focus check above, because a disabled button loses the focus.
        m_button->setEnabled(enabled);
        // The flag is cleared even when the button can't be seen, so a later follow() doesn't pull
        // the focus over unasked.
        if (enabled && m_focusBack) {
            m_focusBack = false;
            if (m_button->isVisible())
                handFocusQuietly(*m_button);
        }
    } else {
        m_label->setText(m_control.text);
        m_tick->setAccessibleName(m_control.accessibleName);
    }
}

} // namespace talvo
