#pragma once

// The message box's plain-text editor: 15 px text on fixed 22 px lines, Return to send,
// Shift+Return for a new line, and Escape offered to the page to stop something, then to
// leave. The box gives it its frame; taller text scrolls inside.

#include <QFont>
#include <QString>
#include <QTextEdit>

#include <functional>
#include <limits>

namespace talvo {

class ComposerEditor : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int fontSize = 15;
    static constexpr int lineHeight = 22;

    explicit ComposerEditor(QWidget *parent = nullptr);

    static QFont editorFont();

    QString text() const { return toPlainText(); }
    // Replaces the text when it differs, the cursor at its end; equal text keeps the cursor.
    void setText(const QString &text);

    // First asked on Escape; true when it stopped something.
    void setOnStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    // Asked on Escape when nothing stopped; none lets the editor handle Escape itself.
    void setOnEscape(std::function<void()> escape) { m_escape = std::move(escape); }
    // Whether focus is still wanted when a deferred focus request runs.
    void setWantsFocus(std::function<bool()> wants) { m_wantsFocus = std::move(wants); }

    // Takes focus on the next turn of the event loop if it is still wanted then, or once the
    // editor is shown.
    void requestFocus();
    bool composing() const { return !m_preedit.isEmpty(); }

Q_SIGNALS:
    void sendRequested();
    void focusedChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Pastes and drops bring plain text only, read once from the source. Qt 6.4's own insert
    // fails on a source without formats: the clipboard of a program that has quit.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void focusNow();
    void fixLineHeights();

    std::function<bool()> m_stop;
    std::function<void()> m_escape;
    std::function<bool()> m_wantsFocus;
    QString m_preedit;
    bool m_focusWhenShown = false;
};

// The lines `text` takes in the editor's font at `width` (at least 1 px), counting no
// further than `limit`. An empty last line after a line break is a line of its own.
int composerLineCount(const QString &text, qreal width, int limit = std::numeric_limits<int>::max());

} // namespace talvo
