#pragma once

// A frameless, see-through vertical scroll area that is exactly as tall as its content up
// to a cap, and scrolls beyond it.

#include <QScrollArea>

namespace talvo {

class CappedScroll : public QScrollArea
{
    Q_OBJECT
public:
    CappedScroll(QWidget *content, int cap, QWidget *parent = nullptr);

    int cap() const { return m_cap; }
    void setCap(int cap);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int contentHeight(int width) const;

    int m_cap;
};

} // namespace talvo
