#pragma once

// A settings select: a face in the field box showing the chosen option's label and a chevron,
// as wide as its words, and a menu of checkable items built each time it opens. A click,
// Space, Return or Alt+Down opens it. The face shows "—" for an empty optional and the value's
// own words for a value no option names, which is why this is not a QComboBox. Picking an item
// shows it and emits picked(); setSelection() emits nothing. Assistive technology reads the
// title as its name and the chosen label as its description.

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

    // The labels of the options, the one chosen (-1: none), and the face's words.
    void present(QStringList labels, int chosen, QString face);
    // Called before picked() for the option at `index`.
    virtual void choose(int index) = 0;

    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
    QStringList m_labels;
    int m_chosen = -1;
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
    void refresh() override
    {
        this->present(this->labels(), this->chosenIndex(), selectionLabel(this->selection(), this->options()));
    }
};

} // namespace talvo
