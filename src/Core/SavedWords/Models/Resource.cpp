/*
 * Maps a resource's file name to its place on disk, converts its rectangles to and from their
 * stored text, and creates, promotes and deletes the media file. TryCreateAudioResourceAsync
 * writes speech under a fresh random name; when that name is temporary, CopyToPersistent later
 * copies the file to its lasting folder and renames the object. FullPath remembers its first
 * answer, so code that changes Filename after that has to replace the remembered path too.
 */
#include "Core/SavedWords/Models/Resource.h"

#include "Core/SavedWords/Models/ScreencropExportCache.h"
#include "Core/SavedWords/Models/TextToSpeechHelper.h"
#include "Helpers/AtomicFile.h"
#include "Helpers/Numeric.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/PathSegment.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Sql/IDataRecordExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
QString NewGuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// toInt clears ok for empty text, stray characters and values outside 32 bits, so these give
// nothing instead of a misleading 0.
std::optional<int32_t> ParseInt32(QStringView part) {
    bool ok = false;
    const int value = part.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}
}  // namespace

// The folder is named after what follows the last dot: "a.b.mp3" goes to resources/mp3/a.b.mp3.
QString Resource::PersistentPathOf(const QString& fileName) {
    if (!Helpers::IsSingleSegment(fileName)) return {};
    const QString extension = QFileInfo(fileName).suffix();
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/resources/") + extension + u'/' + fileName;
}

QString Resource::FullPath() const {
    // An unset value means "not computed yet", while an empty string is a finished answer, so an
    // unusable name is tested once.
    if (!m_fullPath) {
        if (!Helpers::IsSingleSegment(Filename))
            m_fullPath = QString();
        else if (IsTemp())
            m_fullPath = Helpers::PackageHelper::TemporaryFolderPath() + u'/' + Filename;
        else
            m_fullPath = PersistentPathOf(Filename);
    }
    return *m_fullPath;
}

std::optional<QString> Resource::FormatRect(const std::optional<QRectF>& rect) {
    if (!rect) return std::nullopt;
    // Single-precision values first, as the rectangle is stored in floats everywhere else.
    const auto part = [](qreal v) { return QString::number(Helpers::SaturatingToInt32(double(float(v)))); };
    // (10.9, -3.7, 200.5, 50) becomes "10,-3,200,50". The float step can round up before the
    // truncation: 99.999999999 is 100 as a float and is written as 100, not 99.
    return part(rect->x()) + u',' + part(rect->y()) + u',' + part(rect->width()) + u',' + part(rect->height());
}

std::optional<QRectF> Resource::ParseRect(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    // Empty parts are kept by the split: "1,2,,4" has four parts and fails at the third, and
    // "1,2,3,4," has five and fails the count.
    const QList<QStringView> parts = QStringView(*text).split(u',');
    if (parts.size() != 4) return std::nullopt;
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        const auto value = ParseInt32(parts[i]);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    // The program never writes a negative size; such a text is damage, not a rectangle.
    if (values[2] < 0 || values[3] < 0) return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

Resource Resource::Detached() const {
    // Id and CardId stay 0, so the copy counts as not stored, and the rectangles stay unset. No
    // file is copied: both resources name the same one.
    Resource copy;
    copy.Filename = Filename;
    copy.ResourceType = ResourceType;
    copy.LanguageTag = LanguageTag;
    return copy;
}

void Resource::CopyToPersistent() {
    if (!IsTemp()) return;
    const QString source = FullPath();
    // A missing source is no error. The resource then keeps its temporary name, so IsTemp still
    // answers true afterwards.
    if (source.isEmpty() || !QFileInfo::exists(source)) return;
    const QString newName = QString(Filename).remove(QStringLiteral("temp_"));
    const QString target = PersistentPathOf(newName);
    if (target.isEmpty()) throw Platform::IoError(QStringLiteral("Not a file name: %1").arg(newName));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw Platform::IoError(QStringLiteral("Could not create the folder of %1").arg(target));
    const QString part = target + QStringLiteral(".tmp");
    try {
        // The part file lies beside the target, which keeps the rename below within one folder.
        Helpers::AtomicFile::CopySynced(source, part);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // On POSIX systems ::rename replaces an existing target in one step, whereas QFile::rename
    // refuses when the target exists.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        throw Platform::IoError(QStringLiteral("Could not move %1 into place").arg(target));
    }
    // Both change only after the rename has succeeded, so a throw above leaves the resource on its
    // temporary file. FullPath was already filled in for the source, so without the second
    // assignment it would go on answering the temporary path.
    Filename = newName;
    m_fullPath = target;
}

void Resource::DeleteFiles() const {
    const QString path = FullPath();
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        throw Platform::IoError(QStringLiteral("Could not delete %1").arg(path));
    // Reached also when the file was already gone, but not after the throw above. The name is
    // checked again because an empty path skips only the file deletion.
    if (ResourceType == int32_t(ResourceKind::Screenshot) && Helpers::IsSingleSegment(Filename))
        ScreencropExportCache::Delete(Filename);
}

Resource Resource::Map(const Sql::IDataRecord& record) {
    using Sql::IDataRecordExtensions;
    Resource resource;
    resource.Id = IDataRecordExtensions::GetInt32(record, u"Id");
    resource.CardId = IDataRecordExtensions::GetInt32(record, u"CardId");
    resource.Filename = IDataRecordExtensions::GetString(record, u"Filename");
    resource.ResourceType = IDataRecordExtensions::GetInt32(record, u"ResourceType");
    resource.LanguageTag = IDataRecordExtensions::GetString(record, u"LanguageTag");
    resource.CropRect = ParseRect(IDataRecordExtensions::GetNullableString(record, u"CropRect"));
    resource.ContextRect = ParseRect(IDataRecordExtensions::GetNullableString(record, u"ContextRect"));
    return resource;
}

Platform::Task<std::optional<Resource>> Resource::TryCreateAudioResourceAsync(QString text, QString languageTag,
                                                                             int32_t resourceType, bool persistent,
                                                                             Platform::CancellationToken token) {
    try {
        // The path built here must equal what FullPath later derives from Filename: "temp_" names
        // resolve to the temporary folder, names without it to resources/mp3.
        QString fileName = QStringLiteral("temp_") + NewGuidText() + QStringLiteral(".mp3");
        QString path = Helpers::PackageHelper::TemporaryFolderPath() + u'/' + fileName;
        if (persistent) {
            fileName = NewGuidText() + QStringLiteral(".mp3");
            path = PersistentPathOf(fileName);
            QDir().mkpath(QFileInfo(path).absolutePath());
        }
        const auto written = co_await TextToSpeechHelper::Synthesize(text, languageTag, path, token);
        if (!written) co_return std::nullopt;
        Resource resource;
        resource.Filename = fileName;
        resource.ResourceType = resourceType;
        resource.LanguageTag = languageTag;
        co_return resource;
    } catch (const Platform::OperationCanceled&) {
        // Caught before the general handler so that it is not reported. The caller gets the same
        // empty answer as for missing speech and has to ask the token to tell them apart.
        co_return std::nullopt;
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(),
                                                   QStringLiteral("Resource.TryCreateAudioResourceAsync"));
        co_return std::nullopt;
    }
}

}  // namespace Lexiwand::Core::SavedWords::Models
