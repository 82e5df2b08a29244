// Completing cards before export through the real card view models and lookups over a scripted
// gateway.
#include "Core/SavedWords/Export/CardPreparer.h"
#include "Core/SavedWords/ViewModels/CardLookups.h"
#include "FakeCardsService.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "support/MinimalGateway.h"
#include "support/RecordingCrashSink.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Export::CardExportOptions;
using Export::CardPreparationProgress;
using Export::CardPreparer;
using Models::Card;
using Platform::RunSync;
using ViewModels::CardViewModel;
using ViewModels::CardViewModelPtr;

namespace {

// Answers every word but those starting with "Fail", which fail like a broken connection.
class ScriptedGateway : public Lexiwand::Testing::MinimalGateway {
public:
    Platform::Task<Utils::Gateway::WordContextTranslateResponse> TranslateWordContext(
        QString contextHtml, QString, QString, QString, QString, QString, Platform::CancellationToken token) override {
        co_await Platform::Delay(std::chrono::milliseconds(2), token);
        // The context sent along has the word underlined, so this recognises the same cards as the
        // word check in the lookup below, and both calls fail for them.
        if (contextHtml.contains(u"<u>Fail")) throw Platform::InvalidData(QStringLiteral("broken answer"));
        Utils::Gateway::WordContextTranslateResponse response;
        response.TranslationHtml = QStringLiteral("<span>translated</span>");
        co_return response;
    }
    Platform::Task<Utils::Gateway::LexinookResponse> Lexinook(QString word, QString, QString, QString, QString,
                                                              QString, QString, QString,
                                                              Platform::CancellationToken token) override {
        // Recorded before the wait and the failure, so the list shows each attempt in order and
        // not just the successful ones.
        looked.push_back(word);
        co_await Platform::Delay(std::chrono::milliseconds(2), token);
        if (word.startsWith(u"Fail")) throw Platform::InvalidData(QStringLiteral("broken answer"));
        Utils::Gateway::LexinookResponse response;
        response.Headword = word.toLower();
        response.Definition = QStringLiteral("a definition");
        response.Translation = QStringLiteral("a translation");
        response.LanguageTag = QStringLiteral("de");
        co_return response;
    }
    Platform::Task<QByteArray> TTS(QString text, QString, Platform::CancellationToken) override {
        spoken.push_back(text);
        // The length is given because the data contains zero bytes; without it QByteArray would
        // stop at the first one.
        co_return QByteArray("ID3\x03\0\0\0\0\0\0 fake mp3 frames", 27);
    }

    std::vector<QString> looked;
    std::vector<QString> spoken;
};

class CardPreparerTest : public ::testing::Test {
protected:
    // The lookups call the gateway that is installed, so both have to be in place before a card is
    // prepared. TearDown removes them in reverse order.
    void SetUp() override {
        Utils::Gateway::GatewayAPIService::Install(m_gateway);
        ViewModels::ICardLookups::Install(std::make_shared<ViewModels::CardLookups>());
    }
    void TearDown() override {
        ViewModels::ICardLookups::Install(nullptr);
        Utils::Gateway::GatewayAPIService::Install(nullptr);
    }

    // Lookups are cached by word for a while: every test uses words of its own.
    CardViewModelPtr View(const QString& word, bool complete) {
        auto card = std::make_shared<Card>();
        card->OriginalWord =
            word + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // With an undetermined language and no form, definition or translation, the card starts
        // out incomplete. The branch below fills exactly these four, and the card then has no
        // missing fields, whether or not it has audio.
        card->LanguageTag = QStringLiteral("und");
        card->LongContextHtml = QStringLiteral("Der <u>") + card->OriginalWord + QStringLiteral("</u> bellt.");
        if (complete) {
            card->LanguageTag = QStringLiteral("de");
            // Made from the bare word without the test's name, so spoken text built from this form
            // is easy to predict.
            card->DictionaryForm = word.toLower();
            card->Definition = QStringLiteral("known");
            card->ContextTranslation = QStringLiteral("known");
        }
        return std::make_shared<CardViewModel>(card, m_service);
    }

