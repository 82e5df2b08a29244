/*
 * Runs the Anki sync against a fake AnkiConnect listening on a local port, with a real test
 * database, a real cards service and a clock that moves only when a test advances it. A typical
 * test stores cards through the fixture, blocks until a sync ends, then compares the outcome, the
 * requests the fake received, the notes, decks and media it now holds, and the recorded settings.
 * Property changes of the service built in SetUp are logged in order, so progress can be checked
 * too. The fake answers on its own thread, which is why its notes, decks and media are read under
 * its lock. A fake keeps its state within one test, so later syncs build on earlier ones.
 */
#include "Services/AnkiSyncService.h"

#include "Core/SavedWords/Export/LexiwandFlashV20NoteType.h"
#include "Core/Settings/SettingsController.h"
#include "Database/DatabaseTestSupport.h"
#include "FakeAnkiConnect.h"
#include "Helpers/PackageHelper.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "Services/CardsService.h"
#include "support/TestSupport.h"

#include <QDir>

#include <atomic>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Lexiwand;
using namespace std::chrono_literals;
using Core::SavedWords::Export::LexiwandFlashV20NoteType;
using Core::SavedWords::Models::Card;
using Core::SavedWords::Models::CardPtr;
using Core::SavedWords::Sync::AnkiConnectClient;
using Core::SavedWords::Sync::AnkiConnectException;
using Core::SavedWords::Sync::AnkiConnectStatus;
using Core::SavedWords::Sync::AnkiSyncOutcome;
using Core::SavedWords::Sync::AnkiSyncPreview;
using Platform::RunSync;
using Services::AnkiSyncService;
using Testing::FakeAnkiConnect;
using Testing::FakeAnkiNote;
using Testing::FakeAnkiReply;
using Testing::FakeAnkiRequest;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString, which these macros open when Qt was built with one. Failed comparisons then show
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const QString kStylesheet = QStringLiteral("_lexiwand-do-not-edit.css");

// The star after .apkg also catches files with a further suffix, so a leftover under a longer name
// counts as well.
QStringList LeftPackages() {
    return QDir(Helpers::PackageHelper::TemporaryFolderPath()).entryList({QStringLiteral("Lexiwand-*.apkg*")}, QDir::Files);
}

// Gives a card's GUID in the form expected in the LexiwandId field of its note: lower case,
// without braces.
QString GuidText(const CardPtr& card) { return card->GUID.toString(QUuid::WithoutBraces).toLower(); }

