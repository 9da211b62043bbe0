// Every view test sees the application as users do: dark, with the focus kept in view and in
// its place, and motion allowed unless a test turns reduce motion on (and back off). No browser
// opens from a test: xdg-open is a stand-in that takes every address, unless a test puts its
// own in front.
#include "ui/design/appearance.h"
#include "core/platform/reducemotion.h"
#include "ui/design/focusinplace.h"
#include "ui/design/focusinview.h"

#include "support/fakexdgopen.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

class Appearance : public testing::Environment
{
public:
    void SetUp() override
    {
        applyAppearance();
        keepFocusInView();
        keepFocusInPlace();
        ReduceMotion::shared().setOn(false);
        static const test::FakeXdgOpen quietDesktop(0);
    }
};

const auto *appearance = testing::AddGlobalTestEnvironment(new Appearance);

} // namespace
} // namespace talvo
