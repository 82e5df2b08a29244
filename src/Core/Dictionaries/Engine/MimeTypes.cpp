/*
 * Maps a path to a MIME type by searching a fixed table for the path's last extension.
 * MdictReader::GetResource compares the result with "text/css" to decide whether to rewrite links,
 * so the spelling of that entry matters beyond the reported type.
 */
#include "Core/Dictionaries/Engine/MimeTypes.h"

#include <algorithm>
#include <iterator>

namespace Lexiwand::Core::Dictionaries::Engine::MimeTypes {

namespace {
struct Type {
    const char* extension;
    const char* mime;
};

constexpr Type kTypes[] = {
    {".png", "image/png"},   {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},  {".gif", "image/gif"},
    {".bmp", "image/bmp"},   {".svg", "image/svg+xml"},   {".ico", "image/x-icon"}, {".webp", "image/webp"},
    {".wav", "audio/wav"},   {".mp3", "audio/mpeg"},      {".ogg", "audio/ogg"},    {".opus", "audio/ogg"},
    {".spx", "audio/ogg"},   {".m4a", "audio/mp4"},       {".mp4", "video/mp4"},    {".webm", "video/webm"},
    {".css", "text/css"},    {".js", "text/javascript"},  {".html", "text/html"},   {".htm", "text/html"},
    {".txt", "text/plain"},  {".ttf", "font/ttf"},        {".woff", "font/woff"},   {".woff2", "font/woff2"},
};
}  // namespace

QString ForPath(QStringView path) {
    // lastIndexOf() gives -1 for an absent separator, so a bare name starts at 0. Cutting at the
    // separator first keeps dots in folder names out: "v1.css/readme" gets the default type.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QStringView name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        const QStringView extension = name.mid(dot);
        for (const Type& t : kTypes)
            if (extension.compare(QLatin1String(t.extension), Qt::CaseInsensitive) == 0) return QString::fromLatin1(t.mime);
    }
    return QStringLiteral("application/octet-stream");
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::MimeTypes
