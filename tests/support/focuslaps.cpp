/*
 * Walks Tab round a window and reports what went wrong as text. FocusLog records each widget that
 * takes the focus, settleFocus() turns the event loop so that delayed moves happen, and tabLaps()
 * joins the two, emptying the log before each press so that its count belongs to that press alone.
 * The window's Tab stops are listed once, before the walk, and each finished lap is checked
 * against that list.
 */
#include "support/focuslaps.h"

#include "support/focusname.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace talvo::test {

using namespace Qt::StringLiterals;

namespace {

QString said(QWidget *widget)
{
    QAccessibleInterface *face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (!face)
        return focusName(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + u" role "_s + QString::number(face->role(), 16)
        + u" \""_s + face->text(QAccessible::Name) + u'"';
}

} // namespace

FocusLog::FocusLog()
{
    m_following = QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget *, QWidget *now) {
        if (!now)
            return;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(now);
        m_moves.append({now, face ? face->text(QAccessible::Name) : QString()});
        m_told.append(said(now));
    });
}

FocusLog::~FocusLog() { QObject::disconnect(m_following); }

void settleFocus()
{
    // The focus keeper puts the focus back two turns after Qt moved it; pages take it one turn
    // after they show.
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QList<QWidget *> tabStops(QWidget &window)
{
    QList<QWidget *> stops;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // The window() test leaves out controls in child windows, such as a dialog parented to
        // this one.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && widget->window() == &window)
            stops.append(widget);
    }
    return stops;
}

TabLaps tabLaps(QWidget &start, int laps, int limit)
{
    TabLaps made;
    QWidget &window = *start.window();
    FocusLog log;
    start.setFocus(Qt::TabFocusReason);
    settleFocus();
    // A start that refuses the focus or hands it on could not mark the end of a lap, so the walk
    // is given up here.
    if (window.focusWidget() != &start) {
        made.faults << u"the focus does not stay on "_s + focusName(&start) + u" to start from"_s;
        return made;
    }
    const QList<QWidget *> stops = tabStops(window);
    QList<QPointer<QWidget>> lap{&start};
    for (int press = 0; press < limit && made.laps.size() < laps; ++press) {
        QWidget *from = window.focusWidget();
        log.take();
        QTest::keyClick(from, Qt::Key_Tab);
        settleFocus();
        QWidget *to = window.focusWidget();
        if (log.told().size() != 1)
            made.faults << u"Tab from "_s + focusName(from) + u" moved the focus "_s
                    + QString::number(log.told().size()) + u" times: "_s + log.told().join(u" → "_s);
        // With stops A, B and C and a start at A, the presses reach B, C, A: the third stores the
        // lap {A, B, C} and begins the next one as {A}.
        if (to == &start) {
            made.laps.append(std::exchange(lap, {&start}));
            continue;
        }
        // Coming to B again before A, as in A, B, C, B, means a ring that may never lead back to
        // the start. A press that leaves the focus on B ends here too.
        if (!to || lap.contains(to)) {
            made.faults << u"lap "_s + QString::number(made.laps.size() + 1) + u" reaches "_s + focusName(to)
                    + u" again before "_s + focusName(&start);
            return made;
        }
        lap.append(to);
    }
    // True only when the presses ran out first; laps finished until then are still checked below.
    if (made.laps.size() < laps)
        made.faults << u"Tab never came back to "_s + focusName(&start);
    for (qsizetype at = 0; at < made.laps.size(); ++at)
        for (QWidget *stop : stops)
            if (!made.laps.at(at).contains(stop))
                made.faults << u"lap "_s + QString::number(at + 1) + u" never reaches "_s + focusName(stop);
    return made;
}

} // namespace talvo::test
