/*
 * Lets assistive technology read a list view row by row. The views' constructors install a
 * factory, through which Qt gets a RowsAccessible for a list and a WidgetRowAccessible for a row
 * that has a widget. Other rows get a BareRowAccessible, which the list makes on request, keeps by
 * row number and drops when the model's rows change. Names come from rowText(), which tries the
 * model first and, in WidgetRowsView, the row's content next. A child's number is its row's number
 * throughout, and tellCurrentRow() relies on that to report the focus.
 */
#include "ui/design/widgetrows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>

namespace talvo {

namespace {

// visualRect() answers in the viewport's coordinates, while accessibility asks for the screen's.
QRect globalRect(const QAbstractItemView *view, int row)
{
    const QRect local = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// A row without a widget: read by its text alone, made when asked and forgotten when the rows
// change.
class BareRowAccessible : public QAccessibleInterface
{
public:
    BareRowAccessible(QAbstractItemView *view, const ReadRows *rows, int row)
        : m_view(view)
        , m_rows(rows)
        , m_row(row)
    {
    }
    bool isValid() const override
    {
        // A client may hold this after the model has shrunk or the view has gone, so the row
        // number is checked against the model of the moment.
        return m_view && m_view->model() && m_row < m_view->model()->rowCount(m_view->rootIndex());
    }
    // With no object behind it, Qt cannot find this interface again by itself; RowsAccessible
    // keeps its id for that.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_rows->rowText(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override { return isValid() ? globalRect(m_view, m_row) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = m_rows->rowsTakeFocus();
        if (isValid()) {
            const QModelIndex current = m_view->currentIndex();
            // The current row has the focus only while the list itself has the keys.
            state.focused = state.focusable && m_view->hasFocus() && current.isValid() && current.row() == m_row;
            // Already in screen coordinates, as rect() maps them; the viewport below is mapped in
            // the same way before the two are compared.
            const QRect local = rect();
            // A row that says nothing (a spacer) is not read.
            state.invisible = !m_view->isVisible() || local.isEmpty() || m_rows->rowText(m_row).isEmpty();
            // A row scrolled out of view is offscreen but not invisible, so it can still be read.
            // With a viewport from 100 to 499 down the screen, a row that starts at 520 is
            // offscreen.
            state.offscreen =
                !QRect(m_view->viewport()->mapToGlobal(QPoint()), m_view->viewport()->size()).intersects(local);
        }
        return state;
    }
    int row() const { return m_row; }

private:
    QPointer<QAbstractItemView> m_view;
    const ReadRows *m_rows;
    int m_row;
};

class RowsAccessible : public QAccessibleWidget
{
public:
    RowsAccessible(QAbstractItemView *view, ReadRows *rows)
        : QAccessibleWidget(view, QAccessible::List)
        , m_rows(rows)
    {
    }
    ~RowsAccessible() override
    {
        // The connections hang on the view, which can outlive this interface, and their lambda
        // uses `this`, so they are cut before the rows are forgotten.
        for (const QMetaObject::Connection &connection : std::as_const(m_watches))
            QObject::disconnect(connection);
        forgetRows();
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
    int childCount() const override { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Must come before the lookup in m_bare, or a row number kept from an earlier model would
        // be answered with its old interface.
        watchModel();
        // A widget wins over a bare interface, even if one was made for this row before the widget
        // was set.
        if (WidgetRow *row = m_rows->rowWidget(index))
            return QAccessible::queryAccessibleInterface(row);
        if (const auto found = m_bare.constFind(index); found != m_bare.cend())
            return QAccessible::accessibleInterface(*found);
        // Registering hands the interface to Qt, which then owns it. The id kept here finds the
        // same interface at the next request and deletes it in forgetRows().
        auto *bare = new BareRowAccessible(view(), m_rows, index);
        m_bare.insert(index, QAccessible::registerAccessibleInterface(bare));
        return bare;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // A row of another list is turned away, as is one that has no valid index.
        if (auto *row = qobject_cast<WidgetRow *>(child->object()))
            return row->view() == view() && row->index().isValid() ? row->index().row() : -1;
        // Bare rows of other lists fail the parent test, since their parent() is the interface of
        // their own view.
        if (const auto *bare = dynamic_cast<const BareRowAccessible *>(child); bare && bare->parent() == this)
            return bare->row();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, and indexAt() wants the viewport's. Below the
        // last row the index is invalid and there is no child.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        // Two kinds of list: where rows take the focus, the current row stands for it. Elsewhere
        // the focus is on some widget inside a row, and the walk up its parents finds the row:
        // from a field in row 3 to that row's widget.
        if (m_rows->rowsTakeFocus()) {
            const QModelIndex current = view()->currentIndex();
            return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
        }
        for (QWidget *at = QApplication::focusWidget(); at; at = at->parentWidget())
            if (auto *row = qobject_cast<WidgetRow *>(at); row && row->view() == view())
                return QAccessible::queryAccessibleInterface(row);
        return nullptr;
    }

private:
    // Bare rows are known by their number: a change of rows forgets them. The list may be read
    // before it has its model (its name set in its constructor is told), so the model is
    // watched once rows are asked for.
    void watchModel() const
    {
        QAbstractItemModel *model = view()->model();
        // The usual case, and also that of a list still without a model. A model that was
        // destroyed reads as null here, so its successor is noticed.
        if (model == m_model)
            return;
        for (const QMetaObject::Connection &connection : std::as_const(m_watches))
            QObject::disconnect(connection);
        m_watches.clear();
        forgetRows();
        m_model = model;
        if (!model)
            return;
        const auto forget = [this] { forgetRows(); };
        // layoutChanged belongs here too: sorting gives the same number to another row without any
        // insert or remove. The view is the context, so the connections end with it.
        m_watches = {QObject::connect(model, &QAbstractItemModel::rowsInserted, view(), forget),
                     QObject::connect(model, &QAbstractItemModel::rowsRemoved, view(), forget),
                     QObject::connect(model, &QAbstractItemModel::rowsMoved, view(), forget),
                     QObject::connect(model, &QAbstractItemModel::modelReset, view(), forget),
                     QObject::connect(model, &QAbstractItemModel::layoutChanged, view(), forget)};
    }

    void forgetRows() const
    {
        // Deletes the interface as well as its id, so a pointer from an earlier child() call must
        // not be kept across a change of rows.
        for (QAccessible::Id id : std::as_const(m_bare))
            QAccessible::deleteAccessibleInterface(id);
        m_bare.clear();
    }

    ReadRows *m_rows;
    mutable QPointer<QAbstractItemModel> m_model;
    mutable QList<QMetaObject::Connection> m_watches;
    mutable QHash<int, QAccessible::Id> m_bare;
};

// A row's widget is the list item itself, a child of the list rather than of its viewport.
class WidgetRowAccessible : public QAccessibleWidget
{
public:
    explicit WidgetRowAccessible(WidgetRow *row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
    }
    WidgetRow *row() const { return static_cast<WidgetRow *>(widget()); }
    QAccessibleInterface *parent() const override
    {
        // Index widgets are children of the viewport, so the default parent would be the viewport.
        // That default stays for a row not yet set in a view.
        if (WidgetRowsView *view = row()->view())
            return QAccessible::queryAccessibleInterface(view);
        return QAccessibleWidget::parent();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool says = !text(QAccessible::Name).isEmpty();
        // A row that says nothing and holds nothing (a spacer) is not read.
        if (!says && !row()->content()->findChild<QWidget *>())
            state.invisible = true;
        // In a list whose rows take the focus, the current row has it while the list has the keys.
        const WidgetRowsView *view = row()->view();
        // Overrides what the base says of the row's own widget, because the keys go to the list
        // and not to the row.
        if (view && view->rowsTakeFocus() && says) {
            state.focusable = true;
            state.focused = view->hasFocus() && row()->index().isValid() && view->currentIndex() == row()->index();
        }
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // In a list the name is the one rowText() gives, the same as for bare rows; a row outside
        // a list falls back to its content's name.
        const QModelIndex index = row()->index();
        if (row()->view() && index.isValid())
            return row()->view()->rowText(index.row());
        QAccessibleInterface *content = QAccessible::queryAccessibleInterface(row()->content());
        return content ? content->text(QAccessible::Name) : QString();
    }
};

// Asked for each class up from the object's own, so every subclass is found. Asked about every
// object, the web engine's items among them, whose library has no type information: the object
// is touched only once its class name is one of ours.
QAccessibleInterface *widgetRowsAccessible(const QString &className, QObject *object)
{
    if (!object)
        return nullptr;
    // The match by name is what makes the static_cast below valid, since the cast itself checks
    // nothing.
    if (className == QLatin1String(WidgetRowsView::staticMetaObject.className())) {
        auto *view = static_cast<WidgetRowsView *>(object);
        // The view is passed twice because it is both the item view and the ReadRows that answers
        // for its rows.
        return rowsAccessible(view, view);
    }
    if (className == QLatin1String(RowsListView::staticMetaObject.className())) {
        auto *view = static_cast<RowsListView *>(object);
        return rowsAccessible(view, view);
    }
    if (className == QLatin1String(WidgetRow::staticMetaObject.className()))
        return new WidgetRowAccessible(static_cast<WidgetRow *>(object));
    return nullptr;
}

} // namespace

// `rows` is kept as a plain pointer and not owned, so it has to live as long as the interface.
QAccessibleInterface *rowsAccessible(QAbstractItemView *view, ReadRows *rows) { return new RowsAccessible(view, rows); }

void tellCurrentRow(QAbstractItemView &view)
{
    const QModelIndex current = view.currentIndex();
    // No event without a current row or without the keys in the list, and no work at all while no
    // assistive technology is listening.
    if (!current.isValid() || !view.hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(&view, QAccessible::Focus);
    // With row 3 current, the client is sent to child 3, which RowsAccessible::child() resolves to
    // that row.
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

namespace {

void installRowsFactory()
{
    // The static runs this once, however many views are made.
    static const bool installed = [] {
        QAccessible::installFactory(widgetRowsAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// What the model says of a row for assistive technology, else what it shows.
QString modelRowText(const QAbstractItemView &view, int row)
{
    // Without a model the index is invalid and its data empty, so the answer is an empty text.
    const QModelIndex index = view.model() ? view.model()->index(row, 0, view.rootIndex()) : QModelIndex();
    const QString text = index.data(Qt::AccessibleTextRole).toString();
    return text.isEmpty() ? index.data(Qt::DisplayRole).toString() : text;
}

} // namespace

WidgetRowsView::WidgetRowsView(QWidget *parent)
    : QListView(parent)
{
    installRowsFactory();
}

void WidgetRowsView::setRowWidget(const QModelIndex &index, WidgetRow *widget)
{
    if (widget) {
        // The way back to the list is set before setIndexWidget() shows the widget, so a client
        // that asks about it then finds its row. A null widget clears the row.
        widget->m_index = index;
        widget->m_view = this;
    }
    setIndexWidget(index, widget);
}

WidgetRow *WidgetRowsView::rowWidget(int row) const
{
    // Null for a row without a widget, and also for one whose index widget is not a WidgetRow.
    return model() ? qobject_cast<WidgetRow *>(indexWidget(model()->index(row, 0, rootIndex()))) : nullptr;
}

QString WidgetRowsView::rowText(int row) const
{
    // The model's words come first; the content's name only fills in for a row the model says
    // nothing about. The content is asked and not the row itself, whose own name comes from this
    // method and would lead round in a circle.
    QString text = modelRowText(*this, row);
    if (text.isEmpty())
        if (WidgetRow *widget = rowWidget(row))
            if (QAccessibleInterface *content = QAccessible::queryAccessibleInterface(widget->content()))
                text = content->text(QAccessible::Name);
    return text;
}

RowsListView::RowsListView(QWidget *parent)
    : QListView(parent)
{
    installRowsFactory();
}

// These rows have no widget to fall back on, so one without text in the model stays unnamed and is
// not read.
QString RowsListView::rowText(int row) const { return modelRowText(*this, row); }

} // namespace talvo
