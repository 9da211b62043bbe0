// The window-modal sheets and dialogs outside the workspace pages take the click that lands in
// them whatever window was active, and with it the keys.
#include "support/sheetclick.h"
#include "ui/design/linkquestion.h"
#include "ui/pages/artifacts/artifactviewer.h"
#include "ui/settings/setconfirm.h"
#include "ui/settings/signinsheetframe.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using namespace Qt::StringLiterals;

TEST(SheetClicks, EachSheetTakesAClickAndTheKeysWhateverWindowWasActive)
{
    // The openers below capture the page by reference and make it the sheets' parent, so it is
    // declared first and outlives them.
    QWidget page;
    page.resize(900, 700);
    page.show();
    const struct
    {
        const char *name;
        // Opening is put off until the loop calls this, so each sheet is made, clicked and deleted
        // before the next one stands over the page.
        std::function<QWidget *()> open;
    } cases[] = {
        {"a settings confirmation",
         [&] { return askToConfirm(&page, u"Remove the watch?"_s, u"It stops pairing."_s, u"Remove"_s, {}); }},
        {"the link question",
         [&] {
             return LinkQuestion::ask(&page, QUrl(u"https://example.com/notes"_s), [](const QUrl &) { return true; });
         }},
        {"a sign-in sheet",
         [&] {
             auto *sheet = new SignInSheetFrame(420, &page);
             sheet->addTitle(u"Sign in to Plexum"_s);
             sheet->open();
             return sheet;
         }},
        {"the artifact viewer",
         [&] {
             auto *viewer =
                 new ArtifactViewer(ArtifactRef{u"a1"_s, 1}, std::nullopt, nullptr, std::nullopt, nullptr, &page);
             viewer->setAttribute(Qt::WA_DeleteOnClose);
             viewer->open();
             return viewer;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The viewer is set to delete itself on close, so a plain pointer could dangle by the end
        // of the turn; QPointer turns null instead.
        QPointer<QWidget> sheet = c.open();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(test::takesAClickWhateverWindowWasActive(sheet));
        // Removes the sheet before the next opens over the same page. If it has already gone, this
        // deletes null, which does nothing.
        delete sheet;
    }
}

} // namespace
} // namespace talvo