class AnkiSyncServiceTest : public Database::Testing::DatabaseFixture {
protected:
    // The order matters: the base fixture provides the database locations, the cards service must
    // finish loading before cards are added, and the sync service is built last, on top of the
    // settings, cards and clock.
    void SetUp() override {
        DatabaseFixture::SetUp();
        m_locations = Locations();
        m_cards = std::make_unique<Services::CardsService>(m_locations, m_clock);
        // Loaded() gives a shared task, so a small coroutine awaits it to make the Task that
        // RunSync drives. The shared task is a parameter, not a capture, and so lives in the
        // coroutine's own frame.
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_cards->Loaded()));
        m_settings.SetAnkiConnectPort(m_fake.Port());
        m_settings.SetAnkiSyncWordAudios(false);  // making audio needs the online service
        m_service = std::make_unique<AnkiSyncService>(m_settings, *m_cards, m_clock);
        // Without a context object the lambda runs directly on the thread that emits, and
        // m_changes has no lock, so notifications must arrive on the test's thread.
        QObject::connect(m_service.get(), &Platform::ObservableObject::PropertyChanged, [this](const QString& name) {
            // Values are read when the signal comes, which keeps passing states such as
            // "IsSyncing=true" or "value=1". Stages are logged as their bare text, and other
            // properties by name only.
            if (name == u"IsSyncing") m_changes << name + (m_service->IsSyncing() ? QStringLiteral("=true") : QStringLiteral("=false"));
            else if (name == u"ProgressStage") m_changes << m_service->ProgressStage();
            else if (name == u"ProgressMaximum") m_changes << QStringLiteral("max=%1").arg(m_service->ProgressMaximum());
            else if (name == u"ProgressValue") m_changes << QStringLiteral("value=%1").arg(m_service->ProgressValue());
            else m_changes << name;
        });
        // The temporary folder may already hold packages from elsewhere, so tests compare with
        // this list and do not expect an empty folder.
        m_packagesBefore = LeftPackages();
    }
    // Takes things down in reverse: the sync service uses the cards service, and that one uses the
    // database which the base fixture cleans up.
    void TearDown() override {
        m_service.reset();
        m_cards.reset();
        DatabaseFixture::TearDown();
    }

    // A stored card, complete unless `complete` is false (no context translation then).
    CardPtr AddCard(const QString& word, const QString& language, Sql::DateTime created, bool complete = true,
                    bool screenshot = false) {
        auto card = std::make_shared<Card>();
        if (screenshot) {
            Core::SavedWords::Models::Resource shot;
            // The "temp_" prefix is expected to be gone in Anki, where the first test looks for
            // "shot.jpg".
            shot.Filename = QStringLiteral("temp_shot.jpg");
            QDir().mkpath(QFileInfo(shot.FullPath()).absolutePath());
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            EXPECT_TRUE(image.save(shot.FullPath(), "JPG"));
            card->Resources.push_back(shot);
        }
        card->OriginalWord = word;
        card->DictionaryForm = word;
        card->Definition = QStringLiteral("a definition of ") + word;
        card->LanguageTag = language;
        card->LongContextHtml = QStringLiteral("Here is <u>") + word + QStringLiteral("</u>.");
        if (complete) card->ContextTranslation = QStringLiteral("translation");
        // Equal times make the card look never edited. Tests that need a later change go through
        // Edit.
        card->CreatedAt = card->UpdatedAt = created;
        // Hands back the card the service returns, which tests use from then on for its GUID and
        // for edits.
        return RunSync(m_cards->AddCardAsync(card));
    }
    // Edits a card and stores it at the clock's time, one minute on.
    void Edit(const CardPtr& card) {
        // Moving the clock first puts the edit after the last recorded sync; with the same time it
        // could not be told from a card already sent.
        m_clock.Advance(1min);
        card->Definition = QStringLiteral("edited");
        m_cards->UpdateCardDebounced(card);
        // Forces the debounced save through now, so that the edit is stored before the test goes
        // on.
        RunSync(m_cards->FlushPendingSavesAsync());
    }
    // Blocks until the sync ends. Its exceptions come out here, so callers can catch them as from
    // a plain call.
    AnkiSyncOutcome Sync() { return RunSync(m_service->SyncAsync({})); }
    // A morning in December 2025, before the manual clock's start at 2026-01-01. Cards created on
    // such a day are therefore older than any sync a test records.
    static Sql::DateTime Day(int day) { return Sql::DateTime::FromParts(2025, 12, day, 9, 30); }
    // If the file can't be opened the expectation fails and the result is empty, so a test that
    // relies on the content should also check that it is not empty.
    static QByteArray PackagedStylesheet() {
        QFile file(LexiwandFlashV20NoteType::GetBaseStylesheet().FullPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Answers one action with a canned reply and leaves the others to the fake's normal handling,
    // which nullopt selects. The captures are copies because the hook is called long after this
    // method returns.
    void FailAction(const QString& action, FakeAnkiReply reply) {
        m_fake.SetHook([action, reply](const FakeAnkiRequest& r) -> std::optional<FakeAnkiReply> {
            if (r.Action() == action) return reply;
            return std::nullopt;
        });
    }

    Database::DatabaseLocations m_locations;
    Platform::ManualClock m_clock;
    // Must be declared before m_container, whose path comes from it. Members are destroyed in
    // reverse, so the folder is removed after the container is gone.
    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container,
                                                  OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    FakeAnkiConnect m_fake;
    std::unique_ptr<Services::CardsService> m_cards;
    std::unique_ptr<AnkiSyncService> m_service;
    QStringList m_changes;
    QStringList m_packagesBefore;
};

TEST_F(AnkiSyncServiceTest, FirstSyncImportsEveryCardAndRecordsItsStart) {
    const CardPtr cat = AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1), true, true);
    const CardPtr haus = AddCard(QStringLiteral("Haus"), QStringLiteral("de"), Day(2), false);
    m_clock.Advance(std::chrono::microseconds(1'234'567));
    // The package holds screenshots: the user's alone while Anki reads it.
    std::atomic<int> packageMode{0};  // set on the stand-in's thread
    m_fake.SetHook([&packageMode](const FakeAnkiRequest& request) -> std::optional<FakeAnkiReply> {
        // The mode has to be taken while the request is being answered, since the package is
        // deleted before the sync returns.
        if (request.Action() == u"importPackage")
            packageMode = int(QFileInfo(QString::fromStdString(request.Json["params"]["path"].get<std::string>())).permissions());
        return std::nullopt;
    });

    const AnkiSyncOutcome outcome = Sync();
    // Qt reports the process's own rights as the User flags beside the Owner flags, so a file with
    // mode 0600 gives exactly these four. A mode still at 0 would mean that no import was seen.
    EXPECT_EQ(packageMode.load(),
              int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));

    // In the outcome the first number is the words sent, the two flags after it tell whether the
    // AnkiWeb sync was done or failed, the fifth value counts notes newly tagged as removed, and
    // the last is true when the check for deleted words could not be completed.
    EXPECT_EQ(outcome, (AnkiSyncOutcome{2, false, false, 1, 0, false}));
    // The import brought the stylesheet along, so it is not stored again.
    EXPECT_EQ(m_fake.Actions(), (QStringList{"requestPermission", "deckNames", "importPackage", "retrieveMediaFile",
                                             "findNotes", "notesInfo"}));
    // The package went through a temporary file that is gone now.
    const QString path = QString::fromStdString(m_fake.Requests()[2].Json["params"]["path"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Lexiwand-[0-9a-f]{32}\\.apkg$")).match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(Helpers::PackageHelper::TemporaryFolderPath()).absoluteFilePath());
    EXPECT_EQ(LeftPackages(), m_packagesBefore);
    {
        std::lock_guard lock(m_fake.Lock());
        // Stops the test on a wrong count, because Notes[0] is indexed further down.
        ASSERT_EQ(m_fake.Notes.size(), 2);
        QStringList ids, decks;
        for (const FakeAnkiNote& note : m_fake.Notes) {
            ids << note.Fields.value(QStringLiteral("LexiwandId"));
            decks << note.Deck;
            EXPECT_EQ(note.NoteType, QStringLiteral("Lexiwand Flash v2.0"));
            EXPECT_FALSE(note.Tags.contains(QStringLiteral("lexiwand::removed")));
        }
        EXPECT_EQ(ids, (QStringList{GuidText(cat), GuidText(haus)}));
        EXPECT_EQ(decks, (QStringList{"Lexiwand::Japanese", "Lexiwand::German"}));
        EXPECT_TRUE(m_fake.Decks.contains(QStringLiteral("Lexiwand")));
        EXPECT_EQ(m_fake.Media.value(kStylesheet), PackagedStylesheet());
        // JPEG data begins with these two bytes, so this shows that the picture itself arrived and
        // not just its name.
        EXPECT_TRUE(m_fake.Media.value(QStringLiteral("shot.jpg")).startsWith("\xff\xd8"));
        EXPECT_EQ(m_fake.Notes[0].Fields.value(QStringLiteral("Image")), QStringLiteral("<img src=\"shot.jpg\" alt=\"\">"));
    }
    // The clock was moved 1,234,567 microseconds from midnight, which is 1.234567 seconds. The
    // stamp has seven decimals, hence the final 0, while the check of LastSyncedAt below compares
    // whole milliseconds.
    EXPECT_EQ(m_settings.AnkiSyncLastSyncedAt(), QStringLiteral("2026-01-01T00:00:01.2345670Z"));
    EXPECT_EQ(m_settings.AnkiSyncedOptions(), QStringLiteral("False|False|0"));
    ASSERT_TRUE(m_service->LastSyncedAt());
    EXPECT_EQ(m_service->LastSyncedAt()->toMSecsSinceEpoch(),
              std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.UtcNow().time_since_epoch()).count());
    EXPECT_EQ(m_changes.first(), QStringLiteral("IsSyncing=true"));
    // IsSyncing turns false last, so whoever reacts to the end of a sync already reads the new
    // time.
    EXPECT_EQ(m_changes.mid(m_changes.size() - 3),
              (QStringList{"LastSyncedAt", "HasSyncedBefore", "IsSyncing=false"}));
    // Stage texts are the log entries that end in an ellipsis, which separates them from names,
    // maxima and values.
    const QStringList stages = m_changes.filter(QRegularExpression(QStringLiteral("…$")));
    EXPECT_EQ(stages, (QStringList{"Collecting words…", "Completing cards…", "Building the Anki package…",
                                   "Importing into Anki…", "Checking notes of deleted words…"}));
    // Building counts the stylesheet and the screenshot as the writer packs them, on this thread.
    const qsizetype building = m_changes.indexOf(QStringLiteral("Building the Anki package…"));
    const qsizetype importing = m_changes.indexOf(QStringLiteral("Importing into Anki…"));
    ASSERT_LT(building, importing);
    // Keeps only what was logged between the two stages: with building at index 5 and importing at
    // 9, entries 6 to 8.
    const QStringList buildSteps = m_changes.mid(building + 1, importing - building - 1);
    EXPECT_TRUE(buildSteps.contains(QStringLiteral("max=2"))) << buildSteps.join(u',').toStdString();
    EXPECT_EQ(buildSteps.last(), QStringLiteral("value=2")) << buildSteps.join(u',').toStdString();
    EXPECT_FALSE(m_service->IsSyncing());
}

