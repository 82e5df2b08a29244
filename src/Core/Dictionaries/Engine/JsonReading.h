#pragma once
// Small pieces the JSON dictionary readers share on top of JsonStream.

#include "Core/Dictionaries/Engine/JsonStream.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine::JsonReading {

QString Text(const std::string& utf8);
QString Join(const std::vector<std::string>& parts, QStringView separator);

// With the stream at the start of an array: every non-empty string anywhere inside it.
void ReadStrings(JsonStream& json, std::vector<std::string>& out);
// With the stream at the start of an array: the non-empty string values of property `name` of the
// objects in it (other values skipped unread).
void ReadObjectsProperty(JsonStream& json, std::string_view name, std::vector<std::string>& out);

// With the stream at the start of an array of entry objects: for each object calls `property` at
// each of its own property names (it must consume the value: read and handle or skip it), then
// `done` with the object's byte range. Other elements are skipped. Progress is reported before
// each element and at the end. Throws InvalidData for an object longer than 2^31 - 1 bytes.
void ScanObjects(JsonStream& json, ScanProgress& scan, const std::function<void(JsonStream&)>& property,
                 const std::function<void(int64_t start, int32_t length)>& done);

}  // namespace Lexiwand::Core::Dictionaries::Engine::JsonReading
