#pragma once

// A plan an agent proposes: headings, numbered steps, bullets, code and paragraphs in a
// dark inset box that grows with the plan up to 220 px and scrolls beyond.

#include <QWidget>

namespace talvo {

class PlanText : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumHeight = 220;

    explicit PlanText(const QString &plan, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class CappedScroll *m_scroll;
};

} // namespace talvo
