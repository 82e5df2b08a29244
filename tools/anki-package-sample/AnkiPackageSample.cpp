/*
 * Builds a repeatable collection in one pass: the note types and the named deck come first,
 * because the notes refer to them by id, then a loop writes a noise JPEG per note, registers it as
 * media and creates the note that shows it. The totals in the result are kept beside those calls,
 * so that a caller can compare them with a written package.
 */
#include "AnkiPackageSample.h"

#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace Lexiwand::AnkiPackage::Sample {

namespace {

// Seeding with the index gives each picture its own noise and the same pixels on each run. Noise
// hardly compresses, so the file size follows `side`. The upper bound of a uniform fill is
// exclusive: 256 yields 0 to 255.
QString WritePicture(const QString& folder, int index, int side) {
    cv::Mat picture(side, side, CV_8UC3);
    cv::RNG random(static_cast<uint64_t>(index) + 1);
    random.fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    const QString path = QDir(folder).filePath(QStringLiteral("sample_%1.jpg").arg(index));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        throw Platform::IoError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    // The QFile closes on return, which flushes it, so the caller can read the size straight away.
    return path;
}

// The order of the field names fixes the order of the values passed to CreateNote, and a card
// type's number is what CreateNote's last argument selects.
void AddNoteTypes(AnkiCollection& collection) {
    collection.AddNoteType(AnkiNoteType(
        kBasicNoteTypeId, QStringLiteral("Lexiwand Sample Basic"),
        {AnkiCardType{QStringLiteral("Card 1"), 0, QStringLiteral("{{Front}}"),
                      QStringLiteral("{{FrontSide}}<hr id=answer>{{Back}}")}},
        {QStringLiteral("Front"), QStringLiteral("Back")}, QStringLiteral(".card { font-family: arial; }")));
    collection.AddNoteType(AnkiNoteType(
        kReversedNoteTypeId, QStringLiteral("Lexiwand Sample Reversed"),
        {AnkiCardType{QStringLiteral("Forward"), 0, QStringLiteral("{{Front}}"),
                      QStringLiteral("{{FrontSide}}<hr id=answer>{{Back}}<br>{{Picture}}")},
         AnkiCardType{QStringLiteral("Reverse"), 1, QStringLiteral("{{Back}}<br>{{Picture}}"),
                      QStringLiteral("{{FrontSide}}<hr id=answer>{{Front}}")}},
        {QStringLiteral("Front"), QStringLiteral("Back"), QStringLiteral("Bild \u00e9\u732b")}));
}

}  // namespace

SampleCollection BuildSampleCollection(const SampleOptions& options) {
    SampleCollection sample;
    sample.collection = std::make_unique<AnkiCollection>(options.clock ? *options.clock : Platform::IClock::System());
    AnkiCollection& collection = *sample.collection;
    AddNoteTypes(collection);
    sample.sampleDeckName = QStringLiteral("Lexiwand Sample \u5358\u8a9e");
    const int64_t sampleDeck = collection.CreateDeck(sample.sampleDeckName);
    // The deck created above and deck 1, which receives the odd notes.
    sample.deckCount = 2;

    QString firstPicture;
    for (int i = 0; i < options.noteCount; ++i) {
        const QString picture = WritePicture(options.mediaFolder, i, options.imageSide);
        const QString name = QStringLiteral("sample_%1.jpg").arg(i);
        sample.mediaBytes += QFile(picture).size();
        collection.AddMedia(name, picture);
        if (i == 0) firstPicture = picture;
        // The same name again from another file: the package keeps the first one.
        if (i == 1) collection.AddMedia(QStringLiteral("sample_0.jpg"), picture);

        const QString front = QStringLiteral("<b>word %1</b> \u5358\u8a9e &amp; co").arg(i);
        const QString back = QStringLiteral("meaning %1 \u2014 \u0437\u043d\u0430\u0447\u0435\u043d\u0438\u0435").arg(i);
        const QString image = QStringLiteral("<img src=\"%1\">").arg(name);
        const QString guid = QStringLiteral("sample-%1").arg(i);
        const int64_t noteId = 1700000000000 + i;
        // The kinds repeat every four notes: 0 makes two cards, 1, 2 and 3 make one each. Four
        // notes give 5 cards, so the default 20 give 25.
        if (i % 2 == 1) {
            collection.CreateNote(guid, noteId, 1, kBasicNoteTypeId, {front, back + image});
            sample.cardCount += 1;
        } else if (i % 4 == 2) {
            // Only the forward card.
            collection.CreateNote(guid, noteId, sampleDeck, kReversedNoteTypeId, {front, back, image}, {0});
            sample.cardCount += 1;
        } else {
            collection.CreateNote(guid, noteId, sampleDeck, kReversedNoteTypeId, {front, back, image});
            sample.cardCount += 2;
        }
        ++sample.noteCount;
    }
    // Asked of the collection instead of counted in the loop, since sample_0.jpg is registered
    // twice.
    sample.mediaCount = static_cast<int>(collection.Media().Size());
    return sample;
}

}  // namespace Lexiwand::AnkiPackage::Sample