TEST_F(AnkiSyncServiceTest, LaterSyncsSendWhatChangedWhileAnkiHasOurDecks) {
    const CardPtr cat = AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1));
    const CardPtr dog = AddCard(QStringLiteral("犬"), QStringLiteral("ja"), Day(2));
    EXPECT_EQ(m_service->PreviewPendingWords(), (AnkiSyncPreview{2, 0, 0}));
    Sync();
    // Both cards date from before the recorded sync and the options are unchanged, so neither is
    // due.
    EXPECT_TRUE(m_service->PendingWords().empty());

    Edit(dog);
    m_clock.Advance(1min);
    const CardPtr bird = AddCard(QStringLiteral("鳥"), QStringLiteral("ja"), Sql::DateTime::FromTimePoint(m_clock.UtcNow()), false);
    EXPECT_EQ(m_service->PendingWords(), (std::vector<CardPtr>{dog, bird}));
    // Two words wait: an edited one that Anki already has, and a new one without a translation.
    // Each of the three counts comes to 1.
    EXPECT_EQ(m_service->PreviewPendingWords(), (AnkiSyncPreview{1, 1, 1}));
    EXPECT_EQ(Sync().WordCount, 2);
    {
        std::lock_guard lock(m_fake.Lock());
        // Two notes plus the new one make three, so the edited card updated its note in place
        // instead of adding a second.
        EXPECT_EQ(m_fake.Notes.size(), 3);
        EXPECT_EQ(m_fake.Notes[1].Fields.value(QStringLiteral("Definition")), QStringLiteral("edited"));
    }

    // A changed option sends everything again.
    m_settings.SetAnkiSyncReverseCards(true);
    EXPECT_EQ(m_service->CurrentOptionsStamp(), QStringLiteral("False|True|0"));
    EXPECT_EQ(m_service->PendingWords().size(), 3u);
    // Going back to the old value restores the recorded stamp "False|False|0". It is the stamp
    // that is compared, so switching an option there and back leaves nothing to send.
    m_settings.SetAnkiSyncReverseCards(false);
    EXPECT_TRUE(m_service->PendingWords().empty());

    // An Anki without our decks gets every card, whatever was recorded.
    {
        std::lock_guard lock(m_fake.Lock());
        // Only the deck list is replaced and the notes stay. PendingWords was empty just before,
        // yet all three cards go out, so the missing decks alone decide this.
        m_fake.Decks = QStringList{QStringLiteral("Default")};
    }
    EXPECT_EQ(Sync().WordCount, 3);
}

