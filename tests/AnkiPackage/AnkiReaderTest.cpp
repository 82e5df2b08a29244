// Reads the writer's packages with npm anki-reader (fetched by scripts/setup), an Anki reader
// written by others.
#include "AnkiPackage/AnkiFileWriter.h"
#include "AnkiPackageSample.h"
#include "PackageTestSupport.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

using namespace Lexiwand;
using namespace Lexiwand::AnkiPackage;

namespace {

// A sample of 20 notes is written as a package, a Node script prints what it finds there as JSON,
// and the checks run on that JSON. They compare decks, cards and fields as an outside reader sees
// them.
TEST(AnkiReaderTest, ReaderSeesTheDecksNotesAndCardsWritten) {
    const QString reader = Testing::TestDataDir() + QStringLiteral("/anki/anki-reader/package");
    ASSERT_TRUE(QFileInfo::exists(reader + QStringLiteral("/lib/src/index.js"))) << "run scripts/setup";
    QTemporaryDir folder;
    Platform::ManualClock clock;
    Sample::SampleOptions options;
    options.noteCount = 20;
    options.mediaFolder = folder.path();
    options.clock = &clock;
    const auto sample = Sample::BuildSampleCollection(options);
    const QString package = folder.filePath(QStringLiteral("sample.apkg"));
    // RunSync returns only once the package is written, so the Node process started next opens a
    // finished file.
    Platform::RunSync(AnkiFileWriter::WriteToFileAsync(package, *sample.collection));

    const auto result = Testing::RunProcess(
        QStringLiteral("/usr/bin/node"),
        {Testing::SourcePath(QStringLiteral("tests/AnkiPackage/read_with_anki_reader.mjs")), reader, package});
    // The captured output includes standard error, so a failing script shows its own message in
    // the test log.
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    // Standard output and standard error are merged, so a stray warning from Node would break the
    // parse. That leaves an empty object, and the model check below fails.
    const QJsonObject seen = QJsonDocument::fromJson(result.output.toUtf8()).object();

    QStringList models;
    for (const auto model : seen[QStringLiteral("models")].toArray()) models << model.toString();
    EXPECT_EQ(models, (QStringList{QStringLiteral("Lexiwand Sample Basic"), QStringLiteral("Lexiwand Sample Reversed")}));

    const QJsonArray decks = seen[QStringLiteral("decks")].toArray();
    // Stops the test here on a wrong count, because the lines below index both decks.
    ASSERT_EQ(decks.size(), 2);
    EXPECT_EQ(decks[0][QStringLiteral("name")].toString(), QStringLiteral("Default"));
    EXPECT_EQ(decks[1][QStringLiteral("name")].toString(), sample.sampleDeckName);
    // Odd notes: one card each in "Default"; even notes in the sample deck, two cards for every
    // fourth note from 0 and one (forward only) for the others.
    EXPECT_EQ(decks[0][QStringLiteral("cards")].toArray().size(), 10);
    // Even notes run from 0 to 18: the five notes 0, 4, 8, 12 and 16 have two cards, the other
    // five have one, so 5 * 2 + 5 * 1 = 15.
    EXPECT_EQ(decks[1][QStringLiteral("cards")].toArray().size(), 15);

    // A set, so that the two cards of one note count as one note.
    QSet<QString> notes;
    QMap<QString, QList<int>> ordinals;
    QJsonObject firstNoteFields;
    for (const auto deck : decks) {
        for (const auto value : deck[QStringLiteral("cards")].toArray()) {
            const QJsonObject card = value.toObject();
            const QString note = card[QStringLiteral("noteId")].toString();
            notes.insert(note);
            ordinals[note] << card[QStringLiteral("ord")].toInt();
            if (note == QStringLiteral("1700000000000")) firstNoteFields = card[QStringLiteral("fields")].toObject();
        }
    }
    EXPECT_EQ(notes.size(), sample.noteCount);
    // The order in which the reader lists a note's cards is not under test, so the ordinals are
    // sorted before the comparison.
    std::sort(ordinals[QStringLiteral("1700000000000")].begin(), ordinals[QStringLiteral("1700000000000")].end());
    EXPECT_EQ(ordinals[QStringLiteral("1700000000000")], (QList<int>{0, 1}));
    // Note 2 is even but no multiple of four, so it has the forward card alone.
    EXPECT_EQ(ordinals[QStringLiteral("1700000000002")], (QList<int>{0}));
    // Field text comes back with its tags and character references as written, not in a stripped
    // form.
    EXPECT_EQ(firstNoteFields[QStringLiteral("Front")].toString(), QStringLiteral("<b>word 0</b> \u5358\u8a9e &amp; co"));
    EXPECT_EQ(firstNoteFields[QStringLiteral("Bild \u00e9\u732b")].toString(), QStringLiteral("<img src=\"sample_0.jpg\">"));
}

}  // namespace
