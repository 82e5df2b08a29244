#pragma once
// MIME types of dictionary files by extension. Thread-safe.

#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine::MimeTypes {

// The type of the path's extension (from the last dot of its last segment, case-insensitive), or
// "application/octet-stream" when it has none or an unknown one.
QString ForPath(QStringView path);

}  // namespace Lexiwand::Core::Dictionaries::Engine::MimeTypes
