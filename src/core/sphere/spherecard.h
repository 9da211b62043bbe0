#pragma once

// The member card and the delegation that the owner key signs for the runner.

#include "core/runner/runner.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <QCoro/QCoroFwd>

namespace talvo {

class OwnerKey;

// Whose card and delegation: one Talvo of one owner in one workspace.
struct CardSubject
{
    QString url; // the workspace server's address
    QString sphere;
    QString talviId;
    QString owner;
};

// Asks the runner for the card of `subject` accepting `accepts` and signs it; throws
// "talvid made no card." when the answer holds none.
QCoro::Task<QJsonObject> signedCard(Runner runner, const OwnerKey &key, CardSubject subject, QStringList accepts);

// A 30-day delegation of `scope` from the owner to the subject's Talvo.
QString delegationToken(const OwnerKey &key, const CardSubject &subject, const QDateTime &issued, const QString &scope);

} // namespace talvo
