#pragma once

// A frameless, see-through vertical scroll area that is exactly as tall as its content up
// to a cap, and scrolls beyond it; it follows its content's height as the content changes. While it scrolls it is a Tab stop of its own, for the
// arrow keys, and wears the focus ring just inside its edges.

#include "ui/design/focusring.h"

#include <QPointer>
#include <QScrollArea>

namespace talvo {

class FocusHalo;

class CappedScroll : public QScrollArea
{
    Q_OBJECT
public:
    CappedScroll(QWidget *content, int cap, QWidget *parent = nullptr);

    int cap() const { return m_cap; }
    void setCap(int cap);
    // The content's whole height at `width`, uncapped; 0 while it holds none.
    int contentHeight(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether the ring shows now: while the area holds the focus the keyboard moved to it.
    bool showsFocusRing() const { return hasFocus() && m_ring.fromKeyboard(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showRing();

    int m_cap;
    FocusRing m_ring;
    QPointer<FocusHalo> m_halo;
};

} // namespace talvo
