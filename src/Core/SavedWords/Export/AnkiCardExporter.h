#pragma once
// Writes saved cards as an Anki package (.apkg) with the program's note type: a root deck
// "Lexiwand", a sub-deck per card language, one note per card, the screenshot (or its crop) and
// the word audio as media.

#include "AnkiPackage/AnkiCollection.h"
#include "AnkiPackage/AnkiFileWriter.h"
#include "Core/SavedWords/Export/CardExportOptions.h"
#include "Core/SavedWords/Models/Card.h"
#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QString>

#include <vector>

namespace Lexiwand::Core::SavedWords::Export {

// How an exported package file is made.
struct PackageFileOptions {
    // Readable and writable by its owner alone (0600).
    bool OwnerOnly = false;
    // Stamps the notes' modification time, which Anki compares with its own copy before it
    // updates a note; null: the system clock.
    Platform::IClock* Clock = nullptr;
};

class AnkiCardExporter {
public:
    static inline const QString RootDeckName = QStringLiteral("Lexiwand");

    // Builds the collection and writes it to `path` (replaced only once the package is complete).
    // Pass copies of the cards (they are read off the UI thread). `progress` receives the running
    // number of media files written, on a pool thread. Fails with the writer's failures, with
    // FileNotFound for a missing packaged stylesheet, and with OperationCanceled.
    static Platform::Task<void> ExportCardsToFile(std::vector<Models::Card> cards, QString path,
                                                  CardExportOptions options, AnkiPackage::PackageProgress progress,
                                                  Platform::CancellationToken token, PackageFileOptions file = {});

    // How many media files ExportCardsToFile writes for `cards`: the stylesheet, and each card's
    // screenshot and word audio when the options take them. Their running count is its progress.
    static int MediaCountOf(const std::vector<Models::Card>& cards, const CardExportOptions& options);

    // The collection ExportCardsToFile writes (blocking: reads stylesheets, may cut screenshots).
    static void FillCollection(AnkiPackage::AnkiCollection& collection, const std::vector<Models::Card>& cards,
                               const CardExportOptions& options);

    // Adds the screenshot (or its crop) as media and gives the "Image" field ("" without a usable
    // screenshot). Blocking.
    static QString AddScreencrop(AnkiPackage::AnkiCollection& collection, const Models::Resource* screenshot,
                                 ScreenshotExport mode);
    // Adds an audio file as media and gives the "WordSound" field: "[sound:name]" for word or
    // definition audio, "" otherwise or when the file is missing.
    static QString AddMediaResource(AnkiPackage::AnkiCollection& collection, const Models::Resource* audio);

    // The sub-deck of a language tag: "Lexiwand::" + its English name ("Lexiwand::Unknown" for und).
    static QString DeckNameOf(const QString& languageTag);
    // The note id of a card: its creation time (always UTC) in milliseconds since 1970.
    static int64_t NoteIdOf(const Models::Card& card);
    // The GUID as 32 lower-case hexadecimal digits grouped 8-4-4-4-12.
    static QString GuidText(const Models::Card& card);
};

}  // namespace Lexiwand::Core::SavedWords::Export
