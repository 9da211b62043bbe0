#pragma once

#include "core/records/coding/enumnames.h"
#include "core/records/plan.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

namespace talvo {

// One step that the desk took while answering a turn. The engine writes it; nothing here
// reads one back.
struct DeskStep
{
    enum class State { running, done, failed };

    QString turn; // the id of the turn it belongs to
    qint64 index = 0; // its position within the turn
    Plan::Action action = Plan::Action::dispatch;
    QString text; // the step's line as shown to the user
    State state = State::running;
    QDateTime at; // when the step reached its state
};

template<>
struct EnumNames<DeskStep::State>
{
    static constexpr EnumEntry<DeskStep::State> entries[] = {
        {DeskStep::State::running, "running"},
        {DeskStep::State::done, "done"},
        {DeskStep::State::failed, "failed"},
    };
};

QJsonValue encodeJson(const DeskStep &value);

} // namespace talvo
