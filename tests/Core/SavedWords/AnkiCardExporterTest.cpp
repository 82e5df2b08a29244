// Anki packages written from saved cards, read back independently of the writer: the collection
// database with SQLite, the archive with libarchive, and Anki's schema rules with the checker script.
#include "Core/SavedWords/Export/AnkiCardExporter.h"
#include "Core/SavedWords/Export/LexiwandFlashV20NoteType.h"
#include "Core/SavedWords/Models/ScreencropExportCache.h"
#include "Platform/Tasks.h"
#include "../../AnkiPackage/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Export::AnkiCardExporter;
using Export::CardExportOptions;
using Export::LexiwandFlashV20NoteType;
using Export::ScreenshotExport;
using Models::Card;
using Models::Resource;
using Models::ResourceKind;

namespace {

// One row of the notes table. The fields keep the order of the note type, so a field is found by
// its position and not by a stored name.
struct Note {
    qint64 id;
    QString guid;
    QStringList fields;
    QString Field(const char* name) const {
        // value() gives an empty string for an index outside the list, so a note with too few
        // fields fails a comparison instead of crashing the test.
        return fields.value(LexiwandFlashV20NoteType::FieldIndex(QString::fromLatin1(name)));
    }
};

// What a package holds, read without the writer's code.
struct Package {
    // The raw archive entries. Media files are stored here under the number that the media map
    // gives them, not under their own names.
    std::vector<Testing::ZipEntry> entries;
    // Maps an entry name to a file name, such as "1" to "shot_ja_10-20-100-50.jpg".
    QJsonObject media;
    QStringList deckNames;  // by id order
    std::vector<Note> notes;  // by id
    QList<QVariantList> cards;  // nid, ord, deck name; by nid, ord

    // Searches the media map backwards, from file name to entry number, then takes the bytes of
    // the entry with that number. A linear search is enough for a handful of files.
    QByteArray Entry(const QString& fileName) const {
        for (auto it = media.begin(); it != media.end(); ++it)
            if (it.value().toString() == fileName)
                for (const auto& entry : entries)
                    if (entry.name == it.key()) return entry.data;
        // Reached when the map lacks the name or the archive lacks the entry. A size or content
        // check on the empty bytes then fails.
        return {};
    }
};

// Unpacks in two stages: one pass over the archive picks up the media map and writes the database
// to disk, then queries read decks, notes and cards. The decks must come before the cards, because
// each card's deck id is turned into a name.
Package Read(const QString& path) {
    Package package;
    package.entries = Testing::ReadZip(path);
    // SQLite needs a real file, so the database is unpacked here. The folder goes away on return,
    // which is fine because everything has been copied into the package by then.
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("collection.anki21"));
    for (const auto& entry : package.entries) {
        if (entry.name == u"media") package.media = QJsonDocument::fromJson(entry.data).object();
        if (entry.name != u"collection.anki21") continue;
        // The file object ends with this pass of the loop, which flushes and closes it before the
        // first query opens the database.
        QFile file(database);
        if (file.open(QIODevice::WriteOnly)) file.write(entry.data);
    }
    // The decks are one JSON object, keyed by deck id, in the first column of the first row. The
    // value(0) calls turn a failed query into an empty object, so the deck checks fail without an
    // out-of-range access.
    const auto decks = QJsonDocument::fromJson(
                           Testing::Query(database, QStringLiteral("SELECT decks FROM col")).value(0).value(0).toString().toUtf8())
                           .object();
    // Keyed by number so that values() comes out in numeric id order. The JSON keys are text,
    // where "10" would sort before "2".
    QMap<qint64, QString> names;
    for (auto it = decks.begin(); it != decks.end(); ++it)
        names.insert(it.key().toLongLong(), it.value()[QStringLiteral("name")].toString());
    package.deckNames = names.values();
    // Anki joins all fields of a note into one column with the unit separator 0x1f. split() keeps
    // empty parts, so the positions stay right when fields are blank.
    for (const auto& row : Testing::Query(database, QStringLiteral("SELECT id, guid, flds FROM notes ORDER BY id")))
        package.notes.push_back({row[0].toLongLong(), row[1].toString(), row[2].toString().split(QChar(0x1f))});
    // Each row is taken by value because its last column is overwritten below.
    for (auto row : Testing::Query(database, QStringLiteral("SELECT nid, ord, did FROM cards ORDER BY nid, ord"))) {
        // A deck id that is missing from the map becomes an empty name, which no expected card
        // has.
        row[2] = names.value(row[2].toLongLong());
        package.cards << row;
    }
    return package;
}

