#pragma once

// The typed half of a settings control that offers options of T, shared by the select and the
// segmented control: the options (the first of a repeated value kept), the selection, and the
// user's picks. `Base` shows the labels it was last offered, asks choose(index) with an index
// into them, and emits picked(index) only when choose() took it. The options can change while
// the user looks at older labels (a menu left open across a refresh), so a pick is the value
// the user saw, and it counts only while that value is still offered.

#include "ui/settings/setoption.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <functional>

class QWidget;

namespace talvo {

template<typename T, typename Base>
class SetChoices : public Base
{
public:
    const T &selection() const { return m_selection; }
    const QList<SetOption<T>> &options() const { return m_options; }

    // Both silent.
    void setSelection(T selection)
    {
        m_selection = std::move(selection);
        refresh();
    }
    void setOptions(const QList<SetOption<T>> &options)
    {
        m_options = uniqueOptions(options);
        refresh();
    }

    // Runs `then` with each value the user picks, while `context` lives.
    void onPicked(QObject *context, std::function<void(const T &)> then)
    {
        // choose() has just made the pick the selection; a copy, since `then` may set another.
        QObject::connect(this, &Base::picked, context, [this, then = std::move(then)] {
            const T picked = m_selection;
            then(picked);
        });
    }

protected:
    SetChoices(const QString &title, const QList<SetOption<T>> &options, T selection, QWidget *parent)
        : Base(title, parent)
        , m_options(uniqueOptions(options))
        , m_selection(std::move(selection))
    {
    }

    bool choose(int index) override
    {
        if (index < 0 || index >= m_shown.size())
            return false;
        const T value = m_shown.at(index);
        const bool offered = std::any_of(m_options.cbegin(), m_options.cend(),
                                         [&](const SetOption<T> &option) { return option.value == value; });
        if (!offered)
            return false;
        m_selection = value;
        refresh();
        return true;
    }

    // The options' labels as the user is about to see them; choose() reads its index in them.
    QStringList offer()
    {
        m_shown.clear();
        QStringList labels;
        for (const SetOption<T> &option : m_options) {
            m_shown.append(option.value);
            labels.append(option.label);
        }
        return labels;
    }
    // Where the selection stands among the options; -1 when none names it.
    int chosenIndex() const
    {
        for (qsizetype i = 0; i < m_options.size(); ++i) {
            if (m_options.at(i).value == m_selection)
                return int(i);
        }
        return -1;
    }
    // Shows the options and the selection.
    virtual void refresh() = 0;

private:
    QList<SetOption<T>> m_options;
    T m_selection;
    QList<T> m_shown; // the values of the labels last offered, in their order
};

} // namespace talvo
