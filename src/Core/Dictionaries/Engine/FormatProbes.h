#pragma once
// The twelve format tests the engine runs on a dictionary folder, in their fixed order, each with
// the factory of its reader. Probes look at one FolderListing (the folder is listed once for all
// of them); those that look into files open them for reading only and close them before they
// return; errors while reading a file (access denied, a file vanishing) propagate. Text searches
// are exact and case-sensitive; file name patterns are case-insensitive. Thread-safe.
//
// A new reader joins by filling in the factory of its row: the table is the one list of formats.

#include "Core/Dictionaries/Engine/FolderListing.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QString>

#include <array>
#include <memory>

namespace Lexiwand::Core::Dictionaries::Engine {

enum class DictionaryFormat {
    StarDict,
    Slob,
    MDict,
    Dsl,
    Yomitan,
    Kaikki,
    Kanjidic2,
    Jmdict,
    Cedict,
    Webster,
    Gcide,
    WordNet,
};

namespace FormatProbes {

using Probe = bool (*)(const FolderListing& folder);
// Constructs the reader over the listed folder; throws what the reader's constructor throws.
using Factory = std::shared_ptr<IDictionaryReader> (*)(const FolderListing& folder, const QString& key,
                                                       const ProgressCallback& progress);

struct Entry {
    DictionaryFormat format;
    const char* displayName;  // for messages
    Probe probe;
    Factory factory;  // null while this build has no reader for the format
};

// The probes in the order in which they are tried; the first that answers true wins.
const std::array<Entry, 12>& Table();
// The row of `format`.
const Entry& EntryOf(DictionaryFormat format);

bool IsStarDict(const FolderListing& folder);
bool IsSlob(const FolderListing& folder);
bool IsMDict(const FolderListing& folder);
bool IsDsl(const FolderListing& folder);
bool IsYomitan(const FolderListing& folder);
bool IsKaikki(const FolderListing& folder);
bool IsKanjidic2(const FolderListing& folder);
bool IsJmdict(const FolderListing& folder);
bool IsCedict(const FolderListing& folder);
bool IsWebster(const FolderListing& folder);
bool IsGcide(const FolderListing& folder);
bool IsWordNet(const FolderListing& folder);

// The one DSL file of the folder (abbreviation files left out), or empty.
QString FindDsl(const FolderListing& folder);
// The first "*.u8" file that begins with "# CC-CEDICT", or empty.
QString FindCedict(const FolderListing& folder);
// The first "*.txt" file whose first 8192 characters hold the Project Gutenberg start marker, or
// empty.
QString FindWebster(const FolderListing& folder);
// The first "*.jsonl" file, or empty.
QString FindKaikki(const FolderListing& folder);
// The first "*.json" file whose head names "characters" and "dictDate", or empty.
QString FindKanjidic2(const FolderListing& folder);
// The first "*.json" file whose head names "languages" and "dictDate", or empty.
QString FindJmdict(const FolderListing& folder);
// The first "*.json" file whose first 512 bytes hold both quoted keys, or empty.
QString FindJsonWithKeys(const FolderListing& folder, const char* first, const char* second);

}  // namespace FormatProbes
}  // namespace Lexiwand::Core::Dictionaries::Engine
