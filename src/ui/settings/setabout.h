#pragma once

// The kit's words: every label of a settings surface is plain text (a routine named "<b>x</b>"
// reads exactly so), selectable by mouse and, once clicked, by keyboard, and stays out of the
// Tab chain, which belongs to the controls.

#include <QColor>
#include <QLabel>

namespace talvo {

void makeSetText(QLabel *label, const QFont &font, const QColor &color);

// A kit label that remembers its height at the last widths it was asked about: a page of rows
// asks each wrapping label several times per layout, and a selectable label lays its text out
// anew each time.
class SetText : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Known
    {
        int width = -1;
        int height = 0;
    };
    mutable QString m_text;
    mutable QMargins m_margins;
    mutable Known m_known[2];
    mutable int m_next = 0;
};

// An explanation: 12 px, wrapping onto as many lines as it needs, never cut off.
class SetAbout : public SetText
{
    Q_OBJECT
public:
    SetAbout(const QString &text, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
};

} // namespace talvo
