/*
 * Drives the saved-words page through its real widgets, over a service whose database starts with
 * cat, cow and dog. Keys, clicks and menus go in through the page; results are read from its list
 * model, bars and panels, from the service's cards and, in some tests, from the database file
 * itself. Row numbers rest on the starting order: row 0 is a group header and the newest card
 * follows, so rows 1, 2 and 3 are dog, cow and cat. Work that finishes later is waited for with
 * WaitUntil, which keeps the event loop turning.
 */
#include "Core/SavedWords/Views/SavedWordsView.h"

#include "Core/SavedWords/Views/AnkiSyncInfoBar.h"
#include "Core/SavedWords/Views/EditCardStatusPanel.h"
#include "Core/SavedWords/Views/SavedWordsErrorPage.h"
#include "Core/SavedWords/Views/UnsavedCardsPrompt.h"

#include "Database/DatabaseTestSupport.h"
#include "Platform/AppHandles.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Models::Card;
using Platform::RunSync;
using Testing::WaitUntil;
using ViewModels::CardSort;
using Views::SavedWordsView;

namespace {

class SavedWordsViewTest : public Database::Testing::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        m_service = std::make_unique<Services::CardsService>(Locations());
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_service->Loaded()));
        // The order of adding decides the rows: dog goes in last and is listed first. The view is
        // built afterwards and so starts with the full list.
        for (const char* word : {"cat", "cow", "dog"}) {
            auto card = std::make_shared<Card>();
            card->OriginalWord = QString::fromLatin1(word);
            card->LanguageTag = QStringLiteral("en");
            RunSync(m_service->AddCardAsync(card));
        }
        m_view = std::make_unique<SavedWordsView>(*m_service, CardSort::Date);
        m_view->resize(600, 400);
        // The page has to be shown, because a hidden one does not follow changes to the cards.
        m_view->show();
    }
    void TearDown() override {
        // The view works on the service by reference, so it is destroyed first.
        m_view.reset();
        m_service.reset();
        DatabaseFixture::TearDown();
    }
    // Returns the text of all rows, the group header included. Tests skip the header with mid(1).
    QStringList Rows() const {
        QStringList rows;
        auto* model = m_view->CardList()->model();
        for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
        return rows;
    }
    // Selects row by row after clearing, so the page also sees the steps between: for {1, 2} an
    // empty selection, then row 1, then both.
    void SelectRows(std::initializer_list<int> rows) {
        auto* selection = m_view->CardList()->selectionModel();
        selection->clearSelection();
        for (int row : rows) selection->select(m_view->CardList()->model()->index(row, 0), QItemSelectionModel::Select);
    }
    // Starts the delete and answers its confirmation, when one comes, with `confirm`.
    bool DeleteAnswering(bool confirm) {
        // The task is started but not awaited yet, since it cannot finish while its question is
        // open.
        auto task = std::make_shared<Platform::SharedTask<void>>(m_view->RemoveSelectedItemsAsync());
        QMessageBox* box = nullptr;
        WaitUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
            // Either outcome ends the wait: a visible question, or a deletion that finished
            // without asking.
            return box != nullptr || task->IsCompleted();
        }, 2000);
        const bool asked = box != nullptr;
        if (box) {
            for (QAbstractButton* button : box->buttons())
                if ((box->buttonRole(button) == QMessageBox::AcceptRole) == confirm) button->click();
        }
        EXPECT_TRUE(WaitUntil([&] { return task->IsCompleted(); }));
        return asked;
    }

    // Runs SQL on its own connection to the database the service uses. A failed ASSERT leaves just
    // this helper; the calling test is marked as failed but runs on.
    void Exec(const char* sql) {
        auto connection = Database::DatabaseController(Locations()).GetConnection();
        connection.Open();
        ASSERT_EQ(sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // Runs the exit question, answering it with the button of `role` when it comes.
    std::pair<bool, bool> ConfirmExitAnswering(QMessageBox::ButtonRole role) {
        bool asked = false;
        const bool exits = RunSync(Views::UnsavedCardsPrompt::ConfirmExitAsync(*m_service, [&](QMessageBox* box) {
            asked = true;
            // The click is posted, not made here, so it comes after this callback has returned and
            // the event loop runs again. With the box as context the call is dropped if the box is
            // gone by then.
            QTimer::singleShot(0, box, [box, role] {
                for (QAbstractButton* button : box->buttons())
                    if (box->buttonRole(button) == role) button->click();
            });
        }));
        return {asked, exits};
    }

    std::unique_ptr<Services::CardsService> m_service;
    std::unique_ptr<SavedWordsView> m_view;
};

TEST_F(SavedWordsViewTest, FailingSavesShowALastingBarAndTheExitAsksFirst) {
    EXPECT_FALSE(m_view->SaveBar()->IsOpen());
    // The trigger makes each update of a card fail with this message, while reading still works.
    // That imitates a full disk for edits of existing cards.
    Exec("CREATE TRIGGER Full BEFORE UPDATE ON Cards BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    auto viewModel = m_view->VM().SelectedCard();
    viewModel->SetDefinition(QStringLiteral("a barking animal"));
    // Writes now instead of waiting for the save delay. The failure does not come out as an
    // exception here; it shows up in the bar.
    RunSync(m_service->FlushPendingSavesAsync());

    ASSERT_TRUE(m_view->SaveBar()->IsOpen());
    EXPECT_EQ(m_view->SaveBar()->Severity(), 3);
    EXPECT_FALSE(m_view->SaveBar()->IsClosable());
    EXPECT_TRUE(m_view->SaveBar()->Message().contains(m_service->DatabasePath())) << m_view->SaveBar()->Message().toStdString();
    EXPECT_TRUE(m_view->SaveBar()->Message().contains(QStringLiteral("disk is full")));
    // The failed write does not roll the edit back: the card in memory keeps the new text, which
    // makes a later retry possible.
    EXPECT_EQ(viewModel->Card()->Definition, QStringLiteral("a barking animal"));

    // Keeping the program running ends nothing; the question comes again on the next try.
    EXPECT_EQ(ConfirmExitAnswering(QMessageBox::RejectRole), std::make_pair(true, false));
    // Agreeing to leave answers true but does not drop the edit: the bar's button below still
    // writes this same definition.
    EXPECT_EQ(ConfirmExitAnswering(QMessageBox::DestructiveRole), std::make_pair(true, true));

    // Room again: the bar's button writes the change and the bar goes.
    Exec("DROP TRIGGER Full;");
    m_view->SaveBar()->ActionButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !m_view->SaveBar()->IsOpen(); }));
    auto connection = Database::DatabaseController(Locations()).GetConnection();
    EXPECT_TRUE(Database::Testing::Column(connection, "SELECT Definition FROM Cards;").contains("a barking animal"));
    // With nothing left unsaved no question is asked and the exit is allowed, so the role passed
    // here plays no part.
    EXPECT_EQ(ConfirmExitAnswering(QMessageBox::RejectRole), std::make_pair(false, true));
}

