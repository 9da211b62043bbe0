#pragma once

// A settings select: a face in the field box showing the chosen option's label and a chevron,
// as wide as its words, and a menu of checkable items built each time it opens. A click,
// Space, Return or Alt+Down opens it. The face shows "—" for an empty optional and the value's
// own words for a value no option names, which the menu then offers, marked, below the
// options: which is why this is not a QComboBox. Picking an item shows it and emits picked();
// setSelection() emits nothing. An open menu outlives a change of
// the options: its items stand for the values they showed, and one no longer offered does
// nothing. Assistive technology reads the title as its name and the chosen label as its
// description.

#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"
#include "ui/settings/setchoices.h"
#include "ui/settings/setoption.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace talvo {

class SetSelectBase : public ControlButton
{
    Q_OBJECT
public:
    QString title() const { return m_title; }
    // The label the face shows.
    QString faceText() const { return m_face; }
    QMenu *menu() const { return m_menu; }
    // Opens the menu under the face.
    void openMenu();

    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The user picked the option at `index`.
    void picked(int index);

protected:
    SetSelectBase(const QString &title, QWidget *parent);

    // The face's words.
    void present(QString face);
    // The labels of a menu about to open, and the one chosen (-1: none).
    struct Offer
    {
        QStringList labels;
        int chosen = -1;
    };
    virtual Offer offerMenu() = 0;
    // Called for the item at `index` of the menu last offered, before picked(); false when its
    // value is offered no more, and then nothing is picked.
    virtual bool choose(int index) = 0;

    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
    QString m_face;
    HoverFade m_hot{this};
    QPointer<QMenu> m_menu;
};

template<typename T>
class SetSelect : public SetChoices<T, SetSelectBase>
{
public:
    SetSelect(const QString &title, const QList<SetOption<T>> &options, T selection, QWidget *parent = nullptr)
        : SetChoices<T, SetSelectBase>(title, options, std::move(selection), parent)
    {
        refresh();
    }

private:
    void refresh() override { this->present(selectionLabel(this->selection(), this->options())); }
    SetSelectBase::Offer offerMenu() override
    {
        QStringList labels = this->offer();
        int chosen = this->chosenIndex();
        // A value no option names (the runner's own) is offered as its own choice, marked, so
        // the face never shows what the list lacks; choosing it changes nothing.
        if (chosen < 0 && held(this->selection())) {
            labels.append(this->faceText());
            chosen = int(labels.size()) - 1;
        }
        return {std::move(labels), chosen};
    }
    static bool held(const T &value)
    {
        if constexpr (requires { value.has_value(); })
            return value.has_value();
        else
            return true;
    }
};

} // namespace talvo
