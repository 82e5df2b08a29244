#pragma once
// Language codes from what dictionaries say about their languages: English language names (DSL
// headers) and parenthesised code pairs such as "(en-ru)" in titles and file names. Thread-safe.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine::Languages {

// The two-letter code of an English language name (trimmed, case-insensitive), or "".
QString FromName(QStringView name);

// (from, to) of the first candidate that holds a parenthesised pair of two- or three-letter codes,
// lower-cased; ("", "") when none does. Missing candidates are skipped.
std::pair<QString, QString> FromNames(const std::vector<std::optional<QString>>& candidates);

}  // namespace Lexiwand::Core::Dictionaries::Engine::Languages
