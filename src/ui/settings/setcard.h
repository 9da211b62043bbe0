#pragma once

// The card a settings group's rows sit on: a rounded fill with a 1 px edge, the rows stacked
// inside it, and a hairline between each two rows that are shown. A hidden row takes its
// hairline with it. Rows are either added once (addRow) or kept from a keyed list (setRows),
// which adds, moves, removes and updates rows in place and never rebuilds one that stays, so
// an open menu or the focus inside a row survives a refresh that changes nothing.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>

class QVBoxLayout;

namespace talvo {

class SetCard : public QWidget
{
    Q_OBJECT
public:
    // What a keyed refresh did.
    struct Changes
    {
        int added = 0;
        int updated = 0;
        int removed = 0;
        int moved = 0;

        bool operator==(const Changes &) const = default;
    };

    explicit SetCard(QWidget *parent = nullptr);

    // Whether the rows lie on the card's fill; without it they stand as a plain form's rows.
    bool isFilled() const { return m_filled; }
    void setFilled(bool filled);

    // A fixed row, after the rows added before it and before the keyed ones.
    void addRow(QWidget *row);
    // Every row, fixed then keyed, shown or not.
    QList<QWidget *> rows() const;
    // The keyed row of `key`, if there is one.
    QWidget *row(const QString &key) const;
    // Takes the keyed row of `key` off the card without deleting it, for another card's
    // setRows to adopt; none when the card has no such row.
    QWidget *takeRow(const QString &key);

    // Makes the keyed rows those of `items`, in their order. A row whose key is new is made by
    // `make`; a kept row whose item differs from the one it was last given is handed the new
    // item through `update`; rows whose keys are gone are deleted. Items are compared with ==.
    template<typename Item>
    Changes setRows(const QList<Item> &items, const std::function<QString(const Item &)> &keyOf,
                    const std::function<QWidget *(const Item &)> &make,
                    const std::function<void(QWidget *, const Item &)> &update)
    {
        QList<Keyed> next;
        next.reserve(items.size());
        Changes changes;
        QHash<QString, qsizetype> before;
        before.reserve(m_keyed.size());
        for (qsizetype i = 0; i < m_keyed.size(); ++i)
            before.insert(m_keyed.at(i).key, i);
        QList<bool> kept(m_keyed.size(), false);
        QSet<QString> taken;
        for (const Item &item : items) {
            QString key = keyOf(item);
            if (taken.contains(key))
                continue; // a repeated key: the first item holds it
            taken.insert(key);
            const auto found = before.constFind(key);
            if (found == before.cend()) {
                QWidget *made = make(item);
                next.append({std::move(key), made, item});
                ++changes.added;
                continue;
            }
            kept[*found] = true;
            Keyed &old = m_keyed[*found];
            const Item *was = std::any_cast<Item>(&old.item);
            if (!was || !(*was == item)) {
                update(old.widget, item);
                old.item = item;
                ++changes.updated;
            }
            next.append(old);
        }
        place(std::move(next), kept, changes);
        return changes;
    }

    // A control disabled or taken away while it holds the focus (its action on its way, its row
    // gone) hands the focus to the card: never to the next row's control, which a second Space
    // would press (a Remove that asks nothing, say), nor to one far off that the page would
    // scroll to.
    void keepsFocusOnTheCard() { m_holdsFocus = true; }
    // The row whose control the card holds the focus for, while it holds it and the row lives
    // (on this card or, moved since, on another).
    QWidget *heldFor() const { return hasFocus() ? m_heldFor.data() : nullptr; }

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The focus the card holds for a row came back to it with its window or as a popup closed:
    // the row's control, back meanwhile while another window was in front, may take it now.
    void heldFocusBack();

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Keyed
    {
        QString key;
        QWidget *widget = nullptr;
        std::any item;
    };

    void adopt(QWidget *row);
    void holdFocus(QWidget *row);
    // Puts the keyed rows in `next`'s order and deletes the old ones not kept.
    void place(QList<Keyed> next, const QList<bool> &kept, Changes &changes);

    QVBoxLayout *m_rows;
    int m_fixed = 0;
    bool m_filled = true;
    bool m_holdsFocus = false;
    QPointer<QWidget> m_heldFor;
    QList<Keyed> m_keyed;
};

} // namespace talvo
