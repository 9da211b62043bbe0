// Settings sections outside a settings page: their groups stand as plain form sections, the
// ones made later included.
#include "core/platform/settings.h"
#include "support/testhome.h"
#include "ui/settings/accountsections.h"
#include "ui/settings/setgroup.h"
#include "ui/settings/setrow.h"
#include "ui/settings/voicesection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

TEST(SectionLook, EveryGroupOfASectionFollowsItsCardsFlag)
{
    QTemporaryDir folder{test::TestHome::path() + u"/look-XXXXXX"_s};
    Settings settings{folder.filePath(u"settings.conf"_s)};
    const auto accounts = [](bool cards) {
        AccountSections::Parts parts;
        parts.title = u"Accounts on this computer"_s;
        parts.makeRow = [](const AccountSections::Account &account) { return new SetRow(account.usage.name, nullptr); };
        auto *sections = new AccountSections(std::move(parts), nullptr, cards);
        Usage::Snapshot usage;
        usage.agent = u"claude"_s;
        usage.name = u"Work"_s;
        // The agent's group is made after the section: it must look like the first.
        sections->setAccounts({{u"1"_s, usage}});
        return sections;
    };
    const struct
    {
        const char *what;
        std::function<QWidget *(bool)> make;
    } sections[] = {
        {"voice", [&](bool cards) { return new VoiceSection(std::nullopt, settings, nullptr, cards); }},
        {"accounts", accounts},
    };
    for (const auto &section : sections) {
        for (const bool cards : {true, false}) {
            const std::unique_ptr<QWidget> made(section.make(cards));
            const QList<SetGroup *> groups = made->findChildren<SetGroup *>();
            ASSERT_FALSE(groups.isEmpty()) << section.what;
            for (const SetGroup *group : groups)
                EXPECT_EQ(group->isCard(), cards) << section.what << " " << cards;
        }
    }
    // By default, as on a settings page, a section is drawn as cards.
    EXPECT_TRUE(VoiceSection(std::nullopt, settings).findChild<SetGroup *>()->isCard());
}

} // namespace
} // namespace talvo
