// The saved-words page on 10,000 real cards (seeded by lexiwand-cards), against peers in
// the same run:
//   load    the cards service's start-up read of both tables, against Debian's sqlite3 shell
//           dumping both tables to /dev/null (target: at most 2x);
//   search  an all-field search of the page, against an in-memory SQLite LIKE scan of the same
//           columns (target for ASCII: at most 2x; accented and CJK queries reported);
//   group   a full rebuild of the grouped list, by date and by frequency (target: under 50 ms).
// Usage: saved_words DB [load|search|group]   (seed DB first; a phase name runs that phase alone,
// for profiling)
#include "../support/MedianTime.h"
#include "Core/SavedWords/Search/SearchQuery.h"
#include "Core/SavedWords/ViewModels/GroupedCardsCollection.h"
#include "Database/CardDataStore.h"
#include "Database/DatabaseController.h"
#include "Platform/Tasks.h"
#include "Services/CardsService.h"
#include "Sql/SqliteCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Lexiwand;
using Core::SavedWords::Models::Card;
using Core::SavedWords::Models::CardPtr;

namespace {

constexpr char kLikeScan[] =
    "SELECT COUNT(*) FROM Cards WHERE DictionaryForm LIKE $1 OR OriginalWord LIKE $1 OR WordTranslation LIKE $1 "
    "OR Reading LIKE $1 OR Transliteration LIKE $1 OR Ipa LIKE $1 OR PartOfSpeech LIKE $1 OR Gender LIKE $1 "
    "OR CefrLevel LIKE $1 OR Synonyms LIKE $1 OR Inflection LIKE $1 OR UsageLabels LIKE $1 OR Definition LIKE $1 "
    "OR ContextTranslation LIKE $1 OR ExecutableName LIKE $1 OR WindowTitle LIKE $1 OR LanguageTag LIKE $1 "
    "OR LongContextHtml LIKE $1;";

// The cards service's read of both tables, five times (each run's cards are released before the
// clock starts: a start-up load has none to free), against the sqlite3 shell dumping them.
std::vector<CardPtr> BenchLoad(Database::DatabaseController& controller, const QString& database, bool timed) {
    std::vector<CardPtr> cards;
    const auto load = [&] {
        Sql::SqliteConnection connection = controller.GetConnection();
        cards = Platform::RunSync(Database::CardDataStore::GetAllCardsAsync(connection)).Cards;
    };
    if (!timed) {
        load();
        return cards;
    }
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        cards = {};
        times.push_back(Bench::MedianMs(1, load));
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    const double dump = Bench::MedianMs(5, [&] {
        QProcess sqlite;
        sqlite.setStandardOutputFile(QProcess::nullDevice());
        sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT * FROM Cards; SELECT * FROM Resources;")});
        sqlite.waitForFinished(-1);
    });
    std::printf("load %zu cards: %.1f ms (%.1f…%.1f); sqlite3 dump %.1f ms; ratio %.2f (target <= 2)\n", cards.size(),
                times[2], times.front(), times.back(), dump, times[2] / dump);
    // The first load maps fresh memory for every card (a page fault per 4 KiB) and warms caches;
    // later ones reuse what the previous run freed. The shell starts afresh every time.
    std::printf("first load in the process: %.1f ms; ratio %.2f\n", first, first / dump);
    return cards;
}

// Every card through the page's query, against SQLite scanning the same rows in memory with LIKE.
// The first search after a load also strips every card's context of its markup: reported apart.
void BenchSearch(Database::DatabaseController& controller, const std::vector<CardPtr>& cards) {
    Sql::SqliteConnection memory(Sql::SqliteConnectionOptions{QStringLiteral(":memory:"), Sql::SqliteJournalMode::Delete});
    memory.Open();
    {
        Sql::SqliteConnection disk = controller.GetConnection();
        disk.Open();
        disk.BackupDatabase(memory);
    }
    bool first = true;
    for (const QString& text : {QStringLiteral("tion"), QStringLiteral("water"), QStringLiteral("zzzq"),
                                QStringLiteral("eleve"), QStringLiteral("élève"), QStringLiteral("工具")}) {
        const auto query = Core::SavedWords::Search::SearchQuery::Parse(text);
        int found = 0;
        const auto search = [&] {
            found = 0;
            std::optional<Core::SavedWords::Search::CardMatch> match;
            for (const CardPtr& card : cards) found += query.TryMatch(*card, match) ? 1 : 0;
        };
        if (std::exchange(first, false))
            std::printf("first search after the load: %.1f ms\n", Bench::MedianMs(1, search));
        const double ours = Bench::MedianMs(5, search);
        int liked = 0;
        const double like = Bench::MedianMs(5, [&] {
            Sql::SqliteCommand command(memory, Sql::SqlText(kLikeScan));
            command.AddParameter(QStringLiteral("$1"), u'%' + text + u'%');
            auto reader = command.ExecuteReader();
            reader.Read();
            liked = int(reader.GetInt64(0));
        });
        std::printf("search %-6s: %.1f ms (%d cards); LIKE scan %.1f ms (%d cards); ratio %.2f\n",
                    text.toUtf8().constData(), ours, found, like, liked, ours / like);
    }
}

// Full rebuilds of the grouped list with no query, the repeat counts recounted each time.
void BenchGroup(const std::vector<CardPtr>& cards) {
    using namespace Core::SavedWords;
    Helpers::ObservableCollectionEx<CardPtr> source;
    source.AddRange(cards);
    struct Service : Models::ICardsService {
        explicit Service(Helpers::ObservableCollectionEx<CardPtr>& cards) : repeats(cards) {}
        void UpdateCardDebounced(const CardPtr&) override {}
        Models::CardRepeats& Repeats() override { return repeats; }
        Helpers::ObservableCollectionEx<Models::CardLanguagePtr>& Languages() override { return languages; }
        Models::CardRepeats repeats;
        Helpers::ObservableCollectionEx<Models::CardLanguagePtr> languages;
    } service(source);
    std::unordered_map<CardPtr, std::shared_ptr<ViewModels::CardViewModel>> viewModels;
    using ViewModels::CardSort;
    ViewModels::GroupedCardsCollection grouped(source, CardSort::Date, service.repeats, [&](const CardPtr& card) {
        auto& viewModel = viewModels[card];
        if (!viewModel) viewModel = std::make_shared<ViewModels::CardViewModel>(card, service);
        return viewModel;
    });
    grouped.Attach();
    for (CardSort sort : {CardSort::Date, CardSort::Frequency}) {
        const double rebuild = Bench::MedianMs(5, [&] {
            service.repeats.Invalidate();
            grouped.Apply({}, sort);
        });
        std::printf("grouped rebuild by %s: %.1f ms, %d groups (target < 50 ms)\n",
                    sort == CardSort::Date ? "date" : "frequency", rebuild, grouped.Count());
    }
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: saved_words DB [load|search|group]   (seed it first: lexiwand-cards DB seed 10000)\n");
        return 2;
    }
    const QString database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto runs = [&](const char* phase) { return only.isEmpty() || only == QLatin1String(phase); };
    Database::DatabaseLocations locations = Database::DatabaseLocations::Default();
    locations.DatabasePath = database;
    locations.BackupFolder = locations.TemporaryFolder = QFileInfo(database).absolutePath();
    Database::DatabaseController controller(locations);
    controller.ApplyMigrations();

    const std::vector<CardPtr> cards = BenchLoad(controller, database, runs("load"));
    if (runs("search")) BenchSearch(controller, cards);
    if (runs("group")) BenchGroup(cards);
    return 0;
}
