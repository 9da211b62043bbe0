#pragma once

// What one tool step did, once its detail is loaded: the command, its other inputs and its
// output, or the files it changed as coloured diffs, with a result line. Every text passes
// the vault's leak finder first, inputs whose key names a secret are masked, and a block
// keeps at most 5,000 lines or 200,000 characters (the output its tail, a command or patch
// its head), whole lines where a line feed falls within them, and says what it left out: in
// lines, or in characters where one line alone is too long.

#include "core/platform/leaks.h"
#include "core/records/transcript/transcript.h"
#include "ui/design/styledmarkdown.h"

#include <QTextEdit>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace talvo {

// Vault and redaction marks ("[vault: name]") as small blue tags.
StyledText tagRedactions(const QString &text);
// A unified diff's lines coloured: hunk heads muted, added lines green, removed lines red.
StyledText diffText(const QString &patch);

// What a block keeps of a long text, and the sentence that says so (empty when whole).
struct KeptText
{
    QString text;
    QString cut;
};
enum class KeepEnd { head, tail };
KeptText keptForBlock(const QString &text, KeepEnd end);

// An input value whose key names a token, secret, password or authorization is masked.
bool isSecretKey(const QString &key);

// A dark monospaced block that never wraps: as tall as its text up to 16 lines, 320 px from
// 17, scrolling inside; at its scroll limit the wheel goes on to the page.
class CodeBlock : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int maxLines = 16;
    static constexpr int tallHeight = 320;

    explicit CodeBlock(const StyledText &text, QWidget *parent = nullptr);

    int lineCount() const { return m_lines; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // A sideways scroll bar is counted only when the text is wider than the block.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    int m_lines = 1;
};

class ToolDetail : public QWidget
{
    Q_OBJECT
public:
    ToolDetail(const TranscriptEntry &entry, const TranscriptDetail &detail, const Leaks &leaks,
               QWidget *parent = nullptr);

    // "exit 2   1.5s   the last 3 of 10 lines"; none without a part.
    static std::optional<QString> resultLine(const TranscriptEntry &entry, const TranscriptDetail &detail);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QLabel *addLabel(const QString &text, const QFont &font, const QColor &color, bool wrap);
    void addBlock(const StyledText &text, const QString &cut);

    QVBoxLayout *m_column;
};

// The caret at the end of text being written: lit half a second, dark half a second;
// steady with reduce motion.
void paintCaret(QPainter &painter, const QPointF &bottomLeft, qint64 clockMs, bool reduceMotion);

} // namespace talvo