TEST_F(SavedWordsViewTest, UnreadableWordsAreNamedInABarAndAnUnopenableDatabaseGetsAnErrorPage) {
    EXPECT_FALSE(m_view->LoadBar()->IsOpen());
    // The row stays in the table but its GUID can no longer be read. The service loads its cards
    // at the start, so a new one is needed to meet it.
    Exec("UPDATE Cards SET GUID = 'not a guid' WHERE OriginalWord = 'cow';");
    // The view goes before the assignment below destroys the service it works on.
    m_view.reset();
    m_service = std::make_unique<Services::CardsService>(Locations());
    RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_service->Loaded()));
    m_view = std::make_unique<SavedWordsView>(*m_service, CardSort::Date);
    m_view->show();
    ASSERT_TRUE(m_view->LoadBar()->IsOpen());
    EXPECT_EQ(m_view->LoadBar()->Severity(), 2);
    // The message counts the one unreadable row, and the list goes on with the two good ones.
    EXPECT_TRUE(m_view->LoadBar()->Message().startsWith(QStringLiteral("1 saved words"))) << m_view->LoadBar()->Message().toStdString();
    EXPECT_EQ(Rows().mid(1), (QStringList{"dog", "cat"}));

    // The path contains markup on purpose. As plain text the tags appear as typed; as rich text
    // they would vanish from the path and turn part of it bold.
    Views::SavedWordsErrorPage page(QStringLiteral("/data/<b>words.db</b>"), QStringLiteral("file is not a database"));
    EXPECT_EQ(page.Message()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page.Message()->text().contains(QStringLiteral("/data/<b>words.db</b>")));
    EXPECT_TRUE(page.Message()->text().contains(QStringLiteral("file is not a database")));
}

