/*
 * Builds the short text by which a failure points at a widget, such as QPushButton "Save", and
 * accepts a null widget.
 */
#include "support/focusname.h"

#include <QAbstractButton>

namespace talvo::test {

using namespace Qt::StringLiterals;

QString focusName(const QWidget *widget)
{
    if (!widget)
        return u"nothing"_s;
    QString name = widget->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && name.isEmpty())
        name = button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + u" \""_s + name + u'"';
}

} // namespace talvo::test
