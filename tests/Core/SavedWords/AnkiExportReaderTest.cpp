// A package exported from saved cards, read by npm anki-reader (fetched by scripts/setup), an Anki
// reader written by others.
#include "Core/SavedWords/Export/AnkiCardExporter.h"
#include "Platform/Tasks.h"
#include "../../AnkiPackage/PackageTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Export::AnkiCardExporter;
using Models::Card;

namespace {

// Exports two cards, has a Node script read the package and print JSON, then checks models, decks
// and fields in that output. Looking fields up by name shows that the names and values line up for
// a foreign reader too.
TEST(AnkiExportReaderTest, ReaderSeesTheNoteTypeDecksAndFieldsByName) {
    const QString reader = Testing::TestDataDir() + QStringLiteral("/anki/anki-reader/package");
    // Stops with a hint when the reader has not been fetched, before the script can fail in a less
    // obvious way.
    ASSERT_TRUE(QFileInfo::exists(reader + QStringLiteral("/lib/src/index.js"))) << "run scripts/setup";

    const QString shot = Models::Resource::PersistentPathOf(QStringLiteral("reader_shot.jpg"));
    QDir().mkpath(QFileInfo(shot).path());
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(shot, "JPEG"));

    Card japanese;
    japanese.OriginalWord = QStringLiteral("猫");
    // The region is expected to be dropped, giving "ja" in the Language field.
    japanese.LanguageTag = QStringLiteral("ja-JP");
    japanese.LongContextHtml = QStringLiteral("<u>猫</u>がいる");
    // The ampersand checks that a plain text field is encoded for HTML.
    japanese.WordTranslation = QStringLiteral("cat & kitten");
    Models::Resource screenshot;
    // No crop is set, so the picture should keep this name in the package.
    screenshot.Filename = QStringLiteral("reader_shot.jpg");
    screenshot.ResourceType = static_cast<int32_t>(Models::ResourceKind::Screenshot);
    japanese.SetResource(screenshot);
    Card french;
    french.OriginalWord = QStringLiteral("été");
    french.LanguageTag = QStringLiteral("fr");
    // An article ending in an apostrophe joins the word directly, so no space is expected after
    // it.
    french.Article = QStringLiteral("l'");
    french.LongContextHtml = QStringLiteral("Cet <u>été</u>-là");

    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("words.apkg"));
    Export::CardExportOptions options;
    options.ReverseCards = true;
    // The two empty arguments leave out the progress callback and the cancellation token.
    Platform::RunSync(AnkiCardExporter::ExportCardsToFile({japanese, french}, package, options, {}, {}));

    // The script is given the reader's folder first and the package second.
    const auto result = Testing::RunProcess(
        QStringLiteral("/usr/bin/node"),
        {Testing::SourcePath(QStringLiteral("tests/AnkiPackage/read_with_anki_reader.mjs")), reader, package});
    // The output is parsed only after a clean exit, and is shown as the error text otherwise.
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QJsonObject seen = QJsonDocument::fromJson(result.output.toUtf8()).object();
    EXPECT_EQ(seen[QStringLiteral("models")].toArray(), QJsonArray{QStringLiteral("Lexiwand Flash v2.0")});

    QStringList deckNames;
    // Both maps are keyed by LexiwandId, so the checks do not depend on the order in which the
    // reader lists cards.
    QMap<QString, QList<int>> ordinalsById;
    QMap<QString, QJsonObject> fieldsById;
    for (const auto deck : seen[QStringLiteral("decks")].toArray()) {
        deckNames << deck[QStringLiteral("name")].toString();
        for (const auto card : deck[QStringLiteral("cards")].toArray()) {
            const QJsonObject fields = card[QStringLiteral("fields")].toObject();
            const QString id = fields[QStringLiteral("LexiwandId")].toString();
            ordinalsById[id] << card[QStringLiteral("ord")].toInt();
            // A note turns up once for each of its cards. The second one overwrites the first with
            // the fields of the same note.
            fieldsById[id] = fields;
        }
    }
    deckNames.sort();
    // Default is expected although neither card is in it.
    EXPECT_EQ(deckNames, (QStringList{QStringLiteral("Default"), QStringLiteral("Lexiwand"),
                                      QStringLiteral("Lexiwand::French"), QStringLiteral("Lexiwand::Japanese")}));
    const QString ja = japanese.GUID.toString(QUuid::WithoutBraces);
    const QString fr = french.GUID.toString(QUuid::WithoutBraces);
    QStringList ids{ja, fr};
    ids.sort();
    // QMap returns its keys sorted, so the expected ids are sorted as well. Equality also rules
    // out a third note or a card without an id.
    ASSERT_EQ(fieldsById.keys(), ids);
    for (auto& ordinals : ordinalsById) std::sort(ordinals.begin(), ordinals.end());
    EXPECT_EQ(ordinalsById[ja], (QList<int>{0, 1}));
    EXPECT_EQ(fieldsById[ja][QStringLiteral("Word")].toString(), QStringLiteral("猫"));
    EXPECT_EQ(fieldsById[ja][QStringLiteral("WordTranslation")].toString(), QStringLiteral("cat &amp; kitten"));
    EXPECT_EQ(fieldsById[ja][QStringLiteral("Image")].toString(), QStringLiteral("<img src=\"reader_shot.jpg\" alt=\"\">"));
    EXPECT_EQ(fieldsById[ja][QStringLiteral("Language")].toString(), QStringLiteral("ja"));
    // é is U+00E9, or 233 in decimal, and is written as a numeric reference. The Japanese text
    // above is copied as it is.
    EXPECT_EQ(fieldsById[fr][QStringLiteral("Word")].toString(), QStringLiteral("&#233;t&#233;"));
    EXPECT_EQ(fieldsById[fr][QStringLiteral("Article")].toString(), QStringLiteral("l&#39;"));
    // The typed answer is encoded in the same way as the word.
    EXPECT_EQ(fieldsById[fr][QStringLiteral("TypeAnswer")].toString(), QStringLiteral("&#233;t&#233;"));
}

}  // namespace