TEST_F(SavedWordsViewTest, ListsSearchesAndDeletes) {
    // One header and three cards.
    ASSERT_EQ(Rows().size(), 4);
    EXPECT_EQ(Rows().mid(1), (QStringList{"dog", "cow", "cat"}));
    EXPECT_EQ(m_view->VM().SelectedCard()->OriginalWord(), QStringLiteral("dog"));

    QTest::keyClicks(m_view->SearchBox(), QStringLiteral("c"));
    // Return applies the search at once, so the rows can be checked without waiting for the typing
    // delay.
    QTest::keyClick(m_view->SearchBox(), Qt::Key_Return);
    EXPECT_EQ(Rows().mid(1), (QStringList{"cow", "cat"}));

    // Escape with two selected keeps the first.
    SelectRows({1, 2});
    QTest::keyClick(m_view->CardList(), Qt::Key_Escape);
    EXPECT_EQ(m_view->SelectedCards().size(), 1u);

    // Two or more only after a yes.
    SelectRows({1, 2});
    EXPECT_TRUE(DeleteAnswering(false));
    EXPECT_EQ(m_service->Cards().Count(), 3);
    // Under the search for "c", rows 1 and 2 are cow and cat. Dog is filtered out and survives
    // this deletion.
    SelectRows({1, 2});
    EXPECT_TRUE(DeleteAnswering(true));
    EXPECT_TRUE(WaitUntil([&] { return m_service->Cards().Count() == 1; }));

    // One card goes without asking.
    m_view->SearchBox()->clear();
    SelectRows({1});
    EXPECT_FALSE(DeleteAnswering(true));
    EXPECT_EQ(m_service->Cards().Count(), 0);
}

TEST_F(SavedWordsViewTest, FlagMenuSetsTheCardsLanguageAndRepaintsTheRow) {
    auto french = std::make_shared<Card>();
    french->OriginalWord = QStringLiteral("chat");
    french->LanguageTag = QStringLiteral("fr");
    RunSync(m_service->AddCardAsync(french));
    ASSERT_TRUE(WaitUntil([&] { return Rows().contains(QStringLiteral("cat")); }));
    // The French card is newer and shifts the others down, so the row is looked up by its text and
    // not by a fixed number.
    const int row = int(Rows().indexOf(QStringLiteral("cat")));
    auto* model = m_view->CardList()->model();
    model->index(row, 0).data();  // as painting does: a shown row follows its card
    // Created after the row was read, so it records just the changes that the menu brings.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    EXPECT_EQ(m_view->ShowLanguageMenu(0, QPoint(10, 10)), nullptr);  // a header row has no language
    QMenu* menu = m_view->ShowLanguageMenu(row, m_view->mapToGlobal(QPoint(10, 10)));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->data().toString() == u"fr") chosen = action;
    ASSERT_NE(chosen, nullptr);
    // The menu may be hidden or deleted once an entry is chosen. The guarded pointer turns null on
    // deletion, so the wait below handles both.
    QPointer<QMenu> guard(menu);
    // A real click on the entry's rectangle also closes the menu, as it does for a user. The
    // rectangle is usable because the menu was waited for until visible.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());

    EXPECT_TRUE(WaitUntil([&] { return !guard || !guard->isVisible(); }));
    bool catIsFrench = false;
    for (const auto& c : m_service->Cards())
        if (c->OriginalWord == u"cat") catIsFrench = c->LanguageTag == u"fr";
    EXPECT_TRUE(catIsFrench);
    ASSERT_FALSE(changed.isEmpty());
    // The first change reported is for cat's own row, so the flag is redrawn where it changed.
    EXPECT_EQ(changed.first().first().toModelIndex().row(), row);
}

