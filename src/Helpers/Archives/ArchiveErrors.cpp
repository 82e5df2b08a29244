#include "Helpers/Archives/ArchiveErrors.h"

#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

namespace Lexiwand::Helpers::Archives {

namespace {
QString Text(const char* key, const char* fallback) {
    QString text = Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}
}  // namespace

UnreadableArchiveException::UnreadableArchiveException(std::exception_ptr inner)
    : Platform::Exception(Text("DictionaryInfo_ErrorArchiveUnreadable", "The archive could not be read."),
                          std::move(inner)) {}

IncompleteArchiveSetException::IncompleteArchiveSetException(QString missingVolume)
    : Platform::Exception(
          Text("DictionaryInfo_ErrorArchiveVolumeMissing", "A part of the archive is missing: {0}")
              .replace(QStringLiteral("{0}"), missingVolume)),
      m_missingVolume(std::move(missingVolume)) {}

}  // namespace Lexiwand::Helpers::Archives
