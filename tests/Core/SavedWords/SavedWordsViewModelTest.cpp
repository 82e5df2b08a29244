/*
 * Runs the saved-words view model against a real CardsService on the fixture's database, with a
 * clock moved by hand instead of real time. Cards go in through the service, the page groups and
 * filters the service's collection, and the tests read back the grouped list, the counts and the
 * selection. A counter of Rebuilt events tells a real regrouping from a call that found nothing to
 * do. Init has to run before the list is read, but cards may be saved before or after it.
 */
#include "Core/SavedWords/ViewModels/SavedWordsViewModel.h"

#include "Database/DatabaseTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using namespace Lexiwand::Core::SavedWords::ViewModels;
using namespace std::chrono_literals;
using Models::Card;
using Models::CardPtr;
using Platform::RunSync;

namespace {

class SavedWordsViewModelTest : public Database::Testing::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        m_service = std::make_unique<Services::CardsService>(Locations(), m_clock);
        // Loading is awaited before the page exists, so the tests start from a settled service.
        // The small coroutine wraps the shared task in a plain Task for RunSync.
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_service->Loaded()));
        m_page = std::make_unique<SavedWordsViewModel>(*m_service, CardSort::Date, m_clock);
    }
    void TearDown() override {
        // The page was built on the service object itself, so it has to go before the service
        // does.
        m_page.reset();
        m_service.reset();
        DatabaseFixture::TearDown();
    }

    // The minute fixes the place in date order, newest first: minute 2 is listed above minute 1.
    // Tests look up view models with the card returned here.
    CardPtr Save(const QString& word, int minute) {
        auto card = std::make_shared<Card>();
        card->OriginalWord = word;
        card->LanguageTag = QStringLiteral("en");
        card->CreatedAt = Sql::DateTime::FromParts(2026, 1, 1, 0, minute);
        return RunSync(m_service->AddCardAsync(card));
    }
    void Init() {
        m_page->Init(m_service->Cards());
        // Subscribed after Init, so a rebuild raised during Init is not counted.
        m_rebuilt = m_page->GroupedObservableCards()->Rebuilt.Subscribe([this] { ++m_rebuilds; });
    }
    // Lets posted timer calls run.
    void Advance(Platform::Duration by) {
        m_clock.Advance(by);
        // Moving the clock is not enough: the calls it posts run when the event loop turns.
        QCoreApplication::processEvents();
    }
    // Flattens the groups in display order, so a test can compare words without knowing the
    // headings.
    QStringList Shown() const {
        QStringList words;
        for (const auto& group : *m_page->GroupedObservableCards())
            for (const auto& vm : *group) words << vm->OriginalWord();
        return words;
    }

    Platform::ManualClock m_clock;
    std::unique_ptr<Services::CardsService> m_service;
    std::unique_ptr<SavedWordsViewModel> m_page;
    Platform::Event<>::Subscription m_rebuilt;
    int m_rebuilds = 0;
};

TEST_F(SavedWordsViewModelTest, TypingFiltersOnceAndOnlyWhenTheQueryChanges) {
    Save(QStringLiteral("cat"), 1);
    Save(QStringLiteral("dog"), 2);
    Init();
    EXPECT_EQ(Shown(), (QStringList{"dog", "cat"}));
    m_rebuilds = 0;
    // Each new text restarts the wait. After "cat" the clock moves 100, 79 and 1 ms, and the
    // single rebuild comes at exactly 180 ms.
    for (const char* text : {"c", "ca", "cat"}) {
        m_page->SetSearchText(QString::fromLatin1(text));
        Advance(100ms);
    }
    EXPECT_EQ(m_rebuilds, 0);
    Advance(79ms);
    EXPECT_EQ(m_rebuilds, 0);
    Advance(1ms);
    EXPECT_EQ(m_rebuilds, 1);
    EXPECT_EQ(Shown(), QStringList{"cat"});
    EXPECT_EQ(m_page->ResultsSummary(), QStringLiteral("1 of 2"));
    EXPECT_TRUE(m_page->IsFiltered());

    // Surrounding spaces and case do not count, so this is the query "cat" again. Neither the
    // elapsed delay nor the explicit call rebuilds.
    m_page->SetSearchText(QStringLiteral(" CAT "));
    Advance(180ms);
    m_page->ApplyFilters();
    EXPECT_EQ(m_rebuilds, 1) << "the same query costs nothing";
    m_page->SetSort(CardSort::Frequency);
    m_page->ApplyFilters();
    EXPECT_EQ(m_rebuilds, 2) << "a new order rebuilds";

    m_page->SetSearchText(QString());
    EXPECT_EQ(m_rebuilds, 3) << "clearing applies at once";
    EXPECT_EQ(Shown().size(), 2);
    EXPECT_FALSE(m_page->IsFiltered());
}

