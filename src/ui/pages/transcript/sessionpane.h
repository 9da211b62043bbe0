#pragma once

// The live view of one task's agent session, for now its title.

#include "ui/window/standinpage.h"

namespace talvo {

class SessionPane : public StandInPage
{
    Q_OBJECT
public:
    explicit SessionPane(QString jobID, QWidget *parent = nullptr);

    const QString &jobID() const { return m_jobID; }

private:
    QString m_jobID;
};

} // namespace talvo
