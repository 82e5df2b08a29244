/*
 * Runs a card's view model through filling its missing fields and writing its explanation, using
 * the real lookup code over a gateway with scripted answers and failures. Calls go from the view
 * model through the installed lookups to the gateway; results land on the shared card, failures on
 * the view model, and saves queue up in the fake service. The gateway and the lookups are
 * installed globally, so they have to be in place before a run and are taken out after each test.
 * RunSync drives a coroutine to its end, so the checks after it see the final state.
 */
#include "Core/SavedWords/ViewModels/CardLookups.h"
#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "FakeCardsService.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "Utils/Gateway/GatewayRecords.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Models::Card;
using Platform::RunSync;
using Utils::Gateway::LexinookResponse;
using ViewModels::CardViewModel;

namespace {

// The gateway as the card's fetches meet it: scripted answers or failures, counted calls.
class ScriptedGateway : public Utils::Gateway::API {
public:
    Platform::Task<std::optional<Utils::Gateway::DictionaryCatalogResponse>> GetDictionaryCatalog(
        Platform::CancellationToken) override {
        co_return std::nullopt;
    }
    Platform::Task<Utils::Gateway::WordContextTranslateResponse> TranslateWordContext(
        QString, QString, QString, QString, QString, QString, Platform::CancellationToken token) override {
        // Counted before the wait, so a call that is later cancelled or fails is counted too.
        ++translations;
        // A short real wait makes the coroutine suspend as a network call would and gives the
        // token a place to take effect.
        co_await Platform::Delay(std::chrono::milliseconds(5), token);
        if (failure) std::rethrow_exception(failure);
        Utils::Gateway::WordContextTranslateResponse response;
        // Markup the translator sent back: kept as text, as a card saved from a lookup keeps it.
        response.TranslationHtml = QStringLiteral("<span>The <u>dog</u> &amp; <img src=x onerror=alert(1)> barks.</span>");
        co_return response;
    }
    Platform::Task<LexinookResponse> Lexinook(QString word, QString, QString, QString, QString, QString, QString,
                                              QString, Platform::CancellationToken token) override {
        ++lookups;
        co_await Platform::Delay(std::chrono::milliseconds(5), token);
        if (failure) std::rethrow_exception(failure);
        LexinookResponse response;
        // The headword is derived from the word asked for, so a test can tell that the card's
        // dictionary form came from this answer.
        response.Headword = word.toLower();
        response.Definition = QStringLiteral("a domestic animal");
        response.Translation = QStringLiteral("dog");
        response.LanguageTag = QStringLiteral("de");
        co_return response;
    }
    QCoro::AsyncGenerator<QString> LexinookExplain(QString, QString, QString, QString, QString, QString,
                                                   Platform::CancellationToken) override {
        // The body of a generator does not run until its consumer asks for the first piece, so
        // this counts explanations that were really read.
        ++explanations;
        for (QString piece : pieces) co_yield piece;
        // Thrown after the pieces, so a scripted failure strikes when the text has already been
        // delivered.
        if (failure) std::rethrow_exception(failure);
    }

    // Shared by the translation, the lookup and the explanation. While it is null they answer
    // normally; once set, they keep failing until a test changes it.
    std::exception_ptr failure;
    QStringList pieces{QStringLiteral("A dog "), QStringLiteral("barks.")};
    int lookups = 0, translations = 0, explanations = 0;
};

class CardAutofillTest : public ::testing::Test {
protected:
    // The view model was already built with this card as a member. The fields set here reach it
    // because both hold the same card object.
    void SetUp() override {
        Utils::Gateway::GatewayAPIService::Install(m_gateway);
        ViewModels::ICardLookups::Install(std::make_shared<ViewModels::CardLookups>());
        // The online dictionaries keep answers for 30 minutes: every test asks for its own word.
        m_card->OriginalWord = QStringLiteral("Hund") +
                               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // This tag counts as no language, so the language is one of the gaps and the lookup may
        // replace it.
        m_card->LanguageTag = QStringLiteral("und");
        m_card->LongContextHtml = QStringLiteral("Der <u>Hund</u> bellt.");
    }
    // Undone in reverse order: the lookups go before the gateway they call.
    void TearDown() override {
        ViewModels::ICardLookups::Install(nullptr);
        Utils::Gateway::GatewayAPIService::Install(nullptr);
    }

