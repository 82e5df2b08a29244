/*
 * Turns saved cards into an Anki package in two stages: FillCollection builds the collection in
 * memory on a pool thread, then the file writer saves it. For each card, it finds or creates the
 * language's deck, adds the wanted picture and sound as media, and creates one note that refers to
 * them. A missing media file leaves its field reference empty and the export goes on. The
 * cancellation token covers both stages.
 */
#include "Core/SavedWords/Export/AnkiCardExporter.h"

#include "Core/SavedWords/Export/LexiwandFlashV20NoteType.h"
#include "Core/SavedWords/Models/LanguageTags.h"
#include "Core/SavedWords/Models/ScreencropExportCache.h"
#include "Platform/Tasks.h"

#include <QFileInfo>

#include <chrono>

#include <memory>

namespace Lexiwand::Core::SavedWords::Export {

namespace {

using Models::Card;
using Models::Resource;

bool FileExists(const Resource* resource) {
    if (resource == nullptr) return false;
    const QString path = resource->FullPath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Looking up first lets cards of the same language share one deck.
int64_t DeckFor(AnkiPackage::AnkiCollection& collection, const QString& name) {
    if (const auto* deck = collection.TryGetDeckByName(name)) return deck->Id;
    return collection.CreateDeck(name);
}

}  // namespace

QString AnkiCardExporter::DeckNameOf(const QString& languageTag) {
    // A card without a language goes with the undetermined ones, not into a deck without a name.
    const QString tag = languageTag.isEmpty() ? QStringLiteral("und") : languageTag;
    // Anki reads "::" as the separator between a deck and its subdeck, so each language becomes a
    // child of the root deck.
    return RootDeckName + QStringLiteral("::") + Models::LanguageTags::ToInvariantName(tag);
}

// Counts what the cards ask for without checking that the files exist. Three cards, each with a
// picture and a sound, give 7 with both options on and 4 with sounds off.
int AnkiCardExporter::MediaCountOf(const std::vector<Card>& cards, const CardExportOptions& options) {
    int count = 1;  // the base stylesheet comes first
    for (const Card& card : cards) {
        if (options.Screenshots != ScreenshotExport::None && card.Screencrop()) ++count;
        if (options.WordAudio && card.WordAudio()) ++count;
    }
    return count;
}

int64_t AnkiCardExporter::NoteIdOf(const Card& card) {
    // Rounded down, also before 1970.
    return std::chrono::floor<std::chrono::milliseconds>(card.CreatedAt.ToTimePoint().time_since_epoch()).count();
}

QString AnkiCardExporter::GuidText(const Card& card) { return card.GUID.toString(QUuid::WithoutBraces); }

QString AnkiCardExporter::AddScreencrop(AnkiPackage::AnkiCollection& collection, const Resource* screenshot,
                                        ScreenshotExport mode) {
    if (!FileExists(screenshot)) return {};
    // The resource's own crop wins in either mode. The context rectangle is used only in Sentence
    // mode when there is no such crop, and only then is the cache told that it is a sentence crop.
    std::optional<QRectF> crop = screenshot->CropRect;
    bool sentence = false;
    if (!crop && mode == ScreenshotExport::Sentence) {
        crop = screenshot->ContextRect;
        sentence = crop.has_value();
    }
    const auto cached =
        Models::ScreencropExportCache::GetOrCreate(screenshot->FullPath(), screenshot->Filename, crop, sentence);
    QString name = screenshot->Filename;
    QString path = screenshot->FullPath();
    // When no crop could be produced, the original file goes in under its own name, so the note
    // still has a picture.
    if (cached.Success) {
        name = cached.ExportName;
        path = cached.Path;
    }
    // A stored name Anki would refuse leaves the note without a picture instead of failing the export.
    if (!AnkiPackage::AnkiCollection::IsSafeMediaFileName(name)) return {};
    collection.AddMedia(name, path);
    // The name lands inside a quoted HTML attribute, hence the Sanitize call.
    return QStringLiteral("<img src=\"") + LexiwandFlashV20NoteType::Sanitize(name, true) +
           QStringLiteral("\" alt=\"\">");
}

QString AnkiCardExporter::AddMediaResource(AnkiPackage::AnkiCollection& collection, const Resource* audio) {
    // An empty result becomes an empty sound value in the note, not an error.
    if (!FileExists(audio) || !AnkiPackage::AnkiCollection::IsSafeMediaFileName(audio->Filename)) return {};
    collection.AddMedia(audio->Filename, audio->FullPath());
    const auto kind = static_cast<Models::ResourceKind>(audio->ResourceType);
    if (kind != Models::ResourceKind::WordAudio && kind != Models::ResourceKind::DefinitionAudio) return {};
    return QStringLiteral("[sound:") + audio->Filename + u']';
}

void AnkiCardExporter::FillCollection(AnkiPackage::AnkiCollection& collection, const std::vector<Card>& cards,
                                      const CardExportOptions& options) {
    // Template ordinals, the same for every note: 0 alone, or 0 and 1 when reverse cards are
    // wanted.
    const std::vector<int64_t> ordinals =
        options.ReverseCards ? std::vector<int64_t>{0, 1} : std::vector<int64_t>{0};
    collection.CreateDeck(RootDeckName);
    // The note type goes in before the loop because each note refers to it by Id.
    collection.AddNoteType(LexiwandFlashV20NoteType::Build());
    const auto stylesheet = LexiwandFlashV20NoteType::GetBaseStylesheet();
    collection.AddMedia(stylesheet.Name, stylesheet.FullPath);

    for (const Card& card : cards) {
        // The same written tag picks the deck and fills the fields, so the two agree on the
        // language.
        const QString tag = Models::LanguageTags::ToWrittenLanguageTag(card.LanguageTag);
        const int64_t deckId = DeckFor(collection, DeckNameOf(tag));
        const QString image = options.Screenshots == ScreenshotExport::None
                                  ? QString()
                                  : AddScreencrop(collection, card.Screencrop(), options.Screenshots);
        const QString sound = options.WordAudio ? AddMediaResource(collection, card.WordAudio()) : QString();
        const QStringList fields = LexiwandFlashV20NoteType::BuildFields(card, tag, options, image, sound);
        // The GUID and note id come from the card, not from the moment of export. Exporting a card
        // again therefore gives the same identity, and Anki's import matches notes by GUID.
        collection.CreateNote(GuidText(card), NoteIdOf(card), deckId, LexiwandFlashV20NoteType::Id, fields,
                              ordinals);
    }
}

// The arguments are taken by value because the coroutine can outlive the caller's own variables.
Platform::Task<void> AnkiCardExporter::ExportCardsToFile(std::vector<Card> cards, QString path,
                                                         CardExportOptions options,
                                                         AnkiPackage::PackageProgress progress,
                                                         Platform::CancellationToken token, PackageFileOptions file) {
    auto collection =
        std::make_shared<AnkiPackage::AnkiCollection>(file.Clock ? *file.Clock : Platform::IClock::System());
    // Stylesheets and screenshot crops are file work: off the caller's thread.
    co_await Platform::RunOnPool([collection, cards = std::move(cards), options, token] {
        // Checked once, before the work begins. FillCollection does not look at the token, so a
        // cancel during filling takes effect no earlier than the writing stage.
        token.ThrowIfCancellationRequested();
        FillCollection(*collection, cards, options);
    });
    // The writer is given a reference; the shared pointer in this coroutine keeps the collection
    // alive until the write has finished.
    co_await AnkiPackage::AnkiFileWriter::WriteToFileAsync(std::move(path), *collection, token, std::move(progress),
                                                           Platform::FileSystem::Default(), file.OwnerOnly);
}

}  // namespace Lexiwand::Core::SavedWords::Export
