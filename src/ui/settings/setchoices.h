#pragma once

// The typed half of a settings control that offers options of T, shared by the select and the
// segmented control: the options (the first of a repeated value kept), the selection, and the
// user's picks. `Base` shows the labels, emits picked(index) and asks choose(index) first.

#include "ui/settings/setoption.h"

#include <QObject>
#include <QStringList>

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
        QObject::connect(this, &Base::picked, context,
                         [this, then = std::move(then)](int index) { then(m_options.at(index).value); });
    }

protected:
    SetChoices(const QString &title, const QList<SetOption<T>> &options, T selection, QWidget *parent)
        : Base(title, parent)
        , m_options(uniqueOptions(options))
        , m_selection(std::move(selection))
    {
    }

    void choose(int index) override
    {
        m_selection = m_options.at(index).value;
        refresh();
    }

    QStringList labels() const
    {
        QStringList labels;
        for (const SetOption<T> &option : m_options)
            labels.append(option.label);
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
};

} // namespace talvo
