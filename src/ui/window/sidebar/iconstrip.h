#pragma once

// The icon rail at the sidebar's leading edge: Home, the conversations, the workspace tile (or
// "Create a Talvosphere"), and at the bottom the account button with its menu. Home carries
// an orange dot for work that needs the user, else a blue one for new work; the conversations
// button a blue one while a reply is unread.

#include "core/app/sidebarhome.h"
#include "core/feed/feedview.h"
#include "ui/design/controlbutton.h"
#include "ui/design/hoverfade.h"
#include "ui/window/windowactions.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace talvo {

class ChatState;
class SphereModel;

// A rail button: a symbol (filled while on) in a 32 px square, a rounded fill while on or
// hovered (easing in and out), and an optional dot under it.
class RailButton : public ControlButton
{
    Q_OBJECT
public:
    RailButton(QString symbol, QString label, std::function<void()> action, QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    void setDot(std::optional<QColor> dot);
    const std::optional<QColor> &dot() const { return m_dot; }
    // The tooltip (escaped) and, unless a spoken name is set apart, the accessible name.
    void setLabel(const QString &label);
    QSize sizeHint() const override { return {32, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintFace(QPainter &painter, const QRectF &square);

    QString m_symbol;
    bool m_on = false;
    HoverFade m_hover{this};
    std::optional<QColor> m_dot;
};

// The workspace's tile (its logo, else its initials) with a ring while its section shows.
class SphereTileButton : public RailButton
{
    Q_OBJECT
public:
    SphereTileButton(std::function<void()> action, QWidget *parent = nullptr);

    void setName(const QString &name);
    const QString &name() const { return m_name; }
    // The logo as last read: read again only when the logo's change count moves.
    const std::optional<QImage> &logo();
    qint64 logoReads() const { return m_reads; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::optional<QImage> m_logo;
    std::optional<qint64> m_readAt; // the change count the logo was read at
    qint64 m_reads = 0;
};

class AccountButton : public RailButton
{
    Q_OBJECT
public:
    AccountButton(QWidget *parent = nullptr);
    void setPerson(const QString &name, const std::optional<QImage> &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::optional<QImage> m_picture;
};

class IconStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int railWidth = 48;
    static constexpr int latestTurnLimit = 200;

    IconStrip(FeedView feed, ChatState &state, SidebarHome &home, WindowActions actions, QWidget *parent = nullptr);
    ~IconStrip() override;

    RailButton *homeButton() const { return m_home; }
    RailButton *conversationsButton() const { return m_conversations; }
    RailButton *createButton() const { return m_create; }
    SphereTileButton *sphereTile() const { return m_tile; }
    AccountButton *accountButton() const { return m_account; }
    QMenu *accountMenu() const { return m_menu; }
    QWidget *sheet() const { return m_sheet; }
    const std::optional<QString> &sphere() const { return m_sphere; }
    // This computer's name, read once per process; "This computer" until read or when none.
    static QString computerLine();

    // What the conversations button tells after its name: the latest turn, and an unread reply.
    QString conversationsDescription() const;

Q_SIGNALS:
    // The user chose the sidebar's section on the rail: it takes the keys.
    void sectionChosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The tile follows what the workspace's reads said; readSphere() reads it now.
    void followSphere();
    void readSphere();
    // The workspace's member card takes the new name now, not at the next upkeep.
    void updateMemberCard();
    void buildAccountMenu();
    void openSheet(QWidget *sheet);
    void closeSheet();

    FeedView m_feed;
    ChatState &m_state;
    SidebarHome &m_homeRows;
    WindowActions m_actions;
    RailButton *m_home;
    RailButton *m_conversations;
    RailButton *m_create;
    SphereTileButton *m_tile;
    AccountButton *m_account;
    QMenu *m_menu;
    QWidget *m_drag;
    QPointer<QWidget> m_sheet;
    std::optional<QString> m_sphere;
    bool m_runnerLive = false;
    std::unique_ptr<SphereModel> m_sphereModel;
};

} // namespace talvo