// Puts a plain JPEG where the exporter looks for a resource of this name. The size matters, since
// crop rectangles are laid over it.
QString WriteScreenshot(const QString& name, QSize size) {
    const QString path = Resource::PersistentPathOf(name);
    // The persistent folder may not exist yet on a fresh test machine, and saving does not create
    // it.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
}

// Writes bytes that only begin like an MP3 file; nothing here plays them. The name is part of the
// content, so files with different names differ.
QString WriteAudio(const QString& name) {
    const QString path = Resource::PersistentPathOf(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The hex escape ends at the space after 03. A letter from a to f in that place would be read
    // as part of the number.
    file.write(QByteArray("ID3\x03 word audio of ") + name.toUtf8());
    return path;
}

// Leaving out both rectangles describes a screenshot without any crop. The crop is the user's own
// selection and the context is the area of the sentence.
Resource MakeResource(const QString& name, ResourceKind kind, std::optional<QRectF> crop = {},
                      std::optional<QRectF> context = {}) {
    Resource resource;
    resource.Filename = name;
    resource.ResourceType = static_cast<int32_t>(kind);
    resource.CropRect = crop;
    resource.ContextRect = context;
    return resource;
}

// The word is underlined in its context because that markup is what the note type turns into a
// gap. The GUID is left as the card's constructor made it.
Card MakeCard(const QString& word, const QString& language, Sql::DateTime created) {
    Card card;
    card.OriginalWord = word;
    card.LanguageTag = language;
    card.LongContextHtml = QStringLiteral("… <u>") + word + QStringLiteral("</u> …");
    card.CreatedAt = created;
    return card;
}

class AnkiCardExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from an empty crop cache, so the crops in the package come from the screenshots
        // written below and not from an earlier test.
        Models::ScreencropExportCache::DeleteAll();
        WriteScreenshot(QStringLiteral("shot_ja.jpg"), {800, 600});
        // Wider than the other one on purpose: its 2500 pixel sentence area is above the 1440
        // pixel width expected of the scaled crop.
        WriteScreenshot(QStringLiteral("shot_tw.jpg"), {3000, 1000});
        WriteAudio(QStringLiteral("taberu.mp3"));

        // The last argument counts units of 100 nanoseconds, so 1,234,567 is 123.4567 ms and the
        // note id should end in 123.
        Card japanese = MakeCard(QStringLiteral("食べる"), QStringLiteral("ja"), Sql::DateTime::FromParts(2024, 1, 2, 3, 4, 5, 1'234'567));
        // Has both rectangles, to show which one wins. The fraction in 10.7 shows that the file
        // name takes the whole part, 10, and does not round to 11.
        japanese.SetResource(MakeResource(QStringLiteral("shot_ja.jpg"), ResourceKind::Screenshot,
                                          QRectF(10.7, 20, 100, 50), QRectF(0, 0, 400, 100)));
        japanese.SetResource(MakeResource(QStringLiteral("taberu.mp3"), ResourceKind::WordAudio));
        Card taiwan = MakeCard(QStringLiteral("吃"), QStringLiteral("zh-hant-tw"), Sql::DateTime::FromParts(2024, 5, 6));
        // Only a sentence area and no user crop, so the Sentence option has to cut by this one.
        taiwan.SetResource(MakeResource(QStringLiteral("shot_tw.jpg"), ResourceKind::Screenshot, {},
                                        QRectF(100, 400, 2500, 80)));
        // Made in the same millisecond as the one before.
        Card traditional = MakeCard(QStringLiteral("喝"), QStringLiteral("zh-Hant"), Sql::DateTime::FromParts(2024, 5, 6));
        // 9,995,000 units are 999.5 ms, which puts this card half a millisecond before the epoch,
        // at -0.5 ms.
        Card unknown = MakeCard(QStringLiteral("xyz"), QStringLiteral("und"), Sql::DateTime::FromParts(1969, 12, 31, 23, 59, 59, 9'995'000));
        // Neither this file nor gone.mp3 is ever written, so the export has to cope with resources
        // whose files are missing.
        unknown.SetResource(MakeResource(QStringLiteral("deleted.jpg"), ResourceKind::Screenshot));
        unknown.SetResource(MakeResource(QStringLiteral("gone.mp3"), ResourceKind::WordAudio));
        // The order matters: media numbers follow it, and tests reach the Japanese card as
        // cards[0]. Note ids do not follow it, since they come from the creation times.
        cards = {japanese, taiwan, traditional, unknown};
    }

    // Blocks until the export has finished, so the package can be read as soon as this returns. An
    // exception from the export comes out here, which the cancellation test relies on.
    void Export(const CardExportOptions& options, AnkiPackage::PackageProgress progress = {},
                Platform::CancellationToken token = {}) {
        Platform::RunSync(AnkiCardExporter::ExportCardsToFile(cards, path, options, std::move(progress), token));
    }

    std::vector<Card> cards;
    // Must be declared before the path, because members are initialised in this order and the path
    // is built from the folder.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("words.apkg"));
};

