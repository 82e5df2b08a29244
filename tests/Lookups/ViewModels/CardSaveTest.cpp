// Saving a looked-up word from its card into a real words.db (migrations applied, in a private
// folder): the automatic save, the toggle, the saved count and the revealed translation.

#include "Database/DatabaseController.h"
#include "Helpers/PackageHelper.h"
#include "Lookups/ViewModels/LookupViewModel.h"
#include "Lookups/Views/LexinookTemplate.h"
#include "Lookups/Views/WordTeachingTip.h"
#include "Services/CardsService.h"
#include "Services/MediaPlayerService.h"
#include "Sql/SqliteCommand.h"

#include "CardTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <opencv2/imgcodecs.hpp>
#include <sqlite3.h>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Lookups::ViewModels;
using namespace Lexiwand::Testing;
using Core::SavedWords::Models::CardPtr;
using Platform::RunSync;

// A 1920×1080 page of rendered text, as the capture hands it over (blue, green, red, alpha).
cv::Mat RenderedPage(bool dark) {
    // Format_ARGB32 keeps one 32-bit word per pixel, so on a little-endian machine the bytes lie
    // as blue, green, red, alpha, which is the order the four-channel matrix below reads them in.
    QImage page(1920, 1080, QImage::Format_ARGB32);
    page.fill(dark ? Qt::black : Qt::white);
    QPainter painter(&page);
    painter.setPen(dark ? Qt::white : Qt::black);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 28));
    painter.drawText(QRect(100, 180, 1700, 60), Qt::AlignLeft, QStringLiteral("They walked home. 猫が歩いた。"));
    painter.end();
    // The matrix built here only points at the pixels of the page, which are gone once this
    // function returns; clone() gives the caller a copy of its own. The row step is passed because
    // an image row may be padded.
    return cv::Mat(page.height(), page.width(), CV_8UC4, page.bits(), size_t(page.bytesPerLine())).clone();
}

