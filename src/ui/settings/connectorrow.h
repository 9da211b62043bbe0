#pragma once

// One row of the connectors page: the brand (or symbol) and the connector's lines, its
// state or its first button at the right, its detail as hover help, and its other buttons in a
// menu built when it opens (the context click, the Menu key or Shift+F10). The row is changed
// in place: the page keeps one per connector for as long as the connector shows.

#include "core/settings/connectors.h"
#include "ui/design/focusring.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace talvo {

class SetAbout;
class SetText;
class SetValue;

class ConnectorRow : public QWidget
{
    Q_OBJECT
public:
    // What a row shows: the connector, the sentence of its last failed action, and whether an
    // action of the page is under way, which disables its buttons.
    struct Item
    {
        Connector connector;
        std::optional<QString> problem;
        bool busy = false;

        bool operator==(const Item &) const = default;
    };

    explicit ConnectorRow(const Item &item, QWidget *parent = nullptr);

    const Connector &connector() const { return m_item.connector; }
    void setItem(const Item &item);

    // The button in the row, when it shows one.
    QPushButton *inlineButton() const;
    // Takes the keys back from its card, which held them while the row's action ran: its
    // button when it has one, else the row itself; neither while it waits.
    void takeKeys();
    // Whether the row's own ring shows: the keyboard or the application gave it the focus.
    bool showsFocusRing() const { return hasFocus() && m_ring.fromKeyboard(); }
    // The menu while it is open.
    QMenu *menu() const { return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr; }
    // Opens the menu of the row's other buttons at `at` (global); nothing without any.
    void openMenu(const QPoint &at);

Q_SIGNALS:
    // The user chose one of the row's buttons.
    void chosen(const talvo::Connector::Action &action);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void present();
    // Whether the key opens the menu: the Menu key, or Shift+F10.
    static bool opensMenu(const QKeyEvent *event);

    Item m_item;
    QWidget *m_icon;
    SetText *m_name;
    SetAbout *m_about;
    SetAbout *m_how;
    SetAbout *m_steps;
    SetAbout *m_problem;
    QWidget *m_connected;
    SetValue *m_soon;
    QPushButton *m_button;
    SetValue *m_unconfirmed;
    std::optional<Connector::Action> m_buttonAction;
    QPointer<QMenu> m_menu;
    QList<Connector::Way> m_menuButtons; // what the open menu offers
    FocusRing m_ring;
};

} // namespace talvo
