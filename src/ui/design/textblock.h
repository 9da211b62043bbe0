#pragma once

// Wrapped text of any length, plain or styled, with extra space between its lines. It is as
// tall as its text at the width it gets (height for width) and never scrolls or elides;
// wheel events pass to the page around it. Its colour is the palette's Text role. A click on
// a link is told, never followed: the host decides.

#include "ui/design/styledmarkdown.h"

#include <QHash>
#include <QTextEdit>
#include <QUrl>

#include <optional>

namespace talvo {

class TextBlock : public QTextEdit
{
    Q_OBJECT
public:
    explicit TextBlock(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setStyledText(const StyledText &text);
    void setLineSpacing(qreal spacing);
    void setColor(const QColor &color);
    void setSelectable(bool selectable);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A link was clicked: pressed and released on it without selecting.
    void linkActivated(const QUrl &url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyLineSpacing();
    void forgetMeasures();

    qreal m_lineSpacing = 0;
    QString m_pressedLink;
    // Layouts ask the same questions many times per pass; the answers hold until the text,
    // the font or the spacing changes.
    mutable QHash<int, int> m_heights;
    // What setStyledText last showed: streamed text sets every piece again on each word, and an
    // unchanged piece keeps its layout.
    std::optional<StyledText> m_styled;
    mutable int m_idealWidth = -1;
};

} // namespace talvo