TEST_F(AnkiCardExporterTest, CardsBecomeNotesInLanguageDecksWithTheirMedia) {
    // Word audio is not switched on here; the test counts on it being on by default.
    CardExportOptions options;
    options.ReverseCards = true;
    options.Screenshots = ScreenshotExport::Sentence;
    std::vector<int> progress;
    // Started off the UI thread, as the export dialog does.
    std::thread worker([&] { Export(options, [&](int count) { progress.push_back(count); }); });
    // The package and the progress list are complete only after this. Destroying a thread that has
    // not been joined would also end the whole test program.
    worker.join();

    // Four notes with a forward and a reverse card make 8 cards. The decks are Default, the parent
    // deck and three languages; the media are the stylesheet, two crops and one audio file.
    const auto check = Testing::RunChecker(path, {QStringLiteral("--notes"), QStringLiteral("4"), QStringLiteral("--cards"),
                                                  QStringLiteral("8"), QStringLiteral("--decks"), QStringLiteral("5"),
                                                  QStringLiteral("--media"), QStringLiteral("4")});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const Package package = Read(path);

    // The base stylesheet first, then each card's media in card order.
    const QString userCrop = QStringLiteral("shot_ja_10-20-100-50.jpg");
    // The name carries the sentence rectangle as it was stored, 2500 wide, although the picture in
    // the package is narrower.
    const QString sentenceCrop = QStringLiteral("shot_tw_100-400-2500-80_sentence2.jpg");
    // Comparing the whole object also proves that deleted.jpg and gone.mp3 have no entry.
    EXPECT_EQ(package.media, (QJsonObject{{QStringLiteral("0"), QStringLiteral("_lexiwand-do-not-edit.css")},
                                          {QStringLiteral("1"), userCrop},
                                          {QStringLiteral("2"), QStringLiteral("taberu.mp3")},
                                          {QStringLiteral("3"), sentenceCrop}}));
    QFile base(LexiwandFlashV20NoteType::GetBaseStylesheet().FullPath);
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.Entry(QStringLiteral("_lexiwand-do-not-edit.css")), base.readAll());
    EXPECT_EQ(QImage::fromData(package.Entry(userCrop)).size(), QSize(100, 50)) << "the user's crop wins over the sentence";
    EXPECT_EQ(QImage::fromData(package.Entry(sentenceCrop)).width(), 1440) << "wide sentence crops are scaled down";
    EXPECT_TRUE(package.Entry(QStringLiteral("taberu.mp3")).startsWith("ID3"));
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4}));

    // The tags zh-hant-tw and zh-Hant lead to one deck, and "und" leads to Unknown. After the two
    // fixed decks, ids follow the first card of each language.
    EXPECT_EQ(package.deckNames, (QStringList{QStringLiteral("Default"), QStringLiteral("Lexiwand"),
                                              QStringLiteral("Lexiwand::Japanese"),
                                              QStringLiteral("Lexiwand::Chinese (Traditional)"),
                                              QStringLiteral("Lexiwand::Unknown")}));

    // Stops here on a wrong count, since the references below would otherwise point outside the
    // vector.
    ASSERT_EQ(package.notes.size(), 4u);
    // Notes were read in id order, so the last card of the fixture comes first.
    const Note& unknown = package.notes[0];  // created before 1970
    const Note& japanese = package.notes[1];
    const Note& taiwan = package.notes[2];
    const Note& traditional = package.notes[3];
    // Cutting off the fraction would give 0 instead of -1.
    EXPECT_EQ(unknown.id, -1) << "half a millisecond before 1970 rounds down";
    EXPECT_EQ(japanese.id, 1704164645123);
    EXPECT_EQ(taiwan.id, 1714953600000);
    EXPECT_EQ(traditional.id, 1714953600001) << "same millisecond: the next free id";
    // The guid is how Anki recognises a note it already has, so it must be the card's own and not
    // a new one for each export.
    EXPECT_EQ(japanese.guid, cards[0].GUID.toString(QUuid::WithoutBraces));
    EXPECT_EQ(japanese.Field("LexiwandId"), japanese.guid);
    EXPECT_EQ(japanese.Field("Word"), QStringLiteral("食べる"));
    EXPECT_EQ(japanese.Field("Language"), QStringLiteral("ja"));
    EXPECT_EQ(japanese.Field("Image"), QStringLiteral("<img src=\"") + userCrop + QStringLiteral("\" alt=\"\">"));
    EXPECT_EQ(japanese.Field("WordSound"), QStringLiteral("[sound:taberu.mp3]"));
    EXPECT_EQ(japanese.Field("Reverse"), QStringLiteral("1"));
    // The region is dropped and the script gets its usual capital: zh-hant-tw becomes zh-Hant.
    EXPECT_EQ(taiwan.Field("Language"), QStringLiteral("zh-Hant"));
    EXPECT_EQ(taiwan.Field("Image"), QStringLiteral("<img src=\"") + sentenceCrop + QStringLiteral("\" alt=\"\">"));
    EXPECT_EQ(traditional.Field("Image"), QString()) << "no screenshot";
    EXPECT_EQ(unknown.Field("Image"), QString()) << "screenshot file deleted";
    EXPECT_EQ(unknown.Field("WordSound"), QString()) << "audio file deleted";

    // Two cards per note; both Chinese cards share one deck.
    const QList<QVariantList> expectedCards{
        {unknown.id, 0, QStringLiteral("Lexiwand::Unknown")},
        {unknown.id, 1, QStringLiteral("Lexiwand::Unknown")},
        {japanese.id, 0, QStringLiteral("Lexiwand::Japanese")},
        {japanese.id, 1, QStringLiteral("Lexiwand::Japanese")},
        {taiwan.id, 0, QStringLiteral("Lexiwand::Chinese (Traditional)")},
        {taiwan.id, 1, QStringLiteral("Lexiwand::Chinese (Traditional)")},
        {traditional.id, 0, QStringLiteral("Lexiwand::Chinese (Traditional)")},
        {traditional.id, 1, QStringLiteral("Lexiwand::Chinese (Traditional)")},
    };
    // SQLite hands back 64-bit numbers while the list above holds plain ints for the ordinals;
    // QVariant compares them by value.
    EXPECT_EQ(package.cards, expectedCards);
}

