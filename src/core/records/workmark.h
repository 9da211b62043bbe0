#pragma once

// The mark of a work item on the home and conversation pages.

namespace talvo {

struct Job;

enum class WorkMark { newWork, needs, working, queued, done };

// The mark a job's own state gives; `newWork` is never given here (the home page sets it).
WorkMark workMark(const Job &job);

} // namespace talvo
