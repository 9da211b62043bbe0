/*
 * Makes two ready-styled widgets for settings sections: a row that holds only a message, and a
 * push button.
 */
#include "ui/settings/setsectionparts.h"

#include "ui/design/palette.h"
#include "ui/settings/setbuttonstyle.h"
#include "ui/settings/setrow.h"

#include <QPushButton>

namespace talvo {

SetRow *makeMessageRow(const QString &message, QWidget *parent)
{
    auto *row = new SetRow(message, nullptr, std::nullopt, false, parent);
    row->setLabelColor(Palette::textTertiary);
    return row;
}

QPushButton *makeSetButton(const QString &text, const QString &accessibleName, bool destructive, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    SetButtonStyle::apply(button);
    if (destructive)
        SetButtonStyle::setDestructive(button);
    button->setAccessibleName(accessibleName);
    // Takes the focus by Tab and by click, whatever policy the platform's style gives to buttons.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace talvo
