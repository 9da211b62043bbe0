/*
 * Edits one name in a line field and hands the outcome to a callback once. Changed text passes
 * through cut(), which counts characters as a reader sees them, and the field shortens itself when
 * the limit is passed. Return, Escape and a lost focus all end in report(), where m_done lets only
 * the first through, so the focus lost while the editor closes after Return reports nothing more.
 */
#include "ui/window/sidebar/renamefield.h"

#include "ui/design/palette.h"
#include "ui/design/wholepaste.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace talvo {

namespace {

bool isRegionalIndicator(char32_t point) { return point >= 0x1F1E6 && point <= 0x1F1FF; }

} // namespace

QString RenameField::cut(const QString &text, int limit)
{
    if (limit <= 0)
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype start = 0;
    bool halfFlag = false; // the last character was a lone regional indicator
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const QString piece = text.mid(start, end - start);
        const QList<uint> points = piece.toUcs4();
        const bool regional = points.size() == 1 && isRegionalIndicator(points.first());
        // Two regional indicators make one flag, whatever the boundaries say.
        if (regional && halfFlag) {
            halfFlag = false;
        } else {
            // Tested before counting, so a text of exactly `limit` characters comes back whole.
            if (count == limit)
                return text.left(start);
            ++count;
            halfFlag = regional;
        }
        start = end;
    }
    return text;
}

RenameField::RenameField(const QString &label, const QString &title, const QFont &font, int limit, Done onDone,
                         QWidget *parent)
    : QLineEdit(parent)
    , m_limit(limit)
    , m_onDone(std::move(onDone))
{
    setFrame(false);
    setFont(font);
    setPlaceholderText(label);
    setAccessibleName(label);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Palette::text);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setText(cut(title, limit));
    keepWholePastes(this);
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString kept = cut(text, m_limit);
        // cut() returns the text or a shorter beginning of it, so comparing sizes is enough.
        // setText() signals again, but that pass finds nothing to cut. It also moves the cursor to
        // the end, hence the cursor is put back.
        if (kept.size() != text.size()) {
            const int cursor = std::min<int>(cursorPosition(), int(kept.size()));
            setText(kept);
            setCursorPosition(cursor);
        }
    });
}

void RenameField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // On the next turn, once the view has placed it.
    QTimer::singleShot(0, this, [field = QPointer<RenameField>(this)] {
        // By then the field may have been deleted, or may have reported already.
        if (field && !field->m_done) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

void RenameField::report(const std::optional<QString> &text)
{
    if (std::exchange(m_done, true))
        return;
    if (m_onDone)
        m_onDone(text);
}

void RenameField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        report(text());
        event->accept();
        return;
    case Qt::Key_Escape:
        report(std::nullopt);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void RenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Its own context menu, and another window, take the focus for a moment only.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    report(text());
}

} // namespace talvo
