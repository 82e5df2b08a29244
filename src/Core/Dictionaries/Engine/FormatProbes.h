#pragma once
// The twelve format tests the engine runs on a dictionary folder, in their fixed order. Each opens
// files for reading only and closes them before it returns; errors while reading a file
// (access denied, a file vanishing) propagate. Text searches are exact and case-sensitive; file
// name patterns are case-insensitive. Thread-safe.

#include <QString>

#include <array>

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

using Probe = bool (*)(const QString& folder);

struct Entry {
    DictionaryFormat format;
    const char* displayName;  // for messages
    Probe probe;
};

// The probes in the order in which they are tried; the first that answers true wins.
const std::array<Entry, 12>& Table();

bool IsStarDict(const QString& folder);
bool IsSlob(const QString& folder);
bool IsMDict(const QString& folder);
bool IsDsl(const QString& folder);
bool IsYomitan(const QString& folder);
bool IsKaikki(const QString& folder);
bool IsKanjidic2(const QString& folder);
bool IsJmdict(const QString& folder);
bool IsCedict(const QString& folder);
bool IsWebster(const QString& folder);
bool IsGcide(const QString& folder);
bool IsWordNet(const QString& folder);

// The one DSL file of the folder (abbreviation files left out), or empty.
QString FindDsl(const QString& folder);
// The first "*.u8" file that begins with "# CC-CEDICT", or empty.
QString FindCedict(const QString& folder);
// The first "*.txt" file whose first 8192 characters hold the Project Gutenberg start marker, or
// empty.
QString FindWebster(const QString& folder);

}  // namespace FormatProbes
}  // namespace Lexiwand::Core::Dictionaries::Engine
