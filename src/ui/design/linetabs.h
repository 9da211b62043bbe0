#pragma once

// The row of underlined tabs above a list of work ("To do", "Running", "Completed"), each
// title followed by its count. The chosen tab has primary text and a short bright line that
// slides to the next chosen tab; a hairline runs beneath the whole row.

#include "core/records/worklist.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;

namespace talvo {

struct Animation;

class LineTabs : public QWidget
{
    Q_OBJECT
public:
    using Counts = QHash<WorkList::Tab, qint64>;

    explicit LineTabs(WorkList::Tab tab, Counts counts, QWidget *parent = nullptr);

    WorkList::Tab tab() const { return m_tab; }
    // The caller keeps the chosen tab: it sets it from what picked reports.
    void setTab(WorkList::Tab tab);
    void setCounts(Counts counts);

    // "To do" only when the counts hold an entry for it, then always "Running" and "Completed".
    static QList<WorkList::Tab> shownTabs(const Counts &counts);
    static QString title(WorkList::Tab tab);

    std::optional<WorkList::Tab> hovered() const { return m_hovered; }
    QAbstractButton *button(WorkList::Tab tab) const; // none for a tab not shown

Q_SIGNALS:
    void picked(WorkList::Tab tab); // also when the chosen tab is picked again

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class LineTab;
    void rebuild();
    void tabEntered(WorkList::Tab tab);
    void tabLeft(WorkList::Tab tab);
    void refreshTabs(const Animation &animation);
    QRectF lineUnder(WorkList::Tab tab) const;
    void moveLine(bool animated);

    WorkList::Tab m_tab;
    Counts m_counts;
    std::optional<WorkList::Tab> m_hovered;
    QHBoxLayout *m_row;
    QHash<WorkList::Tab, QAbstractButton *> m_buttons;
    QRectF m_line;
    QVariantAnimation m_slide;
};

} // namespace talvo
