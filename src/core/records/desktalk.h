#pragma once

#include "core/records/plan.h"

#include <QString>

#include <variant>

namespace talvo {

// What the assistant is saying at this moment. It has no JSON form; only equality.
struct DeskTalk
{
    struct ThinkingCase
    {
        QString text; // what it is working on
        bool operator==(const ThinkingCase &) const = default;
    };
    struct ReplyCase
    {
        QString text;
        bool operator==(const ReplyCase &) const = default;
    };
    // The assistant said `said` and asks the user the question, with its options.
    struct QuestionCase
    {
        QString said;
        Plan::Question question;
        bool operator==(const QuestionCase &) const = default;
    };
    struct NoneCase
    {
        bool operator==(const NoneCase &) const = default;
    };

    std::variant<ThinkingCase, ReplyCase, QuestionCase, NoneCase> value = NoneCase{};

    bool operator==(const DeskTalk &) const = default;
};

} // namespace talvo
