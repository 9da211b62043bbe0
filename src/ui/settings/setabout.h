#pragma once

// The kit's words: every label of a settings surface is plain text (a routine named "<b>x</b>"
// reads exactly so), selectable by mouse and, once clicked, by keyboard, and stays out of the
// Tab chain, which belongs to the controls.

#include <QColor>
#include <QLabel>

namespace talvo {

void makeSetText(QLabel *label, const QFont &font, const QColor &color);

// An explanation: 12 px, wrapping onto as many lines as it needs, never cut off.
class SetAbout : public QLabel
{
    Q_OBJECT
public:
    SetAbout(const QString &text, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
};

} // namespace talvo