TEST_F(SavedWordsViewModelTest, NoResultsOnlyWithCards) {
    Init();
    m_page->SetSearchText(QStringLiteral("zzz"));
    m_page->ApplyFilters();
    EXPECT_FALSE(m_page->HasNoResults());
    Save(QStringLiteral("cat"), 1);
    // No ApplyFilters here: the page follows the service's collection by itself. "cat" misses the
    // search, so there is now a card to search and still no hit.
    EXPECT_TRUE(m_page->HasNoResults());
    EXPECT_EQ(m_page->TotalCount(), 1);
}

TEST_F(SavedWordsViewModelTest, SelectionAfterRebuildsAndThePinnedCard) {
    auto cat = Save(QStringLiteral("cat"), 1);
    auto cow = Save(QStringLiteral("cow"), 2);
    Save(QStringLiteral("dog"), 3);
    Init();
    EXPECT_EQ(m_page->SelectedCard()->OriginalWord(), QStringLiteral("dog")) << "first card of the first group";
    auto catVm = m_service->GetViewModel(cat);
    m_page->SetSelectedCard(catVm);
    m_page->SetSearchText(QStringLiteral("c"));
    m_page->ApplyFilters();
    EXPECT_EQ(m_page->SelectedCard(), catVm) << "still listed, still selected";
    // This search drops the selected cat from the list, so the selection falls to the one card
    // left.
    m_page->SetSearchText(QStringLiteral("cow"));
    m_page->ApplyFilters();
    EXPECT_EQ(m_page->SelectedCard()->Card(), cow);
    m_page->SetSearchText(QStringLiteral("zzz"));
    m_page->ApplyFilters();
    EXPECT_EQ(m_page->SelectedCard(), nullptr);

    // The selected card keeps its place while edited out of the search, until the selection moves.
    m_page->SetSearchText(QStringLiteral("c"));
    m_page->ApplyFilters();
    m_page->SetSelectedCard(catVm);
    // "kitten" has no "c" and no longer matches, yet it stays listed below the newer cow while
    // selected.
    catVm->SetOriginalWord(QStringLiteral("kitten"));
    EXPECT_EQ(Shown(), (QStringList{"cow", "kitten"}));
    m_page->SetSelectedCard(m_service->GetViewModel(cow));
    EXPECT_EQ(Shown(), QStringList{"cow"});
}

TEST_F(SavedWordsViewModelTest, MovingTheSelectionAcceptsAutofill) {
    auto cat = Save(QStringLiteral("cat"), 1);
    auto dog = Save(QStringLiteral("dog"), 2);
    Init();
    auto catVm = m_service->GetViewModel(cat);
    Utils::Gateway::LexinookResponse answer;
    answer.Headword = QStringLiteral("cat");
    // The answer fills the dictionary form and marks it as autofilled.
    catVm->ApplyDictionaryAnswer(answer, QStringLiteral("en"));
    m_page->SetSelectedCard(catVm);
    m_page->SetSelectedCard(nullptr);
    EXPECT_FALSE(catVm->AiFilledFields().empty()) << "deselecting keeps the marks";
    m_page->SetSelectedCard(catVm);
    // Going to another card accepts the fill: the marks go and the value stays on the card.
    m_page->SetSelectedCard(m_service->GetViewModel(dog));
    EXPECT_TRUE(catVm->AiFilledFields().empty());
    EXPECT_EQ(cat->DictionaryForm, QStringLiteral("cat"));
}

}  // namespace