TEST_F(SavedWordsViewTest, SplitIsStoredAndReappliedAndTheEditorFollowsTheSelection) {
    std::optional<double> stored;
    m_view->SetListPaneFraction(0.5, [&](double f) { stored = f; });
    m_view->resize(1000, 500);
    // The panes get their real widths when the window is laid out, so the sizes are read after it
    // is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    QSplitter* splitter = m_view->Splitter();
    // The sum of both panes, without the handle. A total of 995 gives 696 and 299, a fraction of
    // 0.6995; the tolerance below absorbs such rounding.
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({int(total * 0.7), total - int(total * 0.7)});  // as a drag leaves it
    // Setting sizes from code is not a user's drag and does not emit the splitter's moved signal.
    // The release on the handle ends the gesture, and the callback must have stored the fraction
    // by then.
    QTest::mouseRelease(splitter->handle(1), Qt::LeftButton);
    ASSERT_TRUE(stored.has_value());
    EXPECT_NEAR(*stored, 0.7, 0.01);

    SavedWordsView again(*m_service, CardSort::Date);
    // The fraction is given before the window has its size, so the view has to hold on to it until
    // the layout and then apply it.
    again.SetListPaneFraction(*stored);
    again.resize(1000, 500);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    const QList<int> sizes = again.Splitter()->sizes();
    EXPECT_NEAR(double(sizes.value(0)) / (sizes.value(0) + sizes.value(1)), 0.7, 0.01);

    // The editor shows the selected card, and steps aside for several.
    EXPECT_EQ(m_view->Editor()->CardVM(), m_view->VM().SelectedCard());
    EXPECT_EQ(m_view->Editor()->OriginalWordBox()->text(), QStringLiteral("dog"));
    SelectRows({2});
    EXPECT_EQ(m_view->Editor()->OriginalWordBox()->text(), QStringLiteral("cow"));
    SelectRows({1, 2});
    EXPECT_TRUE(m_view->Editor()->isHidden());
    SelectRows({3});
    EXPECT_FALSE(m_view->Editor()->isHidden());
}

TEST_F(SavedWordsViewTest, WithoutCardsAHintReplacesTheList) {
    EXPECT_TRUE(m_view->EmptyHint()->isHidden());
    SelectRows({1, 2, 3});
    // Three cards are selected, so the question comes and is answered with yes. Whether it came is
    // tested elsewhere, and the result is ignored here.
    DeleteAnswering(true);
    ASSERT_TRUE(WaitUntil([&] { return m_service->Cards().Count() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return !m_view->EmptyHint()->isHidden(); }));
    EXPECT_TRUE(m_view->CardList()->isHidden());
    EXPECT_FALSE(m_view->SearchBox()->isEnabled());
    // The hint has the page to itself: no splitter handle beside it.
    EXPECT_TRUE(WaitUntil([&] { return m_view->Splitter()->handle(1)->isHidden(); }));

    struct Case {
        int mode;
        const char* key;
    };
    for (const Case& c : {Case{0, "SavedWords_Empty_Hint_Translator"}, Case{1, "SavedWords_Empty_Hint_Dictionary"}}) {
        SCOPED_TRACE(c.key);
        // The mode can change while the hint is showing, and the text has to follow at once.
        m_view->SetLexiwandMode(c.mode);
        EXPECT_EQ(m_view->EmptyHint()->text(),
                  Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(c.key)));
    }

    // A new word brings the list, its editor and the handle back.
    auto card = std::make_shared<Card>();
    card->OriginalWord = QStringLiteral("owl");
    card->LanguageTag = QStringLiteral("en");
    // The page leaves its empty state through the service's collection alone; nothing is called on
    // the view.
    RunSync(m_service->AddCardAsync(card));
    EXPECT_TRUE(WaitUntil([&] { return !m_view->CardList()->isHidden(); }));
    EXPECT_TRUE(WaitUntil([&] { return !m_view->Splitter()->handle(1)->isHidden(); }));
}

