#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QPainter;

namespace talvo {

// The look of a settings page's buttons: a quiet rounded button on the raised surface,
// dimmed while disabled. Applied with button->setStyle(&SetButtonStyle::shared()).
class SetButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static SetButtonStyle &shared();
    static void apply(QAbstractButton *button);

    // How a button looks, for a delegate that paints one into a list row. A destructive
    // button says so in red.
    struct Look
    {
        bool enabled = true;
        bool hovered = false;
        bool down = false;
        bool destructive = false;
        bool focused = false;
    };
    static void paint(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, Look look);
    static QSize sizeFor(const QString &text, const QFont &font);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};

} // namespace talvo
