/*
 * Gives BoardItem its JSON form from a single table of keys and members.
 */
#include "core/records/engine/board.h"

#include "core/records/coding/fields.h"

namespace talvo {

namespace {

// Keys are spelled out separately, so renaming a member leaves the JSON unchanged.
const auto boardItemFields = recordFields<BoardItem>(
    field("repo", &BoardItem::repo), field("number", &BoardItem::number), field("title", &BoardItem::title),
    field("url", &BoardItem::url), field("status", &BoardItem::status), field("labels", &BoardItem::labels),
    field("milestone", &BoardItem::milestone), field("assignees", &BoardItem::assignees),
    field("openPullRequests", &BoardItem::openPullRequests));

} // namespace

TALVO_JSON_FROM_FIELDS(BoardItem, boardItemFields)

} // namespace talvo
