/*
 * Holds two rows of which one shows at a time: the spinner with its line, and a sentence that
 * replaces them. stop() makes the switch, and nothing here switches back; a further stop() only
 * changes the sentence.
 */
#include "ui/settings/signinwaiting.h"

#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvo {

SignInWaiting::SignInWaiting(const QString &waiting, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_waiting = new QWidget(this);
    auto *row = new QHBoxLayout(m_waiting);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Equal stretches on both sides keep the spinner and its line centred together.
    row->addStretch(1);
    row->addWidget(new SpinnerView(13, waiting, m_waiting), 0, Qt::AlignVCenter);
    row->addWidget(makePlainLabel(waiting, systemFont(13), Palette::textTertiary, m_waiting), 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(m_waiting);

    // Its own row, so that a long sentence wraps at the sheet's width.
    m_stopped = makePlainLabel(QString(), systemFont(13), Palette::orange, this);
    m_stopped->setWordWrap(true);
    m_stopped->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_stopped->hide();
    column->addWidget(m_stopped);
}

void SignInWaiting::stop(const QString &sentence)
{
    m_waiting->hide();
    m_stopped->setText(sentence);
    m_stopped->show();
}

// Asks for the row's own hidden flag, because isVisible() would also be false while the sheet
// around it is not shown yet.
bool SignInWaiting::isSpinning() const { return !m_waiting->isHidden(); }

QString SignInWaiting::text() const { return isSpinning() ? QString() : m_stopped->text(); }

} // namespace talvo
