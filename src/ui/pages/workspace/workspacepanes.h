#pragma once

// The shared workspace's pages in the main window, for now their titles: its settings and
// its knowledge.

#include "ui/window/standinpage.h"

namespace talvo {

class SphereSettingsPane : public StandInPage
{
    Q_OBJECT
public:
    explicit SphereSettingsPane(const QString &name, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }

private:
    QString m_name;
};

class KnowledgePane : public StandInPage
{
    Q_OBJECT
public:
    KnowledgePane(const QString &name, bool admin, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    bool isAdmin() const { return m_admin; }

private:
    QString m_name;
    bool m_admin;
};

} // namespace talvo
