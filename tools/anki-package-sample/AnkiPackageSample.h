#pragma once
// A sample Anki collection for the sample tool, the tests and the benchmark: two note types (one
// with two card types), two decks, notes with one or two cards, a generated JPEG per note and one
// media file name registered twice.

#include "AnkiPackage/AnkiCollection.h"
#include "Platform/Clock.h"

#include <QString>

#include <memory>

namespace Lexiwand::AnkiPackage::Sample {

struct SampleOptions {
    int noteCount = 20;
    // Existing folder that receives the generated JPEG files ("sample_<i>.jpg").
    QString mediaFolder;
    // Width and height of each picture; pictures are noise, so about 2.5 bytes per pixel at
    // quality 90 (200 gives about 100 KB).
    int imageSide = 48;
    Platform::IClock* clock = nullptr;  // null: the system clock
};

struct SampleCollection {
    std::unique_ptr<AnkiCollection> collection;
    int noteCount = 0;  // notes that have cards
    int cardCount = 0;
    int deckCount = 0;
    int mediaCount = 0;
    qint64 mediaBytes = 0;  // total size of the media files
    QString sampleDeckName;
};

// Throws IoError when a picture cannot be written.
SampleCollection BuildSampleCollection(const SampleOptions& options);

// The first note type: "Front", "Back"; one card type.
constexpr int64_t kBasicNoteTypeId = 1700000000001;
// The second: "Front", "Back", "Picture"; card types "Forward" (0) and "Reverse" (1).
constexpr int64_t kReversedNoteTypeId = 1700000000002;

}  // namespace Lexiwand::AnkiPackage::Sample
