#pragma once

// Which page the window shows for the trail's last step, and whether it takes the keys when
// it shows: the pages of lists and of one task do, and so do the workspace's scrolling pages;
// those with fields of their own (the conversation, settings) do not.

#include "core/app/windowtrail.h"

namespace talvo {

struct PageChoice
{
    enum class Page { group, archive, job, session, conversation, settings, sphereSettings, knowledge };

    Page page = Page::conversation;
    bool takesKeys = false;

    bool operator==(const PageChoice &) const = default;
};

PageChoice pageFor(const WindowStep &step);

} // namespace talvo
