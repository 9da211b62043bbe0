#include "core/settings/vaultsettingsmodel.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

TEST(VaultSettings, AddSecretNeedsANameBeyondBlanksAndAnyValue)
{
    const struct
    {
        QString name, value;
        bool can;
        QString saved; // the name the vault gets
    } cases[] = {
        {u"staging-key"_s, u"12345678"_s, true, u"staging-key"_s},
        {u" \t staging-key\u3000"_s, u"x"_s, true, u"staging-key"_s}, // wide and narrow spaces, tabs
        {u"   "_s, u"12345678"_s, false, QString()},
        {u"\t\u00a0"_s, u"12345678"_s, false, QString()},
        {u"key"_s, QString(), false, u"key"_s},
        {u"key"_s, u"   "_s, true, u"key"_s}, // a value is never trimmed here: the vault says why
        {u"\nkey\n"_s, u"x"_s, true, u"\nkey\n"_s}, // line breaks are not blanks
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VaultSettingsModel::canAdd(c.name, c.value), c.can) << c.name.toStdString();
        EXPECT_EQ(VaultSettingsModel::trimBlanks(c.name), c.saved) << c.name.toStdString();
    }
    EXPECT_EQ(VaultSettingsModel::removeTitle(u"<b>x</b>"_s), u"Remove “<b>x</b>”?"_s);
    EXPECT_EQ(VaultSettingsModel::removeTitle(QString()), u"Remove “this secret”?"_s);
}

} // namespace
} // namespace talvo
