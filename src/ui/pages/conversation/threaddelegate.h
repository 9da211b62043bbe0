#pragma once

// Sizes the thread's rows for its list. Each row's height is measured once per key and width
// by the rules of the widget that shows it (asked of the page) and kept until the row
// changes, so a row laid out again costs a look-up and a row whose widget is made keeps its
// place. Rows paint nothing themselves: their widgets do.

#include <QHash>
#include <QStyledItemDelegate>

#include <functional>

namespace talvo {

class ThreadDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The height of a row at a width, by its widget's rules.
    using Measure = std::function<int(const QModelIndex &index, int width)>;
    // The width rows are laid out at now.
    using RowWidth = std::function<int()>;

    ThreadDelegate(Measure measure, RowWidth width, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override { }
    // A row's widget takes the whole row.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

    // The row of `key` changed: it is measured again when next asked; told to the view
    // when it has been measured before.
    void forget(const QString &key, const QModelIndex &index);
    void forgetAll();
    // Rows measured since the count was last taken.
    qint64 takeMeasures();

private:
    struct Height
    {
        int width = -1;
        int height = 0;
    };
    Measure m_measure;
    RowWidth m_width;
    mutable QHash<QString, Height> m_heights;
    mutable qint64 m_measures = 0;
};

} // namespace talvo
