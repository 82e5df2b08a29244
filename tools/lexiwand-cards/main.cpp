// lexiwand-cards DB list | search QUERY | seed N
//   list         every saved card of the word database DB: id, language, word, definition
//   search QUERY the cards the saved-words search QUERY finds, with where it matched
//   seed N       adds N cards built from real dictionary entries (see CardCorpus.h)
// DB is created and migrated when missing.
#include "CardCorpus.h"
#include "Core/SavedWords/Search/SearchQuery.h"
#include "Database/CardDataStore.h"
#include "Database/DatabaseController.h"
#include "Platform/Tasks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace Lexiwand;
using Core::SavedWords::Models::Card;

namespace {
int Usage() {
    std::fprintf(stderr, "usage: lexiwand-cards DB list | search QUERY | seed N\n");
    return 2;
}

// The width includes the ellipsis: with 60, a line of 61 characters becomes 59 plus the ellipsis.
// Simplifying turns tabs and line breaks into spaces, which keeps the tab-separated output at one
// row per card.
QString OneLine(const std::optional<QString>& text, int width) {
    QString line = text.value_or(QString()).simplified();
    return line.size() > width ? line.left(width - 1) + QChar(0x2026) : line;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) return Usage();
    Database::DatabaseLocations locations = Database::DatabaseLocations::Default();
    // The paths must be replaced before the controller is built from them. Backups and temporary
    // files then go to the folder of the given database instead of the default places.
    locations.DatabasePath = QFileInfo(args[0]).absoluteFilePath();
    locations.BackupFolder = QFileInfo(locations.DatabasePath).absolutePath();
    locations.TemporaryFolder = locations.BackupFolder;
    QTextStream out(stdout);
    try {
        Database::DatabaseController controller(locations);
        // Migrations come before any command, because the commands rely on the tables. They also
        // run when the command proves to be unknown, since that is found out only at the end.
        controller.ApplyMigrations();
        Sql::SqliteConnection connection = controller.GetConnection();
        const QString command = args[1];
        if (command == u"seed" && args.size() == 3) {
            // Text that is not a number converts to 0, which adds no cards, yet the sources are
            // still read and must exist.
            const std::vector<Card> cards = Tools::CardCorpus::Build(args[2].toInt(), Tools::CardCorpusSources::Default());
            for (const Card& card : cards) Platform::RunSync(Database::CardDataStore::AddCardAsync(connection, card));
            out << "added " << cards.size() << " cards\n";
            return 0;
        }
        // Loaded only after the seed branch has returned; list and search both work on this one
        // list in memory.
        const auto cards = Platform::RunSync(Database::CardDataStore::GetAllCardsAsync(connection)).Cards;
        if (command == u"list" && args.size() == 2) {
            for (const auto& card : cards)
                out << card->Id << '\t' << card->LanguageTag << '\t' << card->OriginalWord << '\t'
                    << OneLine(card->Definition, 60) << '\n';
            return 0;
        }
        if (command == u"search" && args.size() == 3) {
            const auto query = Core::SavedWords::Search::SearchQuery::Parse(args[2]);
            int found = 0;
            std::optional<Core::SavedWords::Search::CardMatch> match;
            for (const auto& shared : cards) {
                const Card& card = *shared;
                if (!query.TryMatch(card, match)) continue;
                ++found;
                QStringList where;
                // A card can be found without match details, and its last column is then empty.
                // Otherwise each match gives the field name, a colon and the matched part of the
                // value, cut to 30 characters.
                if (match)
                    for (const auto& m : match->Matches())
                        where << m.Field->Name() + u':' + OneLine(m.Value.mid(m.Index, m.Length), 30);
                out << card.Id << '\t' << card.OriginalWord << '\t' << where.join(u' ') << '\n';
            }
            // Finding nothing is not an error: the count is 0 and the exit status is still 0.
            out << found << " of " << cards.size() << " cards\n";
            return 0;
        }
        return Usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-cards: %s\n", e.what());
        return 1;
    }
}
