#include "ui/design/heading.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace talvo {

namespace {

constexpr char headingProperty[] = "talvoHeading";
constexpr char textProperty[] = "talvoSelectableText";

class LabelAccessible : public QAccessibleWidget
{
public:
    LabelAccessible(QLabel *label, QAccessible::Role role)
        : QAccessibleWidget(label, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = bool(widget()->focusPolicy() & Qt::TabFocus) || widget()->hasFocus();
        return state;
    }
};

// Asked for each class up from the object's own, so a marked label of any subclass is found
// when the search reaches QLabel.
QAccessibleInterface *labelAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QLabel") || !object)
        return nullptr;
    if (object->property(headingProperty).toBool())
        return new LabelAccessible(static_cast<QLabel *>(object), QAccessible::Heading);
    if (object->property(textProperty).toBool())
        return new LabelAccessible(static_cast<QLabel *>(object), QAccessible::StaticText);
    return nullptr;
}

void mark(QLabel *label, const char *property, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(labelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(property, true);
    // A label read before it was marked keeps the reading made then: it is made again.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
    if (read && (read->role() != role || !dynamic_cast<LabelAccessible *>(read)))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
}

} // namespace

void markAsHeading(QLabel *label) { mark(label, headingProperty, QAccessible::Heading); }

void markAsSelectableText(QLabel *label)
{
    if (!label->property(headingProperty).toBool())
        mark(label, textProperty, QAccessible::StaticText);
}

} // namespace talvo
