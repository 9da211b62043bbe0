#pragma once

// How a job is named and whether it waits for the user, read from the job's fields alone.
// Every card, row, notification and count shares these one definitions.

#include "core/records/pushrules.h"

#include <QString>

#include <optional>

namespace talvo {

struct Job;

// The title without surrounding white space, or nothing when that leaves it empty.
std::optional<QString> trimmedTitle(const Job &job);

// The name a job is shown by everywhere.
QString displayTitle(const Job &job);

// The name a job is shown by on its decision card.
QString taskTitle(const Job &job);

// The repository's name without its owner.
QString repoShortName(const Job &job);

// "Moved from … to …" for the job's last move.
std::optional<QString> moveText(const Job &job);

// Queued or running.
bool isActive(const Job &job);
bool isWaiting(const Job &job);
bool isAsking(const Job &job);
bool isAskingPermission(const Job &job);

// The job's commits not yet pushed; saturates rather than overflowing.
qint64 unpublishedCommits(const Job &job);

bool readyToPublish(const Job &job);
// New commits after the job's pull request was closed or merged.
bool readyToRepublish(const Job &job);
// The review asked for changes and gave up.
bool reviewNeedsYou(const Job &job);
// The job waits for the user to act. Questions and permissions are not counted here.
bool needsYou(const Job &job);

// "Sent by Talvo:" and one line per GitHub action of the job, or nothing without any.
std::optional<QString> outgoingFooter(const Job &job);

} // namespace talvo