    // The view model is declared last because it is built from the card and the service above it,
    // and it is destroyed before the service it was given.
    std::shared_ptr<ScriptedGateway> m_gateway = std::make_shared<ScriptedGateway>();
    Testing::FakeCardsService m_service;
    std::shared_ptr<Card> m_card = std::make_shared<Card>();
    std::shared_ptr<CardViewModel> m_vm = std::make_shared<CardViewModel>(m_card, m_service);
};

TEST_F(CardAutofillTest, CompletingFillsTheGapsAndMarksThem) {
    // The scripted answer has no pronunciation. A value that is already there must survive the run
    // and not be overwritten with nothing.
    m_card->Ipa = QStringLiteral("hʊnt");
    m_vm->SetErrorMessage(QStringLiteral("old failure"));
    RunSync(m_vm->CompleteAsync(false, {}));
    EXPECT_EQ(m_gateway->lookups, 1);
    EXPECT_EQ(m_gateway->translations, 1);
    EXPECT_EQ(m_card->DictionaryForm, m_card->OriginalWord.toLower());
    EXPECT_EQ(m_card->LanguageTag, QStringLiteral("de"));
    // The outer span is dropped, the underline and the escaped ampersand stay, and the image tag
    // is escaped so that it shows as plain text and is never markup.
    EXPECT_EQ(m_card->ContextTranslation,
              QStringLiteral("The <u>dog</u> &amp; &lt;img src=x onerror=alert(1)&gt; barks."));
    EXPECT_EQ(m_card->Ipa, QStringLiteral("hʊnt"));
    // The language changed as well, from undetermined to German, but it is not among the marked
    // fields.
    EXPECT_EQ(m_vm->AiFilledFields().size(), 4u) << "form, translation, definition and context translation";
    EXPECT_FALSE(m_vm->IsFetchingDictionaryData());
    EXPECT_EQ(m_vm->ErrorMessage(), std::nullopt);
    EXPECT_FALSE(m_service.queued.empty());

    // Nothing missing any more: nothing is fetched.
    RunSync(m_vm->CompleteAsync(false, {}));
    EXPECT_EQ(m_gateway->lookups, 1);
}

TEST_F(CardAutofillTest, FailuresBecomeTheCardsErrorState) {
    // The quota failure sets a flag and leaves the message empty; the other two pass on the text
    // of their exception and leave the flag down.
    const struct {
        const char* name;
        std::exception_ptr failure;
        bool quota;
        QString message;
    } cases[] = {
        {"quota", std::make_exception_ptr(Utils::Gateway::QuotaReachedException(QStringLiteral("402"))), true, {}},
        {"blocked content", std::make_exception_ptr(Utils::Gateway::ContentBlockedException(QStringLiteral("Not this one."))),
         false, QStringLiteral("Not this one.")},
        {"other", std::make_exception_ptr(Platform::InvalidData(QStringLiteral("odd answer"))), false,
         QStringLiteral("odd answer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = std::make_shared<Card>(*m_card);
        // Each case gets its own card and its own word, so neither a kept answer nor the error
        // state of the case before can decide the result.
        card->OriginalWord += QString::fromLatin1(c.name);
        auto vm = std::make_shared<CardViewModel>(card, m_service);
        m_gateway->failure = c.failure;
        RunSync(vm->CompleteAsync(false, {}));
        EXPECT_EQ(vm->IsQuotaReached(), c.quota);
        EXPECT_EQ(vm->ErrorMessage().value_or(QString()), c.message);
        // Both busy flags have to come down on the failure path too, or the card would look as if
        // it were still loading.
        EXPECT_FALSE(vm->IsFetchingDictionaryData());
        EXPECT_FALSE(vm->IsFetchingTranslation());
        if (c.quota) EXPECT_FALSE(vm->QuotaReachedTitle().value_or(QString()).isEmpty());
    }
}

TEST_F(CardAutofillTest, ACancelledRunLeavesTheErrorStateAlone) {
    m_vm->SetErrorMessage(QStringLiteral("old failure"));
    Platform::CancellationTokenSource source;
    // Cancelled before the run begins, so the token is already set when the view model first looks
    // at it.
    source.Cancel();
    // Cancellation comes out to the caller as an exception, unlike the failures above, which end
    // as state on the view model. The old message also stays, although a successful run clears it.
    EXPECT_THROW(RunSync(m_vm->CompleteAsync(true, source.Token())), Platform::OperationCanceled);
    EXPECT_EQ(m_vm->ErrorMessage(), QStringLiteral("old failure"));
    EXPECT_EQ(m_card->WordAudio(), nullptr);
}

TEST_F(CardAutofillTest, ExplanationsStreamIntoAnEmptyField) {
    RunSync(m_vm->GenerateExplanationAsync());
    EXPECT_EQ(m_card->Explanation, QStringLiteral("A dog barks."));
    EXPECT_EQ(m_service.queued.size(), 2u) << "every piece queues the save";
    m_vm->SetErrorMessage(QStringLiteral("kept"));
    // The field is filled by now, so this run returns early: the gateway still counts one
    // explanation, and the error message set just before is not cleared.
    RunSync(m_vm->GenerateExplanationAsync());
    EXPECT_EQ(m_gateway->explanations, 1);
    EXPECT_EQ(m_vm->ErrorMessage(), QStringLiteral("kept"));

    // A new card is needed here, because the first one has its explanation and would never reach
    // the failing gateway.
    auto fresh = std::make_shared<CardViewModel>(std::make_shared<Card>(), m_service);
    m_gateway->failure = std::make_exception_ptr(Utils::Gateway::QuotaReachedException(QStringLiteral("402")));
    RunSync(fresh->GenerateExplanationAsync());
    EXPECT_TRUE(fresh->IsQuotaReached());
}

}  // namespace
