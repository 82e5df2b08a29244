// Milliseconds per one-card transaction on the word database (connect, insert a card in its own
// transaction, close), with the controller's idle connection keeping the WAL file, and without it
// (every close checkpoints and deletes the WAL file, the next operation creates it again). The
// database lives in a fresh folder under the current directory (give it a real disk, not tmpfs).
#include "Database/DatabaseController.h"
#include "Helpers/PackageHelper.h"
#include "Sql/SqliteCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace Lexiwand;

namespace {
constexpr char kInsertCard[] =
    "INSERT INTO Cards (GUID, CreatedOnVersion, CreatedAt, UpdatedAt, OriginalWord, LanguageTag, ExecutableName, "
    "WindowTitle, LongContextHtml) VALUES (lower(hex(randomblob(16))), '1.0.0.0', '2025-01-01 00:00:00', "
    "'2025-01-01 00:00:00', 'Hund', 'de', 'game.exe', 'Game', '<b>Hund</b>');";

void OneCard(Sql::SqliteConnection& connection) {
    Sql::SqliteCommand(connection, "BEGIN IMMEDIATE;").ExecuteNonQuery();
    Sql::SqliteCommand(connection, Sql::SqlText(kInsertCard)).ExecuteNonQuery();
    Sql::SqliteCommand(connection, "COMMIT;").ExecuteNonQuery();
}

template <typename Connect>
double MillisecondsPerCard(int cards, Connect connect) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < cards; ++i) {
        Sql::SqliteConnection connection = connect();
        OneCard(connection);
    }
    return timer.nsecsElapsed() / 1e6 / cards;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/one-card-XXXXXX"));
    Database::DatabaseLocations locations = Database::DatabaseLocations::Default();
    locations.DatabasePath = folder.filePath(QStringLiteral("words.db"));
    locations.BackupFolder = folder.path();
    locations.TemporaryFolder = folder.path();
    Database::DatabaseController controller(locations);
    controller.ApplyMigrations();

    // Without an idle connection: what every operation paid before.
    const double alone = MillisecondsPerCard(cards, [&] {
        Sql::SqliteConnection connection({locations.DatabasePath});
        connection.Open();
        return connection;
    });
    const double kept = MillisecondsPerCard(cards, [&] { return controller.GetConnection(); });
    std::printf("one-card transaction: %.2f ms without an idle connection, %.2f ms with the controller's (%.1fx)\n",
                alone, kept, alone / kept);
    return 0;
}