TEST_F(AnkiSyncServiceTest, OurDecksAreKnownByNameInAnyCase) {
    struct Case {
        const char* name;
        bool ours;
    };
    // A deck is ours if its name is the bare program name or starts with that name and two colons,
    // ignoring case. A single colon or a space after the name is not enough.
    for (const Case& c : std::vector<Case>{{"Lexiwand", true},
                                           {"lexiwand::Japanese", true},
                                           {"LEXIWAND::", true},
                                           {"Lexiwand Old", false},
                                           {"Lexiwand:", false},
                                           {"MyLexiwand", false},
                                           {"Default", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnkiSyncService::IsProgramDeck(QString::fromUtf8(c.name)), c.ours);
    }
}

TEST_F(AnkiSyncServiceTest, NothingToSendStillTagsNotesOfDeletedWords) {
    const CardPtr cat = AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1));
    Sync();
    const QString lastSync = m_settings.AnkiSyncLastSyncedAt();
    const QString note = QStringLiteral("Lexiwand Flash v2.0");
    // A well-formed id that belongs to no stored card, as a note has once its word was deleted.
    const QString gone = QStringLiteral("0f0e0d0c-0000-4000-8000-000000000001");
    m_fake.AddNote({101, {}, note, {{"LexiwandId", gone}}, {"leech"}, {}});
    m_fake.AddNote({102, {}, note, {{"LexiwandId", gone.toUpper()}}, {"Lexiwand::Removed"}, {}});  // already tagged
    m_fake.AddNote({103, {}, note, {{"LexiwandId", {}}}, {}, {}});                                  // no identity
    m_fake.AddNote({104, {}, note, {{"Word", "x"}}, {}, {}});                                        // no such field
    m_fake.AddNote({105, {}, QStringLiteral("Basic"), {{"LexiwandId", gone}}, {}, {}});             // not our note type
    {
        std::lock_guard lock(m_fake.Lock());
        m_fake.Notes[0].Tags << QStringLiteral("lexiwand::removed");  // the word came back
    }
    const int importsBefore = m_fake.ImportCount;

    // Only note 101 is newly tagged, so the count is 1. Taking the tag off the returned word's
    // note is not counted, and with no words sent there is no import and the last sync time stays.
    EXPECT_EQ(Sync(), (AnkiSyncOutcome{0, false, false, 0, 1, false}));
    EXPECT_EQ(m_fake.ImportCount, importsBefore);
    EXPECT_EQ(m_settings.AnkiSyncLastSyncedAt(), lastSync);
    {
        std::lock_guard lock(m_fake.Lock());
        QHash<int64_t, QStringList> tags;
        for (const FakeAnkiNote& n : m_fake.Notes) tags[n.Id] = n.Tags;
        EXPECT_TRUE(tags[m_fake.Notes[0].Id].isEmpty());
        EXPECT_EQ(tags[101], (QStringList{"leech", "lexiwand::removed"}));
        // The existing tag is recognised in another case and left as it was, with no second
        // spelling added.
        EXPECT_EQ(tags[102], QStringList{"Lexiwand::Removed"});
        EXPECT_TRUE(tags[103].isEmpty());
        EXPECT_TRUE(tags[104].isEmpty());
        EXPECT_TRUE(tags[105].isEmpty());
    }
    AnkiConnectClient client(m_fake.Port());
    EXPECT_EQ(RunSync(m_service->MarkRemovedNotesAsync(client, {})), 0);
    // Looks only at requests from the last search on, because the earlier sync did send addTags.
    EXPECT_FALSE(m_fake.Actions().mid(m_fake.Actions().lastIndexOf("findNotes")).contains("addTags"));
}