TEST_F(AnkiCardExporterTest, WithoutPicturesAudioAndReverseCardsOnlyTheStylesheetIsPacked) {
    CardExportOptions options;
    options.WordAudio = false;
    options.Screenshots = ScreenshotExport::None;
    Platform::RunSync(Platform::RunOnPool([&] { Export(options); }));  // and from a pool thread
    // One card per note now, and the stylesheet is the only media file left.
    EXPECT_EQ(Testing::RunChecker(path, {QStringLiteral("--cards"), QStringLiteral("4"), QStringLiteral("--media"),
                                         QStringLiteral("1")})
                  .exitCode,
              0);
    const Package package = Read(path);
    EXPECT_EQ(package.media, (QJsonObject{{QStringLiteral("0"), QStringLiteral("_lexiwand-do-not-edit.css")}}));
    for (const Note& note : package.notes) {
        EXPECT_EQ(note.Field("Image"), QString());
        EXPECT_EQ(note.Field("WordSound"), QString());
        EXPECT_EQ(note.Field("Reverse"), QString());
    }
    // Ordinal 1 would be a reverse card, which is off by default.
    for (const auto& card : package.cards) EXPECT_EQ(card[1], 0);

    // Whole screenshots go in under their own names.
    options.Screenshots = ScreenshotExport::Whole;
    // A user's crop is cut even with the Whole option, so it is removed to let the Japanese
    // screenshot keep its own name. The screenshot was the first resource set on the card.
    cards[0].Resources[0].CropRect.reset();
    // Writes to the same path again, so a second export must replace the first package.
    Export(options);
    const Package whole = Read(path);
    // The stylesheet and two screenshots. Word audio is still off, and the deleted screenshot adds
    // nothing.
    EXPECT_EQ(whole.media.size(), 3);
    EXPECT_EQ(whole.notes[1].Field("Image"), QStringLiteral("<img src=\"shot_ja.jpg\" alt=\"\">"));
    EXPECT_EQ(whole.notes[2].Field("Image"), QStringLiteral("<img src=\"shot_tw.jpg\" alt=\"\">"));
}

