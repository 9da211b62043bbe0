/*
 * Listens to QApplication::focusChanged and keeps each widget that took the focus, with its
 * accessible name read at that moment. The connection's function holds this object's address, so
 * the destructor has to cut it.
 */
#include "support/focusmoves.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QWidget>

namespace talvo::test {

FocusMoves::FocusMoves()
{
    m_watch = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget *, QWidget *now) {
        if (!now)
            return;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(now);
        m_moves.append({now, face ? face->text(QAccessible::Name) : QString()});
    });
}

FocusMoves::~FocusMoves() { QObject::disconnect(m_watch); }

QStringList FocusMoves::said() const
{
    QStringList lines;
    // The pointer turns null when its widget is deleted but the stored name stays, giving a line
    // such as: gone "Save".
    for (const Move &move : m_moves)
        lines << (move.to ? QString::fromLatin1(move.to->metaObject()->className()) : QStringLiteral("gone"))
                + QStringLiteral(" \"") + move.name + u'"';
    return lines;
}

} // namespace talvo::test