TEST_F(AnkiSyncServiceTest, AnUnreadableCardRowNeverTagsNotesAsRemoved) {
    AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1));
    AddCard(QStringLiteral("犬"), QStringLiteral("ja"), Day(2));
    Sync();
    // The next start cannot read the first card's row: the service holds one card of two.
    m_service.reset();
    m_cards.reset();
    {
        auto connection = Database::DatabaseController(m_locations).GetConnection();
        connection.Open();
        // SQLite stores the text as given, but it can't be read as a date at the next load. The
        // row stays in the table while its card is missing from memory.
        ASSERT_EQ(sqlite3_exec(connection.Handle(), "UPDATE Cards SET CreatedAt = 'soon' WHERE OriginalWord = '猫';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    m_cards = std::make_unique<Services::CardsService>(m_locations, m_clock);
    // The logger from SetUp was connected to the old service, so m_changes gets nothing from this
    // one.
    m_service = std::make_unique<AnkiSyncService>(m_settings, *m_cards, m_clock);
    ASSERT_EQ(m_cards->Cards().Count(), 0) << "not loaded yet: the sync waits for the load";

    const AnkiSyncOutcome nothingToSend = Sync();
    EXPECT_EQ(m_cards->Cards().Count(), 1);
    // The note of the unreadable card looks just like one whose word was deleted. No tag may be
    // set while loaded cards and stored rows disagree, and the last flag reports the skipped
    // check.
    EXPECT_EQ(nothingToSend, (AnkiSyncOutcome{0, false, false, 0, 0, true}));
    Edit(m_cards->Cards()[0]);
    const AnkiSyncOutcome oneSent = Sync();
    EXPECT_EQ(oneSent, (AnkiSyncOutcome{1, false, false, 0, 0, true}));
    EXPECT_FALSE(m_fake.Actions().contains(QStringLiteral("addTags")));
    {
        std::lock_guard lock(m_fake.Lock());
        for (const FakeAnkiNote& note : m_fake.Notes) EXPECT_TRUE(note.Tags.isEmpty()) << note.Id;
    }
    AnkiConnectClient client(m_fake.Port());
    // Called directly, the check throws; within a sync the same condition only sets the flag in
    // the outcome.
    EXPECT_THROW(RunSync(m_service->MarkRemovedNotesAsync(client, {})), Platform::InvalidOperation);
}

TEST_F(AnkiSyncServiceTest, StylesheetIsStoredOnlyWhenAnkisCopyDiffers) {
    const QByteArray packaged = PackagedStylesheet();
    ASSERT_FALSE(packaged.isEmpty());
    AnkiConnectClient client(m_fake.Port());
    struct Case {
        const char* name;
        std::optional<QByteArray> inAnki;
        bool stored;
    };
    QByteArray oneByteOff = packaged;
    // Flips one bit in the middle and keeps the length, so comparing sizes or just the ends would
    // miss the difference.
    oneByteOff[oneByteOff.size() / 2] = char(oneByteOff[oneByteOff.size() / 2] ^ 1);
    for (const Case& c : std::vector<Case>{{"missing", std::nullopt, true},
                                           {"equal", packaged, false},
                                           {"one byte differs", oneByteOff, true},
                                           {"longer", packaged + "\n", true}}) {
        SCOPED_TRACE(c.name);
        {
            // The lock is released before the service call, during which the fake works with its
            // media on its own thread.
            std::lock_guard lock(m_fake.Lock());
            m_fake.Media.remove(kStylesheet);
            if (c.inAnki) m_fake.Media[kStylesheet] = *c.inAnki;
        }
        // Earlier cases leave their requests in the list, so each case looks only at those after
        // this count.
        const qsizetype before = m_fake.Requests().size();
        RunSync(m_service->BringBaseStylesheetUpToDateAsync(client, {}));
        EXPECT_EQ(m_fake.Actions().mid(before).contains(QStringLiteral("storeMediaFile")), c.stored);
        std::lock_guard lock(m_fake.Lock());
        EXPECT_EQ(m_fake.Media.value(kStylesheet), packaged);
    }
}

TEST_F(AnkiSyncServiceTest, ProbeFailuresStopTheSyncBeforeItStarts) {
    AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1));
    m_fake.Permission = QStringLiteral("denied");
    try {
        Sync();
        ADD_FAILURE() << "no failure";
    } catch (const AnkiConnectException& e) {
        EXPECT_EQ(e.Status(), AnkiConnectStatus::PermissionDenied);
        EXPECT_EQ(e.Message(), QStringLiteral("PermissionDenied"));
    }
    // TCP ports end at 65535, so this one is refused before anything is sent. The single
    // requestPermission seen below comes from the first attempt.
    m_settings.SetAnkiConnectPort(70000);
    EXPECT_THROW(Sync(), Platform::ArgumentError);
    EXPECT_EQ(m_fake.Actions(), QStringList{"requestPermission"});
    // Neither attempt got as far as setting IsSyncing, so an observer sees no sync begin and end.
    EXPECT_TRUE(m_changes.isEmpty());
}

