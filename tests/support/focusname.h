#pragma once

#include <QString>

class QWidget;

namespace talvo::test {

// How a failure names the widget that holds the keys: its class and its accessible name (a
// button's text when it has none), or "nothing".
QString focusName(const QWidget *widget);

} // namespace talvo::test