TEST_F(SavedWordsViewTest, RowMenuSelectsTheRowAndDeletes) {
    QListView* list = m_view->CardList();
    // visualRect gives the place where the row is drawn, and the menu is asked for at that point,
    // as a right click would.
    const QRect header = list->visualRect(list->model()->index(0, 0));
    // A header stands for no card, so there is no menu for it.
    EXPECT_EQ(m_view->ShowRowMenu(header.center()), nullptr);

    // A row outside the selection becomes the selection; one inside keeps the whole selection.
    SelectRows({1, 2});
    QMenu* menu = m_view->ShowRowMenu(list->visualRect(list->model()->index(2, 0)).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(m_view->SelectedCards().size(), 2u);
    // Closed first, so that the second menu does not open over this one.
    menu->close();
    menu = m_view->ShowRowMenu(list->visualRect(list->model()->index(3, 0)).center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(m_view->SelectedCards().size(), 1u);
    EXPECT_EQ(m_view->SelectedCards().front()->OriginalWord(), QStringLiteral("cat"));
    ASSERT_EQ(menu->actions().size(), 1);
    // One card goes without a question, so triggering the entry is enough to bring the count from
    // 3 to 2.
    menu->actions().front()->trigger();
    EXPECT_TRUE(WaitUntil([&] { return m_service->Cards().Count() == 2; }));
    EXPECT_FALSE(Rows().contains(QStringLiteral("cat")));
}

TEST_F(SavedWordsViewTest, CompletionsOpenOnTheUsersFocusOnlyAndTheRebuiltListKeepsTheEditedCardSelected) {
    QLineEdit* box = m_view->SearchBox();
    // This text has completions, so whether the list opens depends on the focus reason alone.
    box->setText(QStringLiteral("la"));
    // The box getting the focus back with its window (a dialog closed) opens nothing that could
    // cover the list and take a click meant for a row.
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::OtherFocusReason}) {
        SCOPED_TRACE(int(reason));
        // The focus has to be elsewhere first: setting it on a box that already has it sends no
        // focus event and would prove nothing.
        m_view->CardList()->setFocus();
        box->setFocus(reason);
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_view->SuggestionList()->isVisible());
    }
    m_view->CardList()->setFocus();
    box->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_view->SuggestionList()->isVisible());
    QTest::keyClick(box, Qt::Key_Escape);
    box->setText(QString());
    // Applies the emptied search, so that all three cards are listed and row 2 is cow.
    m_view->VM().ApplyFilters();

    // The card being edited stays the list's selection when a search rebuilds the list.
    SelectRows({2});
    ASSERT_EQ(m_view->VM().SelectedCard()->OriginalWord(), QStringLiteral("cow"));
    QTest::keyClicks(box, QStringLiteral("c"));
    // The search removes dog, and cow moves from row 2 to row 1. The selection has to follow the
    // card, not the row number.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(Rows().mid(1), (QStringList{"cow", "cat"}));
    EXPECT_EQ(m_view->Editor()->CardVM(), m_view->VM().SelectedCard());
    ASSERT_EQ(m_view->SelectedCards().size(), 1u);
    EXPECT_EQ(m_view->SelectedCards().front(), m_view->VM().SelectedCard());
    // The list, the editor and the view model have to agree on the one selected card; a rebuild
    // that lost the list's selection would leave them apart.
    EXPECT_EQ(m_view->VM().SelectedCount(), 1);
}

TEST_F(SavedWordsViewTest, AFolderThatCannotBeWrittenInOpensTheWordsReadOnly) {
    // Both are closed first, so that the file is complete by itself and no write-ahead log is left
    // beside it.
    m_view.reset();
    m_service.reset();
    Database::DatabaseLocations locations = Locations();
    // Reads the file afresh on each call. An unreadable file gives empty bytes, which the ASSERT
    // below catches.
    const auto bytes = [&] {
        QFile file(locations.DatabasePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(QFile::exists(locations.DatabasePath + QStringLiteral("-wal")));

    // The flag is set on this copy of the locations; the folder's real permissions are not
    // touched.
    locations.ReadOnly = true;
    m_service = std::make_unique<Services::CardsService>(locations);
    RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_service->Loaded()));
    m_view = std::make_unique<SavedWordsView>(*m_service, CardSort::Date);
    m_view->show();
    EXPECT_EQ(Rows().mid(1), (QStringList{"dog", "cow", "cat"}));
    ASSERT_TRUE(m_view->LoadBar()->IsOpen());
    EXPECT_TRUE(m_view->LoadBar()->Message().contains(QStringLiteral("read-only"))) << m_view->LoadBar()->Message().toStdString();

    // Nothing can be written, and the user is told when something was not.
    m_view->VM().SelectedCard()->SetDefinition(QStringLiteral("a barking animal"));
    // A failed save of an edit ends in the bar, whereas adding a card below throws to its caller.
    RunSync(m_service->FlushPendingSavesAsync());
    EXPECT_TRUE(m_view->SaveBar()->IsOpen());
    auto card = std::make_shared<Card>();
    card->OriginalWord = QStringLiteral("owl");
    EXPECT_ANY_THROW(RunSync(m_service->AddCardAsync(card)));
    // Closing comes before the comparison, so anything written while shutting down would show up
    // too.
    m_view.reset();
    m_service.reset();
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(locations.DatabasePath + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(locations.DatabasePath + QStringLiteral("-shm")));
}

