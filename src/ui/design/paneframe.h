#pragma once

// The frame of a page that reads like a document (a settings page, a workspace pane): a heading
// over a column of at most 540 px, centred, that scrolls.

#include <QMargins>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace talvo {

class PaneFrame : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 540;
    static constexpr QMargins insets{20, 16, 20, 32};
    static constexpr int headingSize = 28;

    // `gap` is the space under the heading.
    PaneFrame(const QString &heading, int gap, QWidget *parent = nullptr);

    QLabel &heading() const { return *m_heading; }

protected:
    // Where the page puts its parts, under the heading.
    QVBoxLayout *column() const { return m_column; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_outer;
    QVBoxLayout *m_column;
    QLabel *m_heading;
};

} // namespace talvo
