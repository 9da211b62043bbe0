#pragma once

// A settings segmented control: one checkable segment per option in a dark well, the chosen
// one on a lighter fill that eases in. Clicking a segment, or Left and Right on the focused
// one, chooses it and emits picked(); setSelection() emits nothing. Only the chosen segment
// is a Tab stop, as in a group of radio buttons; the title names the whole control.

#include "ui/design/controlbutton.h"
#include "ui/settings/setchoices.h"
#include "ui/settings/setoption.h"

#include <QVariantAnimation>

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace talvo {

class SetSegmentedBase;

// One segment: a checkable button whose chosen fill eases in and out.
class SetSegment : public ControlButton
{
    Q_OBJECT
public:
    SetSegment(const QString &label, int index, SetSegmentedBase *owner);

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QSize sizeHint() const override;

protected:
    void nextCheckState() override;
    void checkStateSet() override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SetSegmentedBase *m_owner;
    int m_index;
    qreal m_fill = 0;
    QVariantAnimation m_ease;
};

class SetSegmentedBase : public QWidget
{
    Q_OBJECT
public:
    QList<SetSegment *> segments() const { return m_segments; }
    int chosen() const { return m_chosen; }

Q_SIGNALS:
    void picked(int index);

protected:
    SetSegmentedBase(const QString &title, QWidget *parent);

    void present(const QStringList &labels, int chosen);
    // Called for the segment at `index` before picked(); false when it picks nothing.
    virtual bool choose(int index) = 0;

    void paintEvent(QPaintEvent *event) override;

private:
    friend class SetSegment;
    void userChose(int index, bool focus);

    QHBoxLayout *m_row;
    QList<SetSegment *> m_segments;
    int m_chosen = -1;
};

template<typename T>
class SetSegmented : public SetChoices<T, SetSegmentedBase>
{
public:
    SetSegmented(const QString &title, const QList<SetOption<T>> &options, T selection, QWidget *parent = nullptr)
        : SetChoices<T, SetSegmentedBase>(title, options, std::move(selection), parent)
    {
        refresh();
    }

private:
    void refresh() override { this->present(this->offer(), this->chosenIndex()); }
};

} // namespace talvo
