#pragma once

#include "core/records/coding/jsonview.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

// One item of a GitHub project board: an issue or pull request with its column and links.
struct BoardItem
{
    QString repo;
    qint64 number = 0; // the issue or pull-request number
    QString title;
    QString url;
    std::optional<QString> status; // the item's status column on the board
    QList<QString> labels;
    std::optional<QString> milestone;
    QList<QString> assignees; // the logins it is assigned to
    QList<qint64> openPullRequests; // open pull requests linked to it

    bool operator==(const BoardItem &) const = default;
};

void decodeJson(const QJsonValue &json, BoardItem &value);
void decodeJson(const JsonView &json, BoardItem &value);
QJsonValue encodeJson(const BoardItem &value);

// One GitHub project board as the engine read it. It has no JSON form.
struct Board
{
    QString title;
    qint64 number = 0;
    QString owner;
    QList<BoardItem> items;
    QString user;

    bool operator==(const Board &) const = default;
};

} // namespace talvo
