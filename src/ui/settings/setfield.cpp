/*
 * Puts a frameless line edit inside a field box and reports typing in two steps: edited() at each
 * change by the user, committed() when changed text is finished. The edit is the focus proxy. One
 * event filter watches both widgets and calls follow(), which works out the hot state afresh each
 * time.
 */
#include "ui/settings/setfield.h"

#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/wholepaste.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

namespace talvo {

SetField::SetField(const QString &title, const QString &prompt, bool secret, int width, QWidget *parent)
    : FieldFrame(parent)
{
    setFixedWidth(width);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Metrics::setControlPadding, 0, Metrics::setControlPadding, 0);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(title);
    m_edit->setPlaceholderText(prompt);
    m_edit->setFont(fontFor(FontRole::reading));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = m_edit->palette();
    // A transparent base lets the box behind the edit show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::PlaceholderText, Palette::textTertiary);
    m_edit->setPalette(colours);
    if (secret) {
        m_edit->setEchoMode(QLineEdit::Password);
        m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    } else {
        m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
    keepWholePastes(m_edit);
    m_edit->installEventFilter(this);
    installEventFilter(this); // the pointer over the box's padding
    connect(m_edit, &QLineEdit::textEdited, this, &SetField::edited);
    // Finishing alone is not a commit: the modified flag must be set, which typing does and
    // QLineEdit::setText undoes. Clearing it before the signal keeps a slot that moves the focus
    // from committing the same text twice.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (m_edit->isModified()) {
            m_edit->setModified(false);
            Q_EMIT committed(m_edit->text());
        }
    });
}

QString SetField::text() const { return m_edit->text(); }

void SetField::setText(const QString &text)
{
    // Even equal text would move the cursor to the end and clear the modified flag, losing a
    // pending commit, so it is skipped.
    if (text != m_edit->text())
        m_edit->setText(text);
}

bool SetField::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Enter:
    case QEvent::Leave:
        follow();
        break;
    default:
        break;
    }
    return FieldFrame::eventFilter(watched, event);
}

void SetField::follow() { setHot(underMouse() || m_edit->underMouse() || m_edit->hasFocus()); }

} // namespace talvo
