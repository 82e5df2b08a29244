/*
 * Builds the JSON body of a request and reads the answer in two steps: UnwrapResult parses the
 * body, raises reported errors and hands over the bare result, then a reader converts that result
 * to its C++ type. A wrong JSON type goes through Fail, so it surfaces as AnkiConnectJsonException
 * and not as an exception of the JSON library. The readers test for null, then for the type, and
 * convert last; keep that order, since the conversions presuppose the type.
 */
#include "Core/SavedWords/Sync/AnkiConnectJson.h"

#include "Core/SavedWords/Sync/AnkiConnectClient.h"

namespace Lexiwand::Core::SavedWords::Sync {

using nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// [[noreturn]] lets IdOf end in a call to this without a return value.
[[noreturn]] void Fail(const QString& what) {
    throw AnkiConnectJsonException(QStringLiteral("Unreadable AnkiConnect answer: ") + what);
}

// ordered_json writes keys in insertion order, where plain json would sort them. A member set to
// an empty value is still written: an empty Notes gives "notes":[], an unset one gives no key.
ordered_json ParamsJson(const AnkiConnectParams& params) {
    ordered_json out = ordered_json::object();
    if (params.Path) out["path"] = Utf8(*params.Path);
    if (params.Query) out["query"] = Utf8(*params.Query);
    if (params.Notes) out["notes"] = *params.Notes;
    if (params.Tags) out["tags"] = Utf8(*params.Tags);
    if (params.Model) {
        ordered_json templates = ordered_json::object();
        for (const auto& [name, t] : params.Model->Templates)
            templates[Utf8(name)] = ordered_json{{"Front", Utf8(t.Front)}, {"Back", Utf8(t.Back)}};
        out["model"] = ordered_json{{"name", Utf8(params.Model->Name)}, {"templates", std::move(templates)}};
    }
    if (params.Filename) out["filename"] = Utf8(*params.Filename);
    if (params.Data) out["data"] = Utf8(*params.Data);
    return out;
}

QString StringOf(const json& value, const char* what) {
    if (!value.is_string()) Fail(QStringLiteral("%1 is not a string").arg(QLatin1String(what)));
    return FromUtf8(value.get_ref<const std::string&>());
}

int64_t IdOf(const json& value) {
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned. 9223372036854775808, one above
        // INT64_MAX, would turn negative in the conversion below, so it fails here.
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) Fail(QStringLiteral("id out of range"));
        return value.get<int64_t>();
    }
    // 1.0 ends here too, because it is parsed as floating point.
    Fail(QStringLiteral("an id is not an integer"));
}

}  // namespace

QByteArray AnkiConnectRequest::ToJson() const {
    ordered_json out = ordered_json::object();
    out["action"] = Utf8(Action);
    out["version"] = Version;
    if (Params) out["params"] = ParamsJson(*Params);
    // No indentation, non-ASCII characters kept as UTF-8, and invalid UTF-8 replaced by U+FFFD
    // where the default handler would throw.
    const std::string text = out.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace AnkiConnectJson {

json UnwrapResult(const QByteArray& body) {
    // The last argument turns parser exceptions off: malformed text, an empty body included,
    // yields a discarded value, which has to be tested first.
    json answer = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (answer.is_discarded()) Fail(QStringLiteral("not JSON"));
    if (answer.is_null()) throw AnkiConnectException(AnkiConnectStatus::Rejected, QStringLiteral("empty response"));
    if (!answer.is_object()) Fail(QStringLiteral("not an object"));
    // Checked before the result, so {"result":5,"error":"x"} throws with "x". A missing "error"
    // counts as none.
    if (auto error = answer.find("error"); error != answer.end() && !error->is_null()) {
        // AnkiConnect sends a string; anything else is shown as its JSON text.
        QString message = error->is_string() ? FromUtf8(error->get_ref<const std::string&>()) : FromUtf8(error->dump());
        // An empty error text becomes the message "Rejected" through the constructor's fallback.
        throw AnkiConnectException(AnkiConnectStatus::Rejected, message);
    }
    auto result = answer.find("result");
    return result == answer.end() ? json() : std::move(*result);
}

std::optional<bool> ToOptionalBool(const json& result) {
    if (result.is_null()) return std::nullopt;
    if (!result.is_boolean()) Fail(QStringLiteral("result is not a boolean"));
    return result.get<bool>();
}

QStringList ToStrings(const json& result) {
    QStringList out;
    if (result.is_null()) return out;
    if (!result.is_array()) Fail(QStringLiteral("result is not an array"));
    for (const json& item : result) out.append(StringOf(item, "an element"));
    return out;
}

std::vector<int64_t> ToIds(const json& result) {
    std::vector<int64_t> out;
    if (result.is_null()) return out;
    if (!result.is_array()) Fail(QStringLiteral("result is not an array"));
    out.reserve(result.size());
    for (const json& item : result) out.push_back(IdOf(item));
    return out;
}

std::vector<AnkiNoteInfo> ToNoteInfos(const json& result) {
    std::vector<AnkiNoteInfo> out;
    if (result.is_null()) return out;
    if (!result.is_array()) Fail(QStringLiteral("result is not an array"));
    // One unreadable entry fails the whole call; no partial list is returned.
    for (const json& item : result) {
        if (!item.is_object()) Fail(QStringLiteral("a note is not an object"));
        AnkiNoteInfo info;
        // Without an id the entry stays in the list with NoteId 0, so {} still takes up a place.
        if (auto id = item.find("noteId"); id != item.end() && !id->is_null()) info.NoteId = IdOf(*id);
        if (auto tags = item.find("tags"); tags != item.end()) info.Tags = ToStrings(*tags);
        if (auto fields = item.find("fields"); fields != item.end() && !fields->is_null()) {
            if (!fields->is_object()) Fail(QStringLiteral("fields is not an object"));
            for (const auto& [name, field] : fields->items()) {
                // {"A":null,"B":{}} gives one field: A is skipped, B is stored with an empty
                // value.
                if (field.is_null()) continue;
                if (!field.is_object()) Fail(QStringLiteral("a field is not an object"));
                auto value = field.find("value");
                info.Fields[FromUtf8(name)] =
                    value == field.end() || value->is_null() ? QString() : StringOf(*value, "a field value");
            }
        }
        out.push_back(std::move(info));
    }
    return out;
}

std::optional<QString> ToOptionalString(const json& result) {
    if (result.is_null()) return std::nullopt;
    return StringOf(result, "result");
}

// A missing or null "permission" gives none, just as a null result does; a number there throws.
std::optional<QString> ToPermission(const json& result) {
    if (result.is_null()) return std::nullopt;
    if (!result.is_object()) Fail(QStringLiteral("result is not an object"));
    auto permission = result.find("permission");
    if (permission == result.end() || permission->is_null()) return std::nullopt;
    return StringOf(*permission, "permission");
}

}  // namespace AnkiConnectJson

}  // namespace Lexiwand::Core::SavedWords::Sync
