#pragma once

#include <QProxyStyle>

class QAbstractButton;

namespace talvo {

// The look of a settings page's buttons: a quiet rounded button on the raised surface,
// dimmed while disabled. Applied with button->setStyle(&SetButtonStyle::shared()).
class SetButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static SetButtonStyle &shared();
    static void apply(QAbstractButton *button);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};

} // namespace talvo
