#include "ui/design/heading.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace talvo {

namespace {

constexpr char headingProperty[] = "talvoHeading";

class HeadingAccessible : public QAccessibleWidget
{
public:
    explicit HeadingAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Asked for each class up from the object's own, so a marked label of any subclass is found
// when the search reaches QLabel.
QAccessibleInterface *headingAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QLabel") || !object || !object->property(headingProperty).toBool())
        return nullptr;
    return new HeadingAccessible(static_cast<QLabel *>(object));
}

} // namespace

void markAsHeading(QLabel *label)
{
    static const bool installed = [] {
        QAccessible::installFactory(headingAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(headingProperty, true);
    // A label read before it was marked keeps the reading made then: it is made again.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
    if (read && read->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
}

} // namespace talvo
