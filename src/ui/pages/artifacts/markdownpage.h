#pragma once

// A markdown artifact drawn natively: its headings, boxed code and paragraphs in a column at
// most 540 px wide, centred. A very long document ends in one plain block, with a line saying
// so.

#include <QWidget>

namespace talvo {

class MarkdownPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 540;

    explicit MarkdownPage(const QString &markdown, QWidget *parent = nullptr);

    int blockCount() const { return m_blocks; }

private:
    int m_blocks = 0;
};

} // namespace talvo
