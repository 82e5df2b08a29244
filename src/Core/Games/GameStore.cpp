/*
 * Turns profile records into JSON text and back, and wraps both directions in file access.
 * Serialize and Parse do the pure conversion and let errors out as exceptions. Load and Save add
 * the disk and catch what is thrown, so callers get an empty list or a report instead of an
 * exception. Parse is all or nothing: one bad entry rejects the whole list.
 */
#include "Core/Games/GameStore.h"

#include "Helpers/AtomicFile.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/WriteFailureNotice.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace Lexiwand::Core::Games {

namespace {

using Json = nlohmann::ordered_json;

Json Text(const QString& value) {
    return Json(value.toStdString());
}

// Null reads as empty text, which is how an "IconFile" without an icon comes back after Serialize
// wrote it as null.
QString ReadText(const Json& value, const char* key) {
    if (value.is_null()) return {};
    if (!value.is_string()) throw Platform::InvalidData(QStringLiteral("games.json: \"%1\" is not a string.").arg(QLatin1String(key)));
    return QString::fromStdString(value.get<std::string>());
}

// Stricter than ReadText: null, 0 or "true" in quotes is an error here.
bool ReadBool(const Json& value, const char* key) {
    if (!value.is_boolean()) throw Platform::InvalidData(QStringLiteral("games.json: \"%1\" is not true or false.").arg(QLatin1String(key)));
    return value.get<bool>();
}

}  // namespace

// The values fill the struct by position, so their order must follow GameRecord's fields. The
// first two are both strings, and swapping them would still compile.
GameRecord GameRecord::Of(const GameProfile& profile) {
    return {profile.ExecutableName(), profile.DisplayName(), profile.FocusOverlay(), profile.FreezeMode(),
            profile.IconFile(), profile.IsUserModified()};
}

// The ordered JSON type keeps keys as inserted, so the order of the assignments below is the order
// in the file. Text that is not valid UTF-8 gets replacement characters instead of making the dump
// throw. No records give "[]".
QString GameStore::Serialize(const std::vector<GameRecord>& records) {
    Json list = Json::array();
    for (const GameRecord& record : records) {
        Json item = Json::object();
        item["ExecutableName"] = Text(record.ExecutableName);
        item["DisplayName"] = Text(record.DisplayName);
        item["FocusOverlay"] = record.FocusOverlay;
        item["FreezeMode"] = static_cast<int32_t>(record.FreezeMode);
        item["IconFile"] = record.IconFile.isEmpty() ? Json(nullptr) : Text(record.IconFile);
        item["IsUserModified"] = record.IsUserModified;
        list.push_back(std::move(item));
    }
    // String values escape their own line breaks, so every newline left is a line end.
    QString text = QString::fromStdString(list.dump(2, ' ', false, Json::error_handler_t::replace));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

std::vector<GameRecord> GameStore::Parse(const QByteArray& bytes) {
    QByteArray text = bytes;
    // Serialize adds no byte-order mark, but a file saved by another editor may start with one.
    // Only the local copy is shortened.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    Json document;
    // The library's exception becomes InvalidData, so callers meet one type for every content
    // fault. An empty file ends here too.
    try {
        document = Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception& error) {
        throw Platform::InvalidData(QStringLiteral("games.json is not valid JSON: %1").arg(QString::fromUtf8(error.what())));
    }
    if (document.is_null()) throw Platform::InvalidData(QStringLiteral("games.json deserialized to null."));
    if (!document.is_array()) throw Platform::InvalidData(QStringLiteral("games.json is not a list."));
    std::vector<GameRecord> records;
    for (const Json& item : document) {
        if (!item.is_object()) throw Platform::InvalidData(QStringLiteral("games.json holds an entry that is not an object."));
        // Starts from the defaults for each entry, so a key missing in one object cannot take its
        // value from the object before.
        GameRecord record;
        for (const auto& [key, value] : item.items()) {
            if (key == "ExecutableName") record.ExecutableName = ReadText(value, "ExecutableName");
            else if (key == "DisplayName") record.DisplayName = ReadText(value, "DisplayName");
            else if (key == "FocusOverlay") record.FocusOverlay = ReadBool(value, "FocusOverlay");
            else if (key == "IsUserModified") record.IsUserModified = ReadBool(value, "IsUserModified");
            else if (key == "IconFile") record.IconFile = ReadText(value, "IconFile");
            else if (key == "FreezeMode") {
                // A number written as 1.0 counts as floating point and is refused.
                if (!value.is_number_integer()) throw Platform::InvalidData(QStringLiteral("games.json: \"FreezeMode\" is not a number."));
                const auto mode = value.get<int64_t>();
                // Checked before the cast, which would wrap to 32 bits: 4294967297 would otherwise
                // become 1, the Frame mode.
                if (mode < INT32_MIN || mode > INT32_MAX) throw Platform::InvalidData(QStringLiteral("games.json: \"FreezeMode\" is out of range."));
                record.FreezeMode = static_cast<GameFreezeMode>(mode);
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<GameRecord> GameStore::Load(const QString& path) {
    // A missing file is the normal first start, so it gives no records without a report.
    if (!QFile::exists(path)) return {};
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Platform::IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return Parse(file.readAll());
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("GameStore.Load"));
        return {};
    }
}

// GamesService's pool job lowers its pending count only after this call returns, so no write error
// may leave it. A failure goes to both the write-failure notice and the crash report.
void GameStore::Save(const QString& path, const std::vector<GameRecord>& records) {
    try {
        Helpers::AtomicFile::WriteAllText(path, Serialize(records));
    } catch (...) {
        Platform::WriteFailureNotice::Report(std::current_exception(),
                                             Platform::LocalizedText("App_WriteFailed_Games", "the game profiles"));
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("GameStore.Save"));
    }
}

}  // namespace Lexiwand::Core::Games
