#pragma once

// The shared workspace's pages in the main window: its knowledge, and its settings page under
// the workspace's name. Both scroll a column at most 540 wide, centred, under a large heading.

#include "ui/design/paneframe.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvo {

// What every Talvo of the workspace can draw on. Nothing can be connected yet: admins see
// the button, disabled, and a line about what is coming.
class KnowledgePane : public PaneFrame
{
    Q_OBJECT
public:
    KnowledgePane(const QString &name, bool admin, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    bool isAdmin() const { return m_admin; }
    QLabel *sentence() const { return m_sentence; }
    // The sentence in the empty box, which differs for admins.
    QLabel *offer() const { return m_offer; }
    QPushButton *addButton() const { return m_add; } // none for a member
    QLabel *coming() const { return m_coming; } // none for a member

private:
    QString m_name;
    bool m_admin;
    QLabel *m_sentence;
    QLabel *m_offer;
    QPushButton *m_add = nullptr;
    QLabel *m_coming = nullptr;
};

// The workspace settings page under "<name> settings"; the name follows what the page shows.
class SphereSettingsPane : public PaneFrame
{
    Q_OBJECT
public:
    // `page` is the workspace settings page's view, taken over; none shows the heading alone.
    SphereSettingsPane(const QString &name, QWidget *page, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    QWidget *page() const { return m_page; }

Q_SIGNALS:
    // The heading names another workspace, or the same one renamed.
    void nameChanged(const QString &name);

private:
    void setName(const QString &name);

    QString m_name;
    QWidget *m_page;
};

} // namespace talvo
