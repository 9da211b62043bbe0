/*
 * Lays out a caption, a title, a spinner and a cancel button in one row. It keeps no state besides
 * its child widgets, which setTitle and setSending change directly. A click on the button only
 * emits cancelRequested, leaving the reaction to the listener.
 */
#include "ui/composer/replyline.h"

#include "ui/design/chipbutton.h"
#include "ui/design/metrics.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/design/spinner.h"

#include <QHBoxLayout>
#include <QLabel>

namespace talvo {

ReplyLine::ReplyLine(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Metrics::rowGap, 0, 0, 0);
    row->setSpacing(Metrics::smallGap);
    m_lead = makePlainLabel(tr("Replying to"), fontFor(FontRole::caption), Palette::textTertiary, this);
    m_title = makePlainLabel(QString(), fontFor(FontRole::label), Palette::textSecondary, this);
    // Ignoring the title's own width keeps a long one from widening the row; its stretch of 1
    // gives it the room left over.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_spinner = new SpinnerView(14, tr("Sending answer"), this);
    m_spinner->hide();
    m_cancel = new ChipButton(tr("Cancel reply"), this);
    m_cancel->setAccessibleName(tr("Cancel reply"));
    connect(m_cancel, &ChipButton::clicked, this, &ReplyLine::cancelRequested);
    row->addWidget(m_lead);
    row->addWidget(m_title, 1);
    row->addWidget(m_spinner);
    row->addWidget(m_cancel);
}

void ReplyLine::setTitle(const QString &title)
{
    m_title->setText(title);
    // Tooltips render text that looks like HTML, so escaping keeps tags in a title from being
    // interpreted.
    m_title->setToolTip(title.toHtmlEscaped());
}

void ReplyLine::setSending(bool sending)
{
    m_spinner->setVisible(sending);
    m_cancel->setEnabled(!sending); // the answer on its way is sent all the same
}

} // namespace talvo
