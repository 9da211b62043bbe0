#pragma once

// Lists that tell assistive technology their rows themselves. Qt's item views read a model's
// roles only, never an index widget, and only for Qt's own views. A list that reads its rows
// (ReadRows) has each row read as a list item by its text; a row that shows a widget of its own
// (WidgetRow) is that list item, with the widget's controls inside it, so that they are
// reachable and the one with the keyboard is found.
//
// WidgetRowsView is such a list whose rows show widgets, made only for the rows near the
// viewport: a row reads as the model's accessible text, else as what its widget reads as.
// RowsListView is one whose current row has the keys: only while the list has the focus does
// that row say it is focused (Qt's own list says so of its current row all the time).

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class QAccessibleInterface;

namespace talvo {

class WidgetRow;

// What a list tells of its rows.
class ReadRows
{
public:
    virtual ~ReadRows() = default;
    virtual QString rowText(int row) const = 0;
    // The widget the row shows, while it has one.
    virtual WidgetRow *rowWidget(int) const { return nullptr; }
    // Whether a row is a focus stop itself (the list's current row) rather than only read.
    virtual bool rowsTakeFocus() const { return false; }
};

// The list's accessible interface, for the factory of its class.
QAccessibleInterface *rowsAccessible(QAbstractItemView *view, ReadRows *rows);

// For a list whose rows take the focus: tells assistive technology that the current row has
// it, while the list holds the keys. Called when the current row changes, once the row shows.
void tellCurrentRow(QAbstractItemView &view);

class WidgetRowsView;

// The widget of one row: a frame around the content the row shows.
class WidgetRow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual QWidget *content() const = 0;
    // The row it stands in, while a list shows it.
    QModelIndex index() const { return m_index; }
    WidgetRowsView *view() const { return m_view; }

private:
    friend class WidgetRowsView;
    QPersistentModelIndex m_index;
    QPointer<WidgetRowsView> m_view;
};

class WidgetRowsView
    : public QListView
    , public ReadRows
{
    Q_OBJECT
public:
    explicit WidgetRowsView(QWidget *parent = nullptr);

    // Shows `widget` in the row of `index`; none takes the row's widget away.
    void setRowWidget(const QModelIndex &index, WidgetRow *widget);
    WidgetRow *rowWidget(int row) const override;
    QString rowText(int row) const override;
};

class RowsListView
    : public QListView
    , public ReadRows
{
    Q_OBJECT
public:
    explicit RowsListView(QWidget *parent = nullptr);

    QString rowText(int row) const override;
    bool rowsTakeFocus() const override { return true; }
};

} // namespace talvo
