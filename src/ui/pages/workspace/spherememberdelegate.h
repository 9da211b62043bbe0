#pragma once

// The rows of the workspace page's members group, painted: a member's shown name, its detail
// wrapped under it and its controls on the right (its role, or a menu of it; "Compare new
// key"; "Remove"), and an open invitation's title with "Invited" and "Cancel invite". A click
// on a painted control asks for its action; the page acts by the row's id.

#include <QHash>
#include <QStyledItemDelegate>

namespace talvo {

// One painted control of a row.
struct PaintedControl
{
    enum class Kind { text, button, menu };
    QString action; // "role", "compare", "remove", "cancel"; empty for plain text
    QString text;
    QRect rect;
    Kind kind = Kind::button;
    bool destructive = false;
};

// What both delegates share: the name and wrapped detail on the left, controls on the right.
class SphereRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The row's controls, placed in `rect`.
    QList<PaintedControl> controls(const QRect &rect, const QModelIndex &index) const;

Q_SIGNALS:
    // A painted control was clicked; `at` is where its menu opens, in global coordinates.
    void acted(const QModelIndex &index, const QString &action, const QPoint &at);

protected:
    // The row's controls, right to left from where they end, unplaced: text and kind.
    virtual QList<PaintedControl> controlsOf(const QModelIndex &index) const = 0;
    virtual QString detailOf(const QModelIndex &index) const = 0;
    // A key shown whole under the detail, in the mono face, broken anywhere; empty for none.
    virtual QString keyOf(const QModelIndex &) const { return {}; }

private:
    enum class Face { detail, key };
    int detailWidth(int rowWidth, const QModelIndex &index) const;
    // The wrapped text's height at a width: a list as tall as its rows asks for every row's
    // height at each layout, and a thousand rows would wrap their words a thousand times.
    int wrappedHeight(Face face, const QString &text, int width) const;
    // The detail's and the key's heights at the text's width, and the whole block's.
    struct Block
    {
        int detail = 0;
        int key = 0;
        int height = 0;
    };
    Block block(const QModelIndex &index, int textWidth) const;

    // Keyed by whether the text is a key, its width (wrapped) and the text.
    mutable QHash<QPair<bool, QString>, QSize> m_natural; // unwrapped
    mutable QHash<QPair<QPair<bool, int>, QString>, int> m_heights;
};

class SphereMemberDelegate : public SphereRowDelegate
{
    Q_OBJECT
public:
    using SphereRowDelegate::SphereRowDelegate;

protected:
    QList<PaintedControl> controlsOf(const QModelIndex &index) const override;
    QString detailOf(const QModelIndex &index) const override;
    QString keyOf(const QModelIndex &index) const override;
};

class SphereInvitationDelegate : public SphereRowDelegate
{
    Q_OBJECT
public:
    using SphereRowDelegate::SphereRowDelegate;

protected:
    QList<PaintedControl> controlsOf(const QModelIndex &index) const override;
    QString detailOf(const QModelIndex &index) const override;
};

} // namespace talvo
