#pragma once

// What a job's state asks of the user, or that it finished: the kind of its notification,
// the key that tells one notice from the next, and the title and body that word it.

#include "core/records/coding/enumnames.h"

#include <QString>

#include <optional>

namespace talvo {

struct Job;

enum class Notice { ready, failed, interrupted, review, permission, question, merge, done };

template<>
struct EnumNames<Notice>
{
    static constexpr EnumEntry<Notice> entries[] = {
        {Notice::ready, "ready"},
        {Notice::failed, "failed"},
        {Notice::interrupted, "interrupted"},
        {Notice::review, "review"},
        {Notice::permission, "permission"},
        {Notice::question, "question"},
        {Notice::merge, "merge"},
        {Notice::done, "done"},
    };
};

// The notice a job has now, or none. `routine` is whether the job's extras mark it as a
// routine's job: a routine's finished job is not told.
std::optional<Notice> noticeOf(const Job &job, bool routine);

// The notice's name, except that a permission is keyed by the request's id, so that a new
// request on the same job counts as a new notice.
QString noticeKey(Notice notice, const Job &job);

QString noticeTitle(Notice notice, const Job &job);
QString noticeBody(Notice notice, const Job &job);

} // namespace talvo
