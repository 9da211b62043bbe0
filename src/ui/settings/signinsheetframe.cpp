/*
 * Builds a sign-in sheet as one vertical column, to which each add function appends a row in the
 * order of the calls. Labels for a code or an address start empty and are filled later through
 * showCode() and showAddress(). finish() and reject() share m_ended, so whichever comes first
 * decides whether the cancel callback runs. The width stays fixed, while the height is worked out
 * from the rows each time the sheet is shown or fitToContent() is called.
 */
#include "ui/settings/signinsheetframe.h"

#include "core/app/firstlaunchrows.h"
#include "ui/design/activateonclick.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/plainlabel.h"
#include "ui/settings/setbuttonstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvo {

SignInSheetFrame::SignInSheetFrame(int width, QWidget *parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    new ActivateOnClick(this);
    // Closing the sheet also deletes it, so a caller's plain pointer must not be used after
    // finish() or reject() has closed it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Palette::sheet);
    setPalette(colours);
    setAutoFillBackground(true);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(spacing);
}

QLabel *SignInSheetFrame::addTitle(const QString &text) { return addLabel(text, 17, Palette::text, QFont::DemiBold); }

QLabel *SignInSheetFrame::addText(const QString &text, int pixelSize, const QColor &colour)
{
    return addLabel(text, pixelSize, colour, QFont::Normal);
}

QLabel *SignInSheetFrame::addLabel(const QString &text, int pixelSize, const QColor &colour, int weight)
{
    QLabel *label = makePlainLabel(text, systemFont(pixelSize, QFont::Weight(weight)), colour, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_column->addWidget(label);
    return label;
}

QLabel *SignInSheetFrame::addCode()
{
    QLabel *label = makePlainLabel(QString(), monospacedFont(30), Palette::text, this);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(label);
    return label;
}

QLabel *SignInSheetFrame::addAddress()
{
    QLabel *label = makePlainLabel(QString(), monospacedFont(12), Palette::text, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A hidden label takes no room in the column, so the sheet is no higher for it until an
    // address is shown.
    label->hide();
    m_column->addWidget(label);
    return label;
}

void SignInSheetFrame::showAddress(QLabel *label, const std::optional<QUrl> &address)
{
    label->setText(address ? address->toString(QUrl::FullyEncoded) : QString());
    label->setVisible(address.has_value());
}

void SignInSheetFrame::showCode(QLabel *label, const QString &code)
{
    label->setText(code);
    label->setAccessibleName(spelledCode(code));
}

QHBoxLayout *SignInSheetFrame::addButtonRow()
{
    m_column->addSpacing(buttonsAbove);
    auto *row = new QHBoxLayout;
    row->setSpacing(buttonGap);
    row->setAlignment(Qt::AlignHCenter);
    m_column->addLayout(row);
    return row;
}

QPushButton *SignInSheetFrame::makeButton(const QString &title)
{
    auto *button = new QPushButton(title, this);
    button->setAutoDefault(false);
    SetButtonStyle::apply(button);
    return button;
}

void SignInSheetFrame::fitToContent()
{
    // Rows that were just added, hidden or refilled leave the layout out of date, so it is brought
    // up to date before it is measured. Wrapped labels make the height depend on the width, hence
    // the question at the sheet's own width.
    m_column->activate();
    const int height = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(width())
                                                     : m_column->totalSizeHint().height();
    resize(width(), height);
}

void SignInSheetFrame::showEvent(QShowEvent *event)
{
    // Sized before the base class runs, because QDialog places a sheet that has not been moved by
    // the size it has then.
    fitToContent();
    QDialog::showEvent(event);
}

void SignInSheetFrame::finish()
{
    m_ended = true;
    done(Accepted);
}

void SignInSheetFrame::reject()
{
    if (!m_ended) {
        // Set before the callback, so that a cancel which itself leads back to reject() does not
        // run twice.
        m_ended = true;
        if (m_cancel)
            m_cancel();
    }
    QDialog::reject();
}

} // namespace talvo