TEST_F(AnkiSyncServiceTest, FailuresAfterTheImportAreReportedInTheOutcome) {
    AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1));
    m_settings.SetAnkiSyncToAnkiWeb(true);
    m_fake.SetHook([](const FakeAnkiRequest& r) -> std::optional<FakeAnkiReply> {
        // AnkiConnect reports errors in the JSON body, here with HTTP status 200, so the failure
        // has to be found in the reply's content.
        if (r.Action() == u"findNotes") return FakeAnkiReply{200, R"({"result":null,"error":"collection closed"})"};
        if (r.Action() == u"sync") return FakeAnkiReply{200, R"({"result":null,"error":"AnkiWeb login required"})"};
        return std::nullopt;
    });
    // The import itself worked: one word is counted and the time is recorded. The two later
    // failures show up as flags instead of an exception.
    EXPECT_EQ(Sync(), (AnkiSyncOutcome{1, false, true, 0, 0, true}));
    EXPECT_FALSE(m_settings.AnkiSyncLastSyncedAt().isEmpty());

    m_fake.SetHook({});
    m_clock.Advance(1min);
    // Without a recorded time the card is due again, so the second sync has one word to send.
    m_settings.SetAnkiSyncLastSyncedAt({});
    EXPECT_EQ(Sync(), (AnkiSyncOutcome{1, true, false, 0, 0, false}));
    EXPECT_EQ(m_fake.Actions().last(), QStringLiteral("sync"));
}