    std::vector<CardPreparationProgress> Prepare(std::vector<CardViewModelPtr> views, CardExportOptions options,
                                                 int& incomplete, Platform::CancellationToken token = {},
                                                 std::function<void()> onProgress = {}) {
        std::vector<CardPreparationProgress> reports;
        // The callback captures local variables by reference. That works because RunSync does not
        // return before the coroutine has ended. If the preparation throws, the assignment does
        // not happen and the caller's number stays as it was.
        incomplete = RunSync(CardPreparer::PrepareAsync(
            std::move(views), options,
            [&](const CardPreparationProgress& p) {
                reports.push_back(p);
                if (onProgress) onProgress();
            },
            token));
        return reports;
    }

    std::shared_ptr<ScriptedGateway> m_gateway = std::make_shared<ScriptedGateway>();
    Core::SavedWords::Testing::FakeCardsService m_service;
};

TEST_F(CardPreparerTest, CompletesTheIncompleteCardsInTurnAndCountsWhatIsStillMissing) {
    const auto fillable = View(QStringLiteral("Hund"), false);
    const auto complete = View(QStringLiteral("Katze"), true);
    const auto failing = View(QStringLiteral("Fail"), false);
    CardExportOptions options;
    // Without word audio only missing fields make a card need work.
    options.WordAudio = false;
    // No count can be -1, so a result that was never written would be noticed.
    int incomplete = -1;
    const auto reports = Prepare({fillable, complete, failing}, options, incomplete);

    const QString stage = QStringLiteral("Completing cards…");
    // The total counts the cards that need work, so the complete one is left out and it is 2, not
    // 3. There is one report before the first card and one after each, from 0 of 2 to 2 of 2, and
    // a card that fails still counts as done.
    EXPECT_EQ(reports, (std::vector<CardPreparationProgress>{{stage, 0, 2}, {stage, 1, 2}, {stage, 2, 2}}));
    EXPECT_EQ(m_gateway->looked, (std::vector<QString>{fillable->OriginalWord(), failing->OriginalWord()}));
    EXPECT_TRUE(fillable->MissingFields().empty());
    EXPECT_EQ(complete->Card()->Definition, QStringLiteral("known"));
    // A card that could not be completed keeps its error on its view and goes out incomplete.
    EXPECT_FALSE(failing->MissingFields().empty());
    EXPECT_EQ(failing->ErrorMessage(), QStringLiteral("broken answer"));
    // Counted after the work: the filled card no longer adds to it, and only the failing one is
    // left.
    EXPECT_EQ(incomplete, 1);
    EXPECT_TRUE(m_gateway->spoken.empty());
}

TEST_F(CardPreparerTest, WantedWordAudioIsMadeForCardsWithoutIt) {
    const auto silent = View(QStringLiteral("Maus"), true);
    const auto voiced = View(QStringLiteral("Vogel"), true);
    int incomplete = -1;
    Prepare({voiced}, {}, incomplete);  // gives it its audio
    ASSERT_TRUE(voiced->DisplayWordAudioPath().has_value());
    // Forgets what the first run had spoken, so the list below shows the second run alone.
    m_gateway->spoken.clear();

    const auto reports = Prepare({silent, voiced}, {}, incomplete);
    const QString stage = QStringLiteral("Completing cards and making word audio…");
    // The bird already has its audio from the first run, so the total is 1. The stage text also
    // differs from the one used when no audio is wanted.
    EXPECT_EQ(reports, (std::vector<CardPreparationProgress>{{stage, 0, 1}, {stage, 1, 1}}));
    // The dictionary form is spoken with a full stop added, so maus becomes maus. and the longer
    // original word is not used.
    EXPECT_EQ(m_gateway->spoken, (std::vector<QString>{QStringLiteral("maus.")}));
    ASSERT_TRUE(silent->DisplayWordAudioPath().has_value());
    EXPECT_TRUE(QFileInfo(*silent->DisplayWordAudioPath()).size() > 0);
    EXPECT_EQ(incomplete, 0);
    EXPECT_TRUE(m_gateway->looked.empty()) << "complete cards are not looked up";
}

// Without a gateway every lookup and every spoken word fails with "not configured": a state of
// this installation, shown on the card, never a crash report (two a card used to be queued).
TEST_F(CardPreparerTest, WithoutAGatewayNothingIsReported) {
    // The lookups installed in SetUp stay, so the calls take the usual way and fail only when they
    // need the gateway.
    Utils::Gateway::GatewayAPIService::Install(nullptr);
    auto sink = std::make_shared<Lexiwand::Testing::RecordingCrashSink>();
    Platform::CrashReporting::SetSink(sink);
    // This is an initializer list, which has no index operator; hence the begin()[0] at the end.
    // The views are shared pointers, so the copies handed to the preparation refer to the same
    // objects that are checked afterwards.
    const auto cards = {View(QStringLiteral("Igel"), false), View(QStringLiteral("Dachs"), false),
                        View(QStringLiteral("Luchs"), true)};
    int incomplete = -1;
    Prepare(cards, {}, incomplete);
    // The sink is global, so it is taken out before the checks and does not collect reports from
    // later tests.
    Platform::CrashReporting::SetSink(nullptr);
    // The two cards with missing fields count. The third was complete and only failed to get its
    // audio, which does not make a card incomplete.
    EXPECT_EQ(incomplete, 2);
    EXPECT_TRUE(sink->Reports().isEmpty()) << sink->Reports().join(u'\n').toStdString();
    EXPECT_EQ(cards.begin()[0]->ErrorMessage(), QStringLiteral("Online services are not configured."));
}

TEST_F(CardPreparerTest, NothingToCompleteReportsNothing) {
    CardExportOptions options;
    options.WordAudio = false;
    int incomplete = -1;
    const auto reports = Prepare({View(QStringLiteral("Pferd"), true), View(QStringLiteral("Esel"), true)}, options,
                                 incomplete);
    // With no work to do there is no report at all, not even one of 0 out of 0, so a caller cannot
    // rely on getting a last report.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(incomplete, 0);
    EXPECT_TRUE(m_gateway->looked.empty());
    // An empty list is a valid input and gives 0. The progress callback is empty too, which this
    // call has to cope with.
    EXPECT_EQ(RunSync(CardPreparer::PrepareAsync({}, options, {}, {})), 0);
}

TEST_F(CardPreparerTest, CancellationStopsBeforeTheNextCard) {
    const auto first = View(QStringLiteral("Eins"), false);
    const auto second = View(QStringLiteral("Zwei"), false);
    CardExportOptions options;
    options.WordAudio = false;
    Platform::CancellationTokenSource source;
    std::vector<CardPreparationProgress> reports;
    // The task is kept and run further down. Its callback refers to the source and the list, so
    // both are declared before it and outlive it.
    auto prepare = CardPreparer::PrepareAsync(
        {first, second}, options,
        [&](const CardPreparationProgress& p) {
            reports.push_back(p);
            // Done becomes 1 after the first card and before the second, so cancelling here falls
            // exactly between the two. The reports stop at 0 of 2 and 1 of 2, and the second card
            // is never looked up.
            if (p.Done == 1) source.Cancel();
        },
        source.Token());
    EXPECT_THROW(RunSync(std::move(prepare)), Platform::OperationCanceled);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(m_gateway->looked, (std::vector<QString>{first->OriginalWord()}));
    // The second card is left as it was, while the work already done on the first is not asked for
    // again.
    EXPECT_FALSE(second->MissingFields().empty());

    // Cancelled before it starts: nothing is fetched.
    const auto third = View(QStringLiteral("Drei"), false);
    // A source of its own, cancelled before the task exists, so this part does not lean on the
    // state left by the first one.
    Platform::CancellationTokenSource cancelled;
    cancelled.Cancel();
    EXPECT_THROW(RunSync(CardPreparer::PrepareAsync({third}, options, {}, cancelled.Token())),
                 Platform::OperationCanceled);
    // Still the single lookup from the first part of the test.
    EXPECT_EQ(m_gateway->looked.size(), 1u);
}

}  // namespace
