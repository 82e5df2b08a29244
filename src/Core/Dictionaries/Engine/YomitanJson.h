#pragma once
// JSON access shared by the Yomitan reader and its article writers: rows are parsed with simdjson's
// DOM, which keeps object members in document order (style and data properties are written in that
// order) and bounds nesting, which in turn bounds the recursion of whatever walks a row.

#include <QByteArray>
#include <QString>

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

namespace Lexiwand::Core::Dictionaries::Engine::YomitanJson {

using Element = simdjson::dom::element;
using Array = simdjson::dom::array;
using Object = simdjson::dom::object;

inline constexpr size_t kMaxDepth = 64;

// Parses `bytes` with the calling thread's parser (nesting at most kMaxDepth). The element stays
// valid until the next Parse on the same thread; nothing when the bytes are not JSON.
std::optional<Element> Parse(std::string_view bytes);

// The element at `position` when it exists and is a string, otherwise "".
std::string_view Text(Array array, size_t position);
// The string value of property `name` when `value` is an object with that property as a string,
// otherwise "".
std::string_view Property(Element value, std::string_view name);
// The property's value, or nothing when `value` is not an object or lacks it (the last of
// duplicate names wins).
std::optional<Element> Member(Element value, std::string_view name);
// A JSON number as text: integers of the signed 64-bit range in plain decimal, any other number as
// the shortest form that reads back to the same double ("12" for 12.0, "0.25").
std::string Number(Element number);
bool IsString(Element value);
bool IsNumber(Element value);

inline QString ToQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace Lexiwand::Core::Dictionaries::Engine::YomitanJson