// Keys in the search box: the completion list opens from typing and closes before the text is cleared.
TEST_F(SavedWordsViewTest, SearchBoxKeysAndCompletionList) {
    struct Case {
        const char* name;
        const char* typed;  // by the user; opens the list when it has completions
        std::vector<Qt::Key> keys;
        bool listOpen;
        const char* text;
    };
    // The cases share one page and one box. The last one leaves the list open on purpose, because
    // the checks after the loop use it.
    const std::vector<Case> cases = {
        {"typing opens the list", "lan", {}, true, "lan"},
        {"first Escape only closes the list", "lan", {Qt::Key_Escape}, false, "lan"},
        {"second Escape clears the text", "lan", {Qt::Key_Escape, Qt::Key_Escape}, false, ""},
        {"Escape in an empty box changes nothing", "", {Qt::Key_Escape}, false, ""},
        {"Enter without a choice closes the list", "lan", {Qt::Key_Return}, false, "lan"},
        {"no completion, no list", "zzz", {}, false, "zzz"},
        {"a field completion waits for its value", "lan", {Qt::Key_Down, Qt::Key_Return}, true, "lang:"},
    };
    QLineEdit* box = m_view->SearchBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setText(QString());
        QTest::keyClick(box, Qt::Key_Escape);  // close what the previous case left open
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // Down and Return in the last case take the field name "lang:", and the list stays open to
        // offer its values.
        for (Qt::Key key : c.keys) QTest::keyClick(box, key);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_view->SuggestionList()->isVisible(), c.listOpen);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
    }
    // Past the field name the list offers the values of the saved cards: one language here.
    ASSERT_TRUE(m_view->SuggestionList()->isVisible());
    // All three cards are English, so the repeated language is offered once.
    EXPECT_EQ(m_view->SuggestionList()->count(), 1);

    // Text the program sets opens nothing.
    box->setText(QString());
    QTest::keyClick(box, Qt::Key_Escape);
    // The same text opened the list when it was typed, so the difference lies in who set it.
    box->setText(QStringLiteral("lan"));
    EXPECT_FALSE(m_view->SuggestionList()->isVisible());
}