// Gives each test a real database file of its own and a service over it. Rows and Exec reach that
// file through separate connections, so a test can compare the service's collection in memory with
// what was really written, or change the schema without the service taking part.
class CardSaveTest : public CardFixture {
protected:
    void SetUp() override {
        // The base comes first: it provides the controller, the settings and the crash sink that
        // the rest of the set-up and the cards use.
        CardFixture::SetUp();
        Database::DatabaseLocations locations = Database::DatabaseLocations::Default();
        locations.DatabasePath = folder.filePath(QStringLiteral("words.db"));
        // Backups and temporary files go to the same private folder, so they vanish with it.
        locations.BackupFolder = locations.TemporaryFolder = folder.path();
        databasePath = locations.DatabasePath;
        cards = std::make_unique<Services::CardsService>(locations);
        // Loaded() hands out a shared task, so a small coroutine awaits it to give RunSync a Task.
        // Waiting here means no test meets a collection that is still being read.
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(cards->Loaded()));
        // Both settings are fixed so that each test starts with no automatic save and with visible
        // translations; a test that wants otherwise sets it before it builds its card.
        settings.SetSaveWordsByDefault(false);
        settings.SetTranslatorHideTranslations(false);
    }
    void TearDown() override {
        // Cards held by queued work go first: they count with the service.
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
        // The service goes while the base fixture's gateway and crash sink are still installed,
        // and before the folder member deletes the database file.
        cards.reset();
        CardFixture::TearDown();
    }

    // Builds an unopened card over a blank page with one line of text. Another context for the
    // same word makes it a different card to save; the same word and context stand for the same
    // saved card.
    std::shared_ptr<LookupViewModel> Card(const QString& word = QStringLiteral("walked"),
                                          const QString& context = QStringLiteral("<span>They <u>walked</u> home.</span>")) {
        OCR::Models::OcrWordContext wordContext;
        wordContext.TrimmedWord = word;
        wordContext.ContextHtml = context;
        // The word covers x 160 to 280 and y 185 to 225, inside the context rectangle. The picture
        // test samples a pixel by these numbers, so they must change together.
        wordContext.WordViewBoxRect = wordContext.TrimmedWordViewBoxRect = cv::Rect2f(160, 185, 120, 40);
        wordContext.ContextBoundingRect = cv::Rect(100, 180, 900, 60);
        auto capture = std::make_shared<Lookups::Models::CaptureContext>(
            RenderedPage(false), std::nullopt, QRect(0, 0, 1920, 1080), QStringLiteral("game.exe"),
            QStringLiteral("A Game"), QStringLiteral("en"), 1.0);
        auto card = std::make_shared<LookupViewModel>(std::vector<OCR::Models::OcrWord>{}, capture, wordContext,
                                                      *controller, settings);
        // The card gets a bare pointer while the fixture keeps ownership, so the service must be
        // attached before Open and must outlive the work of the card.
        card->SetCardsService(cards.get());
        return card;
    }
    // Opens the card and waits for its fetch and any save it starts.
    void OpenAndSettle(const std::shared_ptr<LookupViewModel>& card, size_t expectedCards) {
        RunSync(card->Open());
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(WaitUntil([&] { return size_t(cards->Cards().Count()) == expectedCards; }, 10'000));
        // The condition never holds, so this waits out its full time. With zero expected cards the
        // wait above can pass at once, and this pause gives an unwanted or second save the time to
        // show itself.
        WaitUntil([] { return false; }, 50);
    }
    // Returns one string per row with the columns joined by a bar, and a database null spelled
    // NULL: a row of walked and en reads walked|en.
    QStringList Rows(const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(databasePath).constData(), &db);
        QStringList rows;
        sqlite3_exec(
            db, sql,
            [](void* out, int n, char** values, char**) {
                // The callback captures nothing, because SQLite takes a plain function pointer;
                // the list travels through the untyped first argument instead.
                QStringList row;
                for (int i = 0; i < n; ++i) row << (values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("NULL"));
                static_cast<QStringList*>(out)->append(row.join(u'|'));
                // Zero tells SQLite to go on; any other value would end the query after this row.
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }
    // Runs a statement on its own connection. Triggers are stored in the database file, so one
    // created here also acts on the inserts of the service.
    void Exec(const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(databasePath).constData(), &db);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the service
    // even where TearDown did not reset it.
    QTemporaryDir folder;
    QString databasePath;
    std::unique_ptr<Services::CardsService> cards;
};

// Opens two cards for the same word and context with the automatic save on. The second has to
// recognise the saved card and show its toggle as on without inserting another row.
TEST_F(CardSaveTest, DefaultSaveWritesOneCompleteCardPerWordAndContext) {
    settings.SetSaveWordsByDefault(true);
    UseList({Vendor(Answers([](const QString&) {
                 // The answer is handed out as pointer to const, but VendorAnswer created the
                 // object as non-const and fresh for this call, so casting and writing is legal.
                 // The language tag has to be added here because VendorAnswer leaves it out.
                 auto data = std::const_pointer_cast<Lookups::Models::LexinookData>(
                     std::dynamic_pointer_cast<const Lookups::Models::LexinookData>(VendorAnswer("walk")));
                 data->LexinookResponse.LanguageTag = QStringLiteral("en");
                 return data;
             })),
             Translator(Answers([](const QString&) { return TranslatorAnswer(QStringLiteral("Sie <u>gingen</u> heim.")); }))});
    auto first = Card();
    EXPECT_TRUE(first->IsSaveWordButtonChecked()) << "from the setting";
    OpenAndSettle(first, 1);
    auto second = Card();
    OpenAndSettle(second, 1);
    EXPECT_TRUE(second->IsSaveWordButtonChecked());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Cards"), QStringList{"1"}) << "saved once";

    // Each column has its source in the set-up: the form and definition come from the vendor's
    // answer, the program and title from the capture, and de from the default tag of
    // TranslatorAnswer. The context is stored without its outer span.
    EXPECT_EQ(Rows("SELECT OriginalWord, LanguageTag, DictionaryForm, Definition, ExecutableName, WindowTitle, "
                   "LongContextHtml, ContextTranslation, TranslationLanguageTag FROM Cards"),
              QStringList{"walked|en|walk|definition of walk|game.exe|A Game|They <u>walked</u> home.|"
                          "Sie <u>gingen</u> heim.|de"});
    // Joined in SQL, where one null makes the whole result null; a missing value would therefore
    // break the comparison of the parts below.
    const QStringList pictures = Rows("SELECT Filename || '|' || ResourceType || '|' || LanguageTag || '|' || "
                                      "ContextRect FROM Resources");
    ASSERT_EQ(pictures.size(), 1);
    const QStringList parts = pictures.front().split(u'|');
    EXPECT_EQ(parts.mid(1), (QStringList{"0", "en", "100,180,900,60"}));
    EXPECT_FALSE(parts[0].startsWith(u"temp")) << "made persistent";
    const cv::Mat saved = cv::imread(QFile::encodeName(Core::SavedWords::Models::Resource::PersistentPathOf(parts[0])).toStdString());
    // cv::Size is width by height: the whole page is stored, not a cut-out of the context.
    ASSERT_EQ(saved.size(), cv::Size(1920, 1080));
    // at() takes the row first, so this is x 220, y 186, just under the top edge of the word's
    // box; the pixel at 600, 600 is blank page. imread delivers blue first: yellow has almost no
    // blue while white has it in full.
    const cv::Vec3b marked = saved.at<cv::Vec3b>(186, 220), plain = saved.at<cv::Vec3b>(600, 600);
    EXPECT_LT(marked[0], 40) << "the word is marked yellow";
    EXPECT_GT(plain[0], 215);
}

// Goes through four stages on one database: save and un-save by hand, a save by hand that fails,
// an automatic save that fails, and one cut off by closing. The report counts add up over the
// stages because the sink is never emptied.
TEST_F(CardSaveTest, ToggleFollowsTheDatabaseAndAFailedSaveIsUncheckedAndReported) {
    UseList({Offline("walks")});
    auto card = Card();
    OpenAndSettle(card, 0);
    EXPECT_FALSE(card->IsSaveWordButtonChecked());

    RunSync(card->ToggleSaveWord());
    EXPECT_TRUE(card->IsSaveWordButtonChecked());
    EXPECT_EQ(cards->Cards().Count(), 1);
    RunSync(card->ToggleSaveWord());
    EXPECT_FALSE(card->IsSaveWordButtonChecked());
    EXPECT_EQ(cards->Cards().Count(), 0);
    // The collection is already empty above, but the row may leave the file later, so the file is
    // polled.
    ASSERT_TRUE(WaitUntil([&] { return Rows("SELECT COUNT(*) FROM Cards") == QStringList{"0"}; })) << "deleted";

    // Makes each insert into Cards fail while reading and deleting still work, so the save alone
    // is hit.
    Exec("CREATE TRIGGER ReadOnly BEFORE INSERT ON Cards BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;");
    // Started through the command: the failure must end as one report and an unchecked toggle,
    // since an exception leaving RunSync would fail the test.
    RunSync(card->ToggleSaveWordCommand().ExecuteAsync());
    EXPECT_FALSE(card->IsSaveWordButtonChecked()) << "nothing was saved";
    EXPECT_EQ(cards->Cards().Count(), 0);
    EXPECT_EQ(sink->Reports().size(), 1) << sink->Reports().join(u'\n').toStdString();

    // The automatic save: the same, where it used to fail silently with the toggle on.
    settings.SetSaveWordsByDefault(true);
    auto automatic = Card();
    // The toggle is on from the setting before anything has been written; it has to go off again
    // once the insert fails.
    EXPECT_TRUE(automatic->IsSaveWordButtonChecked());
    RunSync(automatic->Open());
    ASSERT_TRUE(WaitUntil([&] { return !automatic->IsSaveWordButtonChecked(); }, 10'000));
    EXPECT_EQ(sink->Reports().size(), 2);
    // A save cancelled by closing the card is no failure.
    Exec("DROP TRIGGER ReadOnly;");
    auto closed = Card(QStringLiteral("home"), QStringLiteral("<span>They walked <u>home</u>.</span>"));
    RunSync(closed->Open());
    RunSync(closed->Close(true));
    // Waits out the full time, so that a report arriving late would still be counted below.
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(sink->Reports().size(), 2);
}

TEST_F(CardSaveTest, SavedCountFollowsTheCollectionOnlyForWordsSavedBefore) {
    UseList({Offline("walks")});
    auto never = Card();
    OpenAndSettle(never, 0);
    EXPECT_EQ(never->SavedCardCount(), 0);
    RunSync(never->ToggleSaveWord());
    EXPECT_EQ(cards->Cards().Count(), 1);
    EXPECT_EQ(never->SavedCardCount(), 0) << "a word never saved before is not followed";

    // The context differs, so toggling this card adds a second saved card instead of removing the
    // first. Its count starts at 1 because the first is already in the collection.
    auto again = Card(QStringLiteral("walked"), QStringLiteral("<span>Yesterday we <u>walked</u> far away.</span>"));
    OpenAndSettle(again, 1);
    EXPECT_EQ(again->SavedCardCount(), 1);
    RunSync(again->ToggleSaveWord());
    EXPECT_EQ(cards->Cards().Count(), 2);
    EXPECT_EQ(again->SavedCardCount(), 2) << "follows the collection";
    RunSync(again->Close(true));
    // Un-saves the first card's own entry, taking the collection from 2 to 1; the closed card must
    // keep showing 2.
    RunSync(never->ToggleSaveWord());
    EXPECT_EQ(cards->Cards().Count(), 1);
    EXPECT_EQ(again->SavedCardCount(), 2) << "a closed card stops listening";
    EXPECT_TRUE(WaitUntil([&] { return Rows("SELECT COUNT(*) FROM Cards") == QStringList{"1"}; }));
}

TEST_F(CardSaveTest, RevealedTranslationFillsOnlyAnEmptyOneAndStaysEscaped) {
    settings.SetTranslatorHideTranslations(true);
    // Holds one tag that has to survive, one that has to be escaped and a bare ampersand, so each
    // treatment shows in the stored text.
    const QString hostile = QStringLiteral("Sie <u>gingen</u> <img src=x onerror=alert(1)> heim & fort.");
    auto translator = Translator(Answers([&](const QString&) { return TranslatorAnswer(hostile); }));
    UseList({translator});
    auto card = Card();
    OpenAndSettle(card, 0);
    RunSync(card->ToggleSaveWord());
    ASSERT_EQ(cards->Cards().Count(), 1);
    // This pointer refers to the card object in the collection, so the changes made by the reveal
    // below are visible through it.
    const CardPtr saved = cards->Cards()[0];
    EXPECT_FALSE(saved->ContextTranslation) << "hidden translations are not saved";

    const auto entry = (*card->EntriesItemsVM()->DictionaryEntries())[0];
    RunSync(entry->RevealTranslation());
    ASSERT_TRUE(saved->ContextTranslation);
    EXPECT_EQ(*saved->ContextTranslation,
              "Sie <u>gingen</u> &lt;img src=x onerror=alert(1)&gt; heim &amp; fort.");
    EXPECT_EQ(saved->TranslationLanguageTag, QStringLiteral("de"));
    // A change to a card that is already saved may still be waiting to be written; flushing first
    // makes the file current for the query.
    RunSync(cards->FlushPendingSavesAsync());
    EXPECT_EQ(Rows("SELECT ContextTranslation FROM Cards"), QStringList{*saved->ContextTranslation});

    saved->ContextTranslation = QStringLiteral("mine");
    RunSync(entry->RevealTranslation());
    EXPECT_EQ(saved->ContextTranslation, QStringLiteral("mine")) << "a translation already there stays";
}

}  // namespace

namespace {

TEST_F(CardSaveTest, TheCardShowsItsCountAndTheExplanationReachesTheSavedCard) {
    UseList({Vendor(Answers([](const QString&) { return VendorAnswer("walk"); }))});
    auto first = Card();
    OpenAndSettle(first, 0);
    RunSync(first->ToggleSaveWord());
    // A second context again, so two cards exist for the word and the count reaches 2. This card
    // was opened with one already saved, which is what lets its count follow the collection.
    auto second = Card(QStringLiteral("walked"), QStringLiteral("<span>Yesterday we <u>walked</u> far away.</span>"));
    OpenAndSettle(second, 1);
    RunSync(second->ToggleSaveWord());
    ASSERT_EQ(cards->Cards().Count(), 2);

    QWidget overlay;
    overlay.resize(1920, 1080);
    Lookups::Views::WordTeachingTip tip(second, nullptr, &overlay);
    EXPECT_EQ(second->SavedCardCount(), 2);
    EXPECT_EQ(tip.SavedCountBadge()->text(), QStringLiteral("2"));
    EXPECT_TRUE(tip.SaveButton()->isChecked());
    EXPECT_TRUE(tip.SaveButton()->toolTip().contains(u'\n')) << "the repeat line";
    tip.SaveButton()->click();  // asks the view model, which un-saves
    // The click returns at once. Both conditions are needed, because the collection can shrink
    // before the command has finished and the button has settled.
    ASSERT_TRUE(WaitUntil([&] { return cards->Cards().Count() == 1 && !second->ToggleSaveWordCommand().IsRunning(); }));
    EXPECT_FALSE(tip.SaveButton()->isChecked());
    EXPECT_EQ(tip.SavedCountBadge()->text(), QString()) << "one card left: no badge";

    // A finished explanation goes into the saved card once; one it has already stays.
    auto entry = (*first->EntriesItemsVM()->DictionaryEntries())[0];
    Lookups::Views::LexinookTemplate::SaveExplanationToSavedCard(QStringLiteral("walk"), *entry, QStringLiteral("Past of walk."));
    const CardPtr saved = cards->Cards()[0];
    EXPECT_EQ(saved->Explanation, QStringLiteral("Past of walk."));
    Lookups::Views::LexinookTemplate::SaveExplanationToSavedCard(QStringLiteral("walk"), *entry, QStringLiteral("Other."));
    EXPECT_EQ(saved->Explanation, QStringLiteral("Past of walk."));
}

}  // namespace

namespace {

TEST_F(CardSaveTest, AudioNeedsTheVendorsAnswerAndTheGateway) {
    UseList({Offline("walks"), Vendor(Answers([](const QString&) { return VendorAnswer("walk"); }))});
    auto card = Card();
    OpenAndSettle(card, 0);
    // Entries stand in the order of the list given to UseList: offline first, vendor second.
    const auto offline = (*card->EntriesItemsVM()->DictionaryEntries())[0];
    const auto vendor = (*card->EntriesItemsVM()->DictionaryEntries())[1];
    EXPECT_FALSE(offline->PlayHeadwordAudioCommand().CanExecute()) << "key 3 skips entries without the vendor's answer";
    EXPECT_TRUE(vendor->PlayHeadwordAudioCommand().CanExecute());
    // No gateway is configured here: no speech, nothing stored, nothing played, nothing reported.
    RunSync(vendor->PlayHeadwordAudio());
    RunSync(vendor->PlayContextAudio());
    EXPECT_FALSE(vendor->HeadwordAudio());
    EXPECT_FALSE(vendor->ContextAudio());
    EXPECT_EQ(Services::MediaPlayerService::Instance().Player(), nullptr);
    EXPECT_TRUE(sink->Reports().isEmpty()) << sink->Reports().join(u'\n').toStdString();
}

}  // namespace
