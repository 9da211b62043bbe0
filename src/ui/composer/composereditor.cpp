/*
 * Turns QTextEdit into a plain-text field with one fixed line height, its own key routing and a
 * deferred focus request, and counts wrapped lines for sizing. Key presses go through
 * routeEditorKey before QTextEdit sees them; the preedit text kept from input method events tells
 * it whether a composition is under way. Text set anew and changes in the block count lead back to
 * fixLineHeights, so the blocks share one height. composerLineCount needs no editor: it lays the
 * text out in a document of its own with the same font and no margin.
 */
#include "ui/composer/composereditor.h"

#include "core/composer/boxrules.h"
#include "ui/design/fonts.h"
#include "ui/design/palette.h"
#include "ui/design/wholepaste.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace talvo {

ComposerEditor::ComposerEditor(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setFont(editorFont());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::white90);
    colours.setColor(QPalette::Highlight, Palette::blue);
    setPalette(colours);
    setCursorWidth(2);
    fixLineHeights();
    // The margins and line heights set here are no edit of the user's: nothing to undo yet.
    document()->clearUndoRedoStacks();
    // A new block takes its neighbour's format, but pasted or replaced text may not.
    connect(document(), &QTextDocument::blockCountChanged, this, &ComposerEditor::fixLineHeights);
}

QFont ComposerEditor::editorFont() { return systemFont(fontSize); }

void ComposerEditor::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    // One line replaced by another need not change the block count, so the connected signal alone
    // can't be relied on here.
    fixLineHeights();
    // As setPlainText leaves it: the text set is no edit to undo, nor are its line heights.
    document()->clearUndoRedoStacks();
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
}

void ComposerEditor::requestFocus()
{
    // The flag outlives the timer: if the editor is still hidden when focusNow runs, showEvent
    // finds it set and queues another try.
    m_focusWhenShown = true;
    QTimer::singleShot(0, this, &ComposerEditor::focusNow);
}

void ComposerEditor::focusNow()
{
    // Asked when the request runs, not when it was made; with no callback the focus counts as
    // wanted. A refusal also clears the flag, so a later show takes no focus.
    if (m_wantsFocus && !m_wantsFocus()) {
        m_focusWhenShown = false;
        return;
    }
    if (!isVisible())
        return; // showEvent tries again
    m_focusWhenShown = false;
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void ComposerEditor::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    if (m_focusWhenShown)
        QTimer::singleShot(0, this, &ComposerEditor::focusNow);
}

void ComposerEditor::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    Q_EMIT focusedChanged(true);
}

void ComposerEditor::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusedChanged(false);
}

void ComposerEditor::keyPressEvent(QKeyEvent *event)
{
    // m_stop is handed to the routing and not called in this class, so the stopped case has only
    // the key left to consume.
    switch (routeEditorKey(event->key(), event->modifiers(), composing(), m_stop, bool(m_escape))) {
    case EditorKey::send:
        event->accept();
        Q_EMIT sendRequested();
        return;
    case EditorKey::stopped:
        event->accept();
        return;
    case EditorKey::escape:
        event->accept();
        m_escape();
        return;
    case EditorKey::pass:
        break;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !composing()) {
        // Shift+Return: a plain line break, never the line separator QTextEdit inserts for it.
        textCursor().insertText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool ComposerEditor::canInsertFromMimeData(const QMimeData *source) const { return source && source->hasText(); }

void ComposerEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    const QString text = pastedText(source);
    // insertText removes the selection first, so an empty paste must return here or it would
    // delete the selected text.
    if (text.isEmpty())
        return;
    textCursor().insertText(text);
    ensureCursorVisible();
}

void ComposerEditor::inputMethodEvent(QInputMethodEvent *event)
{
    // Stored before the base call, so that handlers of the signals it emits already get the new
    // answer from composing().
    m_preedit = event->preeditString();
    QTextEdit::inputMethodEvent(event);
}

void ComposerEditor::fixLineHeights()
{
    QTextBlockFormat fixed;
    fixed.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    const QTextDocument *doc = document();
    // Looks before it writes: when the heights already fit, no format change lands on the undo
    // stack.
    bool needed = false;
    for (QTextBlock block = doc->begin(); block.isValid() && !needed; block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        needed = format.lineHeightType() != QTextBlockFormat::FixedHeight || format.lineHeight() != lineHeight;
    }
    if (!needed)
        return;
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(fixed);
    // Text typed at the end takes the format of the cursor's block.
    QTextCursor cursor = textCursor();
    cursor.mergeBlockFormat(fixed);
}

int composerLineCount(const QString &text, qreal width, int limit)
{
    if (text.isEmpty() || limit <= 1)
        return 1;
    // Every line break starts a line: past `limit` of them the answer is known unread.
    qsizetype breaks = 0;
    // With a limit of 3, "a\nb\nc\nd" returns 3 at its third break without a layout, while
    // "a\nb\nc" has two breaks and goes on to be laid out.
    for (const QChar c : text) {
        if (c == u'\n' && ++breaks >= limit)
            return limit;
    }
    QTextDocument document;
    document.setDefaultFont(ComposerEditor::editorFont());
    document.setDocumentMargin(0);
    document.setTextWidth(std::max<qreal>(width, 1));
    document.setPlainText(text);
    document.documentLayout()->documentSize(); // lays out every block
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid() && lines < limit; block = block.next())
        lines += std::max(block.layout()->lineCount(), 1);
    // The last block counted may overshoot: 5 lines plus a block of 4 gives 9, cut to a limit of
    // 6.
    return std::clamp(lines, 1, limit);
}

} // namespace talvo
