// The program's saved-words page offers export and Anki synchronisation through its dialog factory.
#include "App/AppServices.h"
#include "App/CardDialogFactory.h"
#include "Core/SavedWords/Views/AnkiSyncDialog.h"
#include "Core/SavedWords/Views/ExportDialog.h"
#include "Core/SavedWords/Views/SavedWordsView.h"
#include "Services/CardsService.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QToolButton>

#include <memory>

using namespace Lexiwand;
using Core::SavedWords::Views::SavedWordsView;

namespace {

// The caller owns the page. The cast gives null when CreateMainPage returns anything but a
// SavedWordsView, so each use is preceded by an ASSERT_NE.
std::unique_ptr<SavedWordsView> SavedWordsPage() {
    return std::unique_ptr<SavedWordsView>(
        qobject_cast<SavedWordsView*>(App::AppServices::CreateMainPage(Core::MainPage::SavedWords)));
}

// isHidden() asks whether the button itself was hidden. isVisible() would be false for both pages
// here, because neither is ever shown. A null button counts as not offered.
bool Offered(QToolButton* button) { return button && !button->isHidden(); }

TEST(CardDialogFactoryTest, PagesOfferExportAndSyncOnceInstalled) {
    Services::CardsService::Instance();
    // Built before InstallEntryPoints runs, so it shows the page without its entry points; a page
    // built later could not serve as this baseline.
    auto before = SavedWordsPage();
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(Offered(before->ExportButton()));
    EXPECT_FALSE(Offered(before->SyncButton()));

    App::CardDialogFactory::InstallEntryPoints();
    auto page = SavedWordsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Offered(page->ExportButton()));
    EXPECT_TRUE(Offered(page->SyncButton()));

    App::CardDialogFactory factory;
    // Declared after `page` and so destroyed before it: a dialog parented to the page is gone
    // before the page deletes its remaining children.
    std::unique_ptr<QDialog> sync(factory.CreateAnkiSyncDialog(page.get()));
    EXPECT_NE(qobject_cast<Core::SavedWords::Views::AnkiSyncDialog*>(sync.get()), nullptr);
    std::unique_ptr<QDialog> exporting(factory.CreateExportDialog(Core::SavedWords::Export::ExportKind::WordList, {}, {},
                                                                  false, page.get()));
    EXPECT_NE(qobject_cast<Core::SavedWords::Views::ExportDialog*>(exporting.get()), nullptr);
}

}  // namespace
