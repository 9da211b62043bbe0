#include "ui/pages/transcript/sessionpane.h"

namespace talvo {

SessionPane::SessionPane(QString jobID, QWidget *parent)
    : StandInPage(tr("Session"), parent)
    , m_jobID(std::move(jobID))
{
    setAccessibleName(tr("Session"));
}

} // namespace talvo
