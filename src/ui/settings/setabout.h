#pragma once

// The kit's words: every label of a settings surface is plain text (a routine named "<b>x</b>"
// reads exactly so), selectable by mouse and copied once clicked, with no caret, and stays out
// of the Tab chain, which belongs to the controls.

#include <QColor>
#include <QLabel>

#include <memory>

class QTextDocument;

namespace talvo {

void makeSetText(QLabel *label, const QFont &font, const QColor &color);

// A kit label that measures its wrapped height with a document of its own and remembers it at
// the last widths it was asked about. A page of rows asks each wrapping label several times per
// layout, and a selectable label asked through QLabel lays its text out three times per width.
class SetText : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    ~SetText() override;

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Known
    {
        int width = -1;
        int height = 0;
    };
    int measure(int width) const;

    mutable QString m_text;
    mutable QMargins m_margins;
    mutable Known m_known[2];
    mutable int m_next = 0;
    mutable std::unique_ptr<QTextDocument> m_measure;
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
