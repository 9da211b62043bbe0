#pragma once

// Tab in reading order. A page whose parts are made, remade and shown at different times has a
// focus chain in the order its widgets were made, not where they stand. These put the page's
// Tab stops in the chain row by row, left to right, right after the page itself, so that Tab
// enters, walks and leaves the page as it reads.

#include <QList>

class QWidget;

namespace talvo {

// The page's shown, enabled Tab stops inside it, row by row, left to right.
QList<QWidget *> tabStopsInReadingOrder(QWidget &page);

// Orders the chain now, by where the stops stand.
void orderTabsByPosition(QWidget &page);

// Orders the chain again whenever the page is shown, resized or laid out anew: an event filter, owned by
// the page. A page asked for twice keeps one.
void keepTabsByPosition(QWidget &page);

} // namespace talvo
