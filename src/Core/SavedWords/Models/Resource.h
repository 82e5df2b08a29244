#pragma once
// One media file of a saved card: the screenshot of the capture, the spoken word, the spoken
// context or a definition's audio. A plain value: the cards service copies a card (with its
// resources) before handing it to a worker, so no resource is shared between threads.
//
// Files: a temporary resource ("temp…" name) lives directly in the temporary folder; a persistent
// one in <local data>/resources/<extension>/<name>. `Filename` may come from the database, so it
// is used only when it is a single path segment; any other name has no path (FullPath is empty).

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"
#include "Sql/IDataRecord.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

enum class ResourceKind : int32_t {
    Screenshot = 0,       // JPEG of the capture
    WordAudio = 1,        // the spoken word, mp3
    ContextAudio = 2,     // the spoken context sentence, mp3
    DefinitionAudio = 3,  // audio of a definition (read as stored)
};

class Resource {
public:
    int32_t Id = 0;      // 0 until stored
    int32_t CardId = 0;  // the owning card's Id, 0 until stored
    QString Filename;    // file name only
    int32_t ResourceType = 0;
    QString LanguageTag;  // may be empty
    std::optional<QRectF> CropRect;
    std::optional<QRectF> ContextRect;

    bool IsTemp() const { return Filename.startsWith(u"temp"); }
    // Where the file is; computed once (CopyToPersistent changes it). Empty when `Filename` is not a
    // single path segment.
    QString FullPath() const;
    // <local data>/resources/<extension without dot>/<name>; empty for a name that is not a single
    // path segment.
    static QString PersistentPathOf(const QString& fileName);

    // "x,y,width,height" in integers truncated toward zero, saturated to 32 bits (NaN gives 0).
    static std::optional<QString> FormatRect(const std::optional<QRectF>& rect);
    // The stored form back; nothing unless it is exactly four 32-bit integers (white space around
    // each allowed) with a width and height that are not negative.
    static std::optional<QRectF> ParseRect(const std::optional<QString>& text);

    // The same file for another card: name, type and language only.
    Resource Detached() const;

    // Copies a temporary file that exists to its persistent place (through a ".tmp" sibling and a
    // rename, so the place never holds half a file) and takes the persistent name ("temp_"
    // removed). The temporary file stays. Blocking; throws IoError on a failed copy.
    void CopyToPersistent();
    // Deletes the file, and a screenshot's cached export crops. Throws IoError when a file that
    // exists cannot be deleted.
    void DeleteFiles() const;

    // Row mapper for the table Resources.
    static Resource Map(const Sql::IDataRecord& record);

    // Speech for `text` written to a new mp3: a "temp_" file in the temporary folder, or with
    // `persistent` a file in resources/mp3. Nothing when no speech came back or on failure
    // (failures other than cancellation are reported).
    static Platform::Task<std::optional<Resource>> TryCreateAudioResourceAsync(
        QString text, QString languageTag, int32_t resourceType, bool persistent, Platform::CancellationToken token);

private:
    mutable std::optional<QString> m_fullPath;
};

}  // namespace Lexiwand::Core::SavedWords::Models
