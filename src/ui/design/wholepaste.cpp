#include "ui/design/wholepaste.h"

#include "core/platform/utf8text.h"
#include "core/platform/xclipboard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace talvo {

namespace {

// The clipboard's text, every character kept. An X clipboard that offers UTF8_STRING and no
// "text/plain;charset=utf-8" lists it as "text/plain", whose text Qt decodes dropping a leading
// U+FEFF: its bytes are asked for again.
QString clipboardText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData();
    if (data && !clipboard->ownsClipboard() && !data->hasFormat(QStringLiteral("text/plain;charset=utf-8"))
        && data->hasFormat(QStringLiteral("text/plain"))) {
        if (const std::optional<QByteArray> bytes = xClipboardUtf8(); bytes && !bytes->isEmpty())
            return textFromUtf8(*bytes);
    }
    return pastedText(data);
}

// Inserts the clipboard's text whole where the field's own paste would.
void pasteWhole(QLineEdit *edit)
{
    if (edit->isReadOnly())
        return;
    // As the field's own paste does: nothing to insert leaves a selection standing.
    const QString text = clipboardText();
    if (!text.isEmpty() || edit->hasSelectedText())
        edit->insert(text);
}

// The paste key and the context menu's Paste both take pasteWhole().
class WholePaste : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit)
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            if (edit->isReadOnly())
                return false;
            pasteWhole(edit);
            event->accept();
            return true;
        }
        if (event->type() == QEvent::ContextMenu && edit->contextMenuPolicy() == Qt::DefaultContextMenu) {
            showMenu(edit, static_cast<QContextMenuEvent *>(event)->globalPos());
            event->accept();
            return true;
        }
        return false;
    }

private:
    // The field's own menu, as it would pop it up, with its Paste taken over.
    static void showMenu(QLineEdit *edit, const QPoint &at)
    {
        QMenu *menu = edit->createStandardContextMenu();
        for (QAction *action : menu->actions()) {
            // Qt names the field's own actions by their words alone: its Paste is the one
            // that reads as the field's own translation of the word.
            if (action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste"))
                continue;
            disconnect(action, &QAction::triggered, edit, nullptr);
            // Qt enables it by the clipboard's text as Qt reads it, which is empty for a
            // clipboard of a U+FEFF alone.
            action->setEnabled(!edit->isReadOnly() && !clipboardText().isEmpty());
            connect(action, &QAction::triggered, edit, [edit] { pasteWhole(edit); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }
};

} // namespace

QString pastedText(const QMimeData *data)
{
    if (!data)
        return {};
    for (const QString &format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (!data->hasFormat(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())
            return textFromUtf8(bytes);
    }
    return data->text();
}

void keepWholePastes(QLineEdit *edit) { edit->installEventFilter(new WholePaste(edit)); }

} // namespace talvo