TEST_F(AnkiSyncServiceTest, FailedOrCancelledSyncRecordsNothingAndLeavesNoPackage) {
    AddCard(QStringLiteral("猫"), QStringLiteral("ja"), Day(1));
    struct Case {
        const char* name;
        FakeAnkiReply importReply;
        QString message;
    };
    for (const Case& c : std::vector<Case>{
             {"import false", {200, R"({"result":false,"error":null})"}, "importPackage returned false"},
             {"import error", {200, R"({"result":null,"error":"Import failed"})"}, "Import failed"},
         }) {
        SCOPED_TRACE(c.name);
        m_changes.clear();
        FailAction(QStringLiteral("importPackage"), c.importReply);
        try {
            Sync();
            ADD_FAILURE() << "no failure";
        } catch (const AnkiConnectException& e) {
            EXPECT_EQ(e.Status(), AnkiConnectStatus::Rejected);
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(m_changes.filter(QStringLiteral("IsSyncing")), (QStringList{"IsSyncing=true", "IsSyncing=false"}));
        // With no time recorded the card remains due, which lets the next case reach the import
        // again.
        EXPECT_TRUE(m_settings.AnkiSyncLastSyncedAt().isEmpty());
        EXPECT_EQ(LeftPackages(), m_packagesBefore);
    }

    // Cancelled while Anki imports: the caller's cancellation ends the sync.
    FailAction(QStringLiteral("importPackage"), FakeAnkiReply{.Stall = true});
    Platform::CancellationTokenSource cancel;
    // The last request of the previous case was also importPackage. Without this count the wait
    // below would be satisfied at once, before the new sync had reached its import.
    const qsizetype before = m_fake.Requests().size();
    auto sync = m_service->SyncAsync(cancel.Token());
    ASSERT_TRUE(Testing::WaitUntil([&] {
        const QStringList actions = m_fake.Actions();
        return actions.size() > before && actions.last() == u"importPackage";
    }, 20000));
    EXPECT_TRUE(m_service->IsSyncing());
    // The package must still exist while Anki is reading it, so there is exactly one more file
    // than before the test.
    EXPECT_EQ(LeftPackages().size(), m_packagesBefore.size() + 1);
    cancel.Cancel();
    EXPECT_THROW(RunSync(std::move(sync)), Platform::OperationCanceled);
    EXPECT_FALSE(m_service->IsSyncing());
    EXPECT_TRUE(m_settings.AnkiSyncLastSyncedAt().isEmpty());
    EXPECT_EQ(LeftPackages(), m_packagesBefore);
}

TEST_F(AnkiSyncServiceTest, ResetAndBrowseTalkToAnkiOnTheCurrentPort) {
    RunSync(m_service->ShowRemovedNotesAsync({}));
    EXPECT_EQ(m_fake.Requests().last().Body,
              R"({"action":"guiBrowse","version":6,"params":{"query":"tag:lexiwand::removed"}})");
    RunSync(m_service->ResetTemplatesAsync({}));
    const nlohmann::json model = m_fake.Requests().last().Json["params"]["model"];
    EXPECT_EQ(model["name"], "Lexiwand Flash v2.0");
    const auto noteType = LexiwandFlashV20NoteType::Build();
    // Ends the test on a differing number, since reading a missing key from a const JSON object is
    // undefined in nlohmann's library.
    ASSERT_EQ(model["templates"].size(), noteType.CardTypes().size());
    for (const auto& type : noteType.CardTypes()) {
        SCOPED_TRACE(type.Name.toStdString());
        const nlohmann::json& sent = model["templates"][type.Name.toStdString()];
        EXPECT_EQ(sent["Front"], type.QuestionFormat.toStdString());
        EXPECT_EQ(sent["Back"], type.AnswerFormat.toStdString());
        // Nothing but the two sides is sent for a card type.
        EXPECT_EQ(sent.size(), 2u);
    }
    EXPECT_EQ(RunSync(m_service->ProbeAsync({})), AnkiConnectStatus::Ready);
}

}  // namespace
