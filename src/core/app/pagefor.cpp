/*
 * Maps a step of the window's trail to the page that shows it and to whether that page takes the
 * keys.
 */
#include "core/app/pagefor.h"

namespace talvo {

PageChoice pageFor(const WindowStep &step)
{
    using Page = PageChoice::Page;
    switch (step.kind) {
    case WindowStep::Kind::group:
        return {Page::group, true};
    case WindowStep::Kind::archived:
        return {Page::archive, true};
    case WindowStep::Kind::job:
        return {Page::job, true};
    case WindowStep::Kind::session:
        return {Page::session, true};
    case WindowStep::Kind::talk:
        return {Page::conversation, false};
    case WindowStep::Kind::settings:
        return {Page::settings, false};
    case WindowStep::Kind::sphereSettings:
        return {Page::sphereSettings, true};
    case WindowStep::Kind::knowledge:
        return {Page::knowledge, true};
    }
    // A kind outside the listed ones falls back to the conversation without the keys, the defaults
    // of PageChoice.
    return {};
}

} // namespace talvo
