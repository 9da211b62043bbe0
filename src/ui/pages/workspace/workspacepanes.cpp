#include "ui/pages/workspace/workspacepanes.h"

namespace talvo {

SphereSettingsPane::SphereSettingsPane(const QString &name, QWidget *parent)
    : StandInPage(tr("%1 settings").arg(name), parent)
    , m_name(name)
{
    setAccessibleName(tr("%1 settings").arg(name));
}

KnowledgePane::KnowledgePane(const QString &name, bool admin, QWidget *parent)
    : StandInPage(tr("Knowledge"), parent)
    , m_name(name)
    , m_admin(admin)
{
    setAccessibleName(tr("Knowledge"));
    setDetail(name);
}

} // namespace talvo
