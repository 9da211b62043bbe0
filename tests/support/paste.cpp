#include "support/paste.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace talvo::test {

const char *pasteName(PasteBy by) { return by == PasteBy::key ? "paste key" : "context menu"; }

bool paste(QWidget *field, PasteBy by)
{
    if (by == PasteBy::key) {
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        return true;
    }
    // A scrolling text field takes its menu's events on its viewport.
    QWidget *target = field;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field))
        target = area->viewport();
    const QPoint at = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QMenu *menu = field->findChild<QMenu *>();
    if (!menu)
        return false;
    bool chosen = false;
    for (QAction *action : menu->actions()) {
        // The words the user reads, without the menu's mnemonic and shortcut.
        if (action->text().section(u'\t', 0, 0).remove(u'&') == QLatin1String("Paste") && action->isEnabled()) {
            action->trigger();
            chosen = true;
        }
    }
    menu->close();
    delete menu;
    return chosen;
}

} // namespace talvo::test