TEST_F(SavedWordsViewTest, ChosenValueAppliesTheQueryAndClearLinkUndoesIt) {
    m_view->activateWindow();
    // Focus can be given and checked reliably just in an active window, so the test waits for that
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    QLineEdit* box = m_view->SearchBox();
    auto german = std::make_shared<Card>();
    german->OriginalWord = QStringLiteral("Hund");
    german->LanguageTag = QStringLiteral("de");
    RunSync(m_service->AddCardAsync(german));
    ASSERT_TRUE(WaitUntil([&] { return Rows().contains(QStringLiteral("Hund")); }));

    // Focus from the user offers completions; choosing a value filters at once and moves on to the list.
    m_view->CardList()->setFocus();
    box->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(m_view->SuggestionList()->isVisible());
    QTest::keyClicks(box, QStringLiteral("lang:"));
    ASSERT_TRUE(m_view->SuggestionList()->isVisible());
    // Two different languages are saved by now, so two values are offered.
    ASSERT_EQ(m_view->SuggestionList()->count(), 2);
    m_view->ChooseSuggestion(1);  // the commoner value comes first: English (3), then German (1)
    EXPECT_FALSE(m_view->SuggestionList()->isVisible());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("lang:")));
    EXPECT_TRUE(box->text().endsWith(u' '));
    // The filter is in force without Return and without a wait: Hund is the one German card.
    EXPECT_EQ(m_view->VM().ResultCount(), 1);
    EXPECT_TRUE(WaitUntil([&] { return m_view->CardList()->hasFocus(); }));
    EXPECT_FALSE(m_view->SuggestionList()->isVisible());  // focus set by the program offers nothing

    // A search without hits shows the link; it clears the search and lands in the list.
    box->setText(QStringLiteral("zzz"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(m_view->VM().HasNoResults());
    ASSERT_FALSE(m_view->ClearSearchLink()->isHidden());
    QTest::mouseClick(m_view->ClearSearchLink(), Qt::LeftButton);
    EXPECT_EQ(box->text(), QString());
    // The cleared search lists all four cards again: the three of the fixture and the German one.
    EXPECT_EQ(m_view->VM().ResultCount(), 4);
    EXPECT_TRUE(m_view->ClearSearchLink()->isHidden());
    EXPECT_TRUE(m_view->CardList()->hasFocus());
    EXPECT_FALSE(m_view->SuggestionList()->isVisible());
}

// Two or more selected cards trade the editor for the panel acting on all of them, however they
// were selected: by clicks, Ctrl+A or a drag over the rows.
TEST_F(SavedWordsViewTest, SeveralSelectedCardsShowTheMultiSelectionPanel) {
    m_view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    EXPECT_EQ(m_view->ExportButton(), nullptr);  // no export or sync installed
    EXPECT_EQ(m_view->SyncButton(), nullptr);
    // Derives the state of both panes from one number. With two or more cards the view model has
    // no single selected card. Below two it has to have one, so the helper suits counts from 1 up.
    auto expectPanes = [&](int selected) {
        const bool several = selected >= 2;
        EXPECT_EQ(m_view->VM().SelectedCount(), selected);
        EXPECT_EQ(m_view->EditorPane()->isHidden(), several);
        EXPECT_EQ(m_view->MultiSelectionPanel()->isHidden(), !several);
        EXPECT_EQ(m_view->VM().SelectedCard() == nullptr, several);
        if (several) EXPECT_EQ(m_view->SelectionSummary()->text(), SavedWordsView::SelectedSummary(selected));
    };
    {
        SCOPED_TRACE("one");
        // Nothing was selected by the test yet: the page itself starts with one card.
        expectPanes(1);
    }
    {
        SCOPED_TRACE("two by selection");
        // Two rows with another between them, so the count cannot come from a range.
        SelectRows({1, 3});
        expectPanes(2);
    }
    {
        SCOPED_TRACE("Ctrl+A in the list");
        m_view->CardList()->setFocus();
        QTest::keyClick(m_view->CardList(), Qt::Key_A, Qt::ControlModifier);
        // The list has four rows, but the header is not counted.
        expectPanes(3);
    }
    {
        SCOPED_TRACE("Escape keeps the first");
        // Starts from the three cards the previous block left selected, so the order of these
        // blocks matters.
        QTest::keyClick(m_view->CardList(), Qt::Key_Escape);
        expectPanes(1);
    }
    {
        SCOPED_TRACE("a drag from the first card to the second");
        QWidget* viewport = m_view->CardList()->viewport();
        const auto center = [&](int row) { return m_view->CardList()->visualRect(m_view->CardList()->model()->index(row, 0)).center(); };
        // An item view takes its mouse events through the viewport, and the row rectangles use the
        // same coordinates.
        QTest::mousePress(viewport, Qt::LeftButton, {}, center(1));
        QTest::mouseMove(viewport, center(2));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, center(2));
        expectPanes(2);
    }
    // Ctrl+F goes to the search box.
    QTest::keyClick(m_view->CardList(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(m_view->SearchBox()->hasFocus());
}

// Leaving a card writes its edits at once; staying on it leaves them to the save delay.
TEST_F(SavedWordsViewTest, MovingToAnotherCardSavesTheEditsOfTheOneLeft) {
    SelectRows({1});
    m_view->VM().SelectedCard()->SetOriginalWord(QStringLiteral("dogs"));
    ASSERT_EQ(m_service->PendingCount(), 1);
    QListView* list = m_view->CardList();
    // Selects the same row again in one step. SelectRows would pass through an empty selection and
    // so would not show that staying on a card leaves its edit pending.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_service->PendingCount(), 1);
    // Now another card is selected. The write runs asynchronously, so the count is waited for.
    SelectRows({2});
    EXPECT_TRUE(WaitUntil([&] { return m_service->PendingCount() == 0; }, 2000));
}

// Under the editor: the card's error, the quota bar and the autofill review follow the selected card.
TEST_F(SavedWordsViewTest, StatusPanelFollowsTheSelectedCard) {
    Views::EditCardStatusPanel* panel = m_view->StatusPanel();
    ViewModels::CardViewModelPtr dog = m_view->VM().SelectedCard();
    ASSERT_NE(dog, nullptr);
    EXPECT_TRUE(panel->ErrorPanel()->isHidden());
    EXPECT_TRUE(panel->QuotaBar()->isHidden());
    EXPECT_TRUE(panel->AcceptButton()->isHidden());
    // Fetching is offered from the start, whereas accepting and undoing appear once there is
    // something to review.
    EXPECT_FALSE(panel->FetchButton()->isHidden());

    dog->SetErrorMessage(QStringLiteral("The network is down."));
    EXPECT_FALSE(panel->ErrorPanel()->isHidden());
    EXPECT_EQ(panel->ErrorText()->text(), QStringLiteral("The network is down."));
    dog->MarkQuotaReached();
    EXPECT_FALSE(panel->QuotaBar()->isHidden());
    EXPECT_EQ(panel->QuotaTitle()->text(), dog->QuotaReachedTitle().value_or(QString()));
    // Needed beside the comparison above, which would also hold if both titles were empty.
    EXPECT_FALSE(panel->QuotaTitle()->text().isEmpty());

    Utils::Gateway::LexinookResponse answer;
    answer.Translation = QStringLiteral("Hund");
    // Just the translation is filled, which is enough to bring up the review buttons.
    dog->ApplyDictionaryAnswer(answer, QStringLiteral("en"));
    ASSERT_FALSE(panel->AcceptButton()->isHidden());
    EXPECT_TRUE(panel->AcceptButton()->isEnabled());
    EXPECT_FALSE(panel->UndoButton()->isHidden());
    QTest::mouseClick(panel->UndoButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->AcceptButton()->isHidden());
    // Undo may leave the translation without a value or with an empty one; both count as cleared.
    EXPECT_FALSE(dog->Card()->WordTranslation.has_value() && !dog->Card()->WordTranslation->isEmpty());

    // Another card brings its own (clear) state.
    SelectRows({2});
    EXPECT_TRUE(panel->ErrorPanel()->isHidden());
    EXPECT_TRUE(panel->QuotaBar()->isHidden());
    // Dog is no longer shown, so its late error must not appear under the card now selected.
    dog->SetErrorMessage(QStringLiteral("late failure of the card left"));
    EXPECT_TRUE(panel->ErrorPanel()->isHidden());
}

}  // namespace

namespace {

TEST_F(SavedWordsViewTest, HiddenPageCatchesUpWhenShownAndCountsOnlyASearch) {
    QLabel* summary = m_view->ResultsSummaryLabel();
    EXPECT_FALSE(summary->isVisible());
    QTest::keyClicks(m_view->SearchBox(), QStringLiteral("c"));
    QTest::keyClick(m_view->SearchBox(), Qt::Key_Return);
    // isVisible also depends on the page being shown, which it is here.
    EXPECT_TRUE(summary->isVisible());
    m_view->SearchBox()->clear();
    QTest::keyClick(m_view->SearchBox(), Qt::Key_Return);
    EXPECT_FALSE(summary->isVisible());

    // Another page in front: the list stands still, and follows again once the page is back.
    m_view->hide();
    auto card = std::make_shared<Card>();
    card->OriginalWord = QStringLiteral("eel");
    card->LanguageTag = QStringLiteral("en");
    RunSync(m_service->AddCardAsync(card));
    // The service already has four cards, but the hidden page still lists the three old ones.
    EXPECT_EQ(Rows().mid(1), (QStringList{"dog", "cow", "cat"}));
    // Showing the page catches up within the call: eel, the newest, is on top with no wait in
    // between.
    m_view->show();
    EXPECT_EQ(Rows().mid(1), (QStringList{"eel", "dog", "cow", "cat"}));
    EXPECT_EQ(m_view->VM().TotalCount(), 4);
}

}  // namespace
