#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QPainter;

namespace talvo {

// The look of a settings page's buttons: 32 px high, the title 14 px between 14 px of room, on
// the raised fill with a faint edge. It is hot (a brighter fill and edge, eased) while the
// pointer is over it, while it is pressed and while it holds the focus; a disabled button is
// drawn at 0.3 opacity and is never hot. A button with the "destructive" property says so in
// red. A button's title is read for mnemonics, as Qt's own buttons read it ("&&" draws one
// "&"); paint() and sizeFor() take the words as drawn. Applied with
// SetButtonStyle::apply(button).
class SetButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static SetButtonStyle &shared();
    static void apply(QAbstractButton *button);
    // Marks a button as one that destroys something.
    static void setDestructive(QAbstractButton *button, bool destructive = true);
    static QFont font();
    // How far an applied button has eased towards hot, 0 … 1.
    static qreal hotness(const QWidget *button);

    // How a button looks, for a delegate that paints one into a list row.
    struct Look
    {
        bool enabled = true;
        qreal hot = 0; // 0 … 1
        bool destructive = false;
        bool focused = false; // the keyboard's ring
    };
    static void paint(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, Look look);
    static QSize sizeFor(const QString &text, const QFont &font);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};

} // namespace talvo