TEST_F(AnkiCardExporterTest, MediaFieldsAndNamesThatCannotBeUsed) {
    // Shared by all the rows below, so that a repeated file meets its own earlier entry.
    AnkiPackage::AnkiCollection collection;
    const struct {
        const char* name;
        Resource resource;
        QString expected;
    } audio[] = {
        {"word audio", MakeResource(QStringLiteral("taberu.mp3"), ResourceKind::WordAudio), QStringLiteral("[sound:taberu.mp3]")},
        {"definition audio", MakeResource(QStringLiteral("taberu.mp3"), ResourceKind::DefinitionAudio),
         QStringLiteral("[sound:taberu.mp3]")},
        {"context audio packed, not referred to", MakeResource(QStringLiteral("taberu.mp3"), ResourceKind::ContextAudio),
         QString()},
        {"missing file", MakeResource(QStringLiteral("nothing.mp3"), ResourceKind::WordAudio), QString()},
        {"path in the name", MakeResource(QStringLiteral("../mp3/taberu.mp3"), ResourceKind::WordAudio), QString()},
    };
    for (const auto& c : audio) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnkiCardExporter::AddMediaResource(collection, &c.resource), c.expected);
    }
    // A card without the resource passes null, which gives an empty field and no failure.
    EXPECT_EQ(AnkiCardExporter::AddMediaResource(collection, nullptr), QString());
    // Three rows name the same existing file and the other two add nothing.
    EXPECT_EQ(collection.Media().Size(), 1u) << "one file, packed once";

    // A screenshot that cannot be cut goes in whole.
    WriteScreenshot(QStringLiteral("small.jpg"), {50, 50});
    // The rectangle starts at 500, far outside a picture of 50 by 50, so no pixel is left to cut.
    const Resource outside = MakeResource(QStringLiteral("small.jpg"), ResourceKind::Screenshot, QRectF(500, 500, 10, 10));
    EXPECT_EQ(AnkiCardExporter::AddScreencrop(collection, &outside, ScreenshotExport::Whole),
              QStringLiteral("<img src=\"small.jpg\" alt=\"\">"));
    EXPECT_EQ(AnkiCardExporter::AddScreencrop(collection, nullptr, ScreenshotExport::Whole), QString());
}

TEST_F(AnkiCardExporterTest, ACancelledExportLeavesNoFile) {
    Platform::CancellationTokenSource source;
    source.Cancel();
    // The token is cancelled before the export starts, so this covers the earliest way out.
    EXPECT_THROW(Export({}, {}, source.Token()), Platform::OperationCanceled);
    EXPECT_FALSE(QFileInfo::exists(path));

    // Cancelled while the media are written.
    Platform::CancellationTokenSource during;
    // Cancels from inside the progress callback at the second report, when writing is already
    // under way.
    EXPECT_THROW(Export({}, [&](int count) { if (count == 2) during.Cancel(); }, during.Token()),
                 Platform::OperationCanceled);
    // Looks at the whole folder and not only at the target path, so a half-written temporary file
    // beside it would be found too.
    EXPECT_EQ(Testing::FilesIn(folder.path()), QStringList());
}

}  // namespace
