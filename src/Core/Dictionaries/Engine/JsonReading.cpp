/*
 * Walks arrays in a JSON token stream to collect strings or the byte ranges of entry objects, and
 * turns collected UTF-8 into Qt text. Each walker expects its array's StartArray as the current
 * token and leaves the stream on the matching EndArray, so the caller can go on with whatever
 * follows the array.
 */
#include "Core/Dictionaries/Engine/JsonReading.h"

#include "Platform/Exceptions.h"

#include <limits>

namespace Lexiwand::Core::Dictionaries::Engine::JsonReading {

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QString Join(const std::vector<std::string>& parts, QStringView separator) {
    QString out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += Text(parts[i]);
    }
    return out;
}

void ReadStrings(JsonStream& json, std::vector<std::string>& out) {
    // The start and end tokens of one container report the same depth, so an inner array's end
    // does not stop the loop.
    const int32_t depth = json.Depth();
    while (json.Read()) {
        if (json.Kind() == JsonTokenKind::EndArray && json.Depth() == depth) return;
        if (json.Kind() == JsonTokenKind::String && !json.Token().RawValue().empty()) out.push_back(json.Token().String());
    }
}

void ReadObjectsProperty(JsonStream& json, std::string_view name, std::vector<std::string>& out) {
    while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
        if (json.Kind() != JsonTokenKind::StartObject) {
            json.Skip();
            continue;
        }
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) {
            // Compared before the next Read, which replaces the property name with its value.
            const bool wanted = json.Token().ValueEquals(name);
            json.Read();
            if (wanted && json.Kind() == JsonTokenKind::String && !json.Token().RawValue().empty())
                out.push_back(json.Token().String());
            else
                json.Skip();
        }
    }
}

void ScanObjects(JsonStream& json, ScanProgress& scan, const std::function<void(JsonStream&)>& property,
                 const std::function<void(int64_t start, int32_t length)>& done) {
    for (;;) {
        scan.Report(json.Token().BytesConsumed());
        if (!json.Read() || json.Kind() == JsonTokenKind::EndArray) break;
        if (json.Kind() != JsonTokenKind::StartObject) {
            json.Skip();
            continue;
        }
        const int64_t start = json.Token().TokenStart();
        while (json.Read() && json.Kind() == JsonTokenKind::PropertyName) property(json);
        // BytesConsumed is just past the closing brace here: {"a":1} starting at byte 10 gives 17
        // - 10 = 7, both braces included.
        const int64_t length = json.Token().BytesConsumed() - start;
        if (length > std::numeric_limits<int32_t>::max())
            throw Platform::InvalidData(QStringLiteral("The entry at byte %1 is longer than 2 GiB.").arg(start));
        done(start, static_cast<int32_t>(length));
    }
    scan.Report(json.Token().BytesConsumed());
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::JsonReading
