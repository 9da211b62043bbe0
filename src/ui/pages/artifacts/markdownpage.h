#pragma once

// A markdown artifact drawn natively: its headings, boxed code and paragraphs in a column at
// most 540 px wide, centred. A very long document ends in one plain block, with a line saying
// so. A clicked link goes to the page's host, which decides whether it opens.

#include <QUrl>
#include <QWidget>

#include <functional>

namespace talvo {

class MarkdownPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 540;

    using OpenLink = std::function<void(const QUrl &url)>;

    explicit MarkdownPage(const QString &markdown, OpenLink openLink = {}, QWidget *parent = nullptr);

    int blockCount() const { return m_blocks; }

private:
    int m_blocks = 0;
};

} // namespace talvo
