#pragma once
// The JSON side of AnkiConnect calls: request bodies and the unwrapping of answers. Keys are
// case-sensitive, unknown keys are ignored, output is compact.

#include "Core/SavedWords/Sync/AnkiConnectRequest.h"
#include "Core/SavedWords/Sync/AnkiNoteInfo.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Sync::AnkiConnectJson {

// The answer's "result" (null when absent). Throws AnkiConnectException Rejected for a JSON null
// body or a non-null "error", AnkiConnectJsonException for a body that is not a JSON object.
nlohmann::json UnwrapResult(const QByteArray& body);

// Readers of a result; null gives the empty value, another JSON type AnkiConnectJsonException.
std::optional<bool> ToOptionalBool(const nlohmann::json& result);
QStringList ToStrings(const nlohmann::json& result);
std::vector<int64_t> ToIds(const nlohmann::json& result);
std::vector<AnkiNoteInfo> ToNoteInfos(const nlohmann::json& result);
std::optional<QString> ToOptionalString(const nlohmann::json& result);
// The "permission" of a requestPermission result; none for null.
std::optional<QString> ToPermission(const nlohmann::json& result);

}  // namespace Lexiwand::Core::SavedWords::Sync::AnkiConnectJson
