/*
 * Builds the waiting part of a sign-in sheet below the rows a subclass has added, and later ends
 * the wait with a sentence.
 */
#include "ui/settings/waitingsigninsheet.h"

#include "ui/design/palette.h"
#include "ui/settings/signinwaiting.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

WaitingSignInSheet::WaitingSignInSheet(QWidget *parent)
    : SignInSheetFrame(sheetWidth, parent)
{
}

void WaitingSignInSheet::addWaiting(const QString &waiting, const QString &footnote)
{
    m_waiting = new SignInWaiting(waiting, this);
    column()->addWidget(m_waiting);

    QHBoxLayout *buttons = addButtonRow();
    m_cancel = makeButton(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &WaitingSignInSheet::reject);
    buttons->addWidget(m_cancel);
    m_againButton = makeButton(tr("Open the Page Again"));
    // The callback is looked up at the click, so setAgain() may come after this; with none set the
    // button does nothing.
    connect(m_againButton, &QPushButton::clicked, this, [this] {
        if (m_again)
            m_again();
    });
    buttons->addWidget(m_againButton);
    m_cancel->setFocus();

    addText(footnote, 12, Palette::textTertiary);
}

// Needs addWaiting() first, since the waiting row is null until then. The sheet is fitted again
// because the sentence may need a different height.
void WaitingSignInSheet::stopWaiting(const QString &sentence)
{
    m_waiting->stop(sentence);
    fitToContent();
}

} // namespace talvo
