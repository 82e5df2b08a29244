/*
 * Gives the archive exceptions their user-facing messages, looked up by resource key with an
 * English text as fallback, and passes the inner error, where there is one, on to the base class.
 */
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

UnreadableArchiveException::UnreadableArchiveException(QString message, std::exception_ptr inner)
    : Platform::Exception(std::move(message), std::move(inner)) {}

// Goes through the protected constructor to replace the general text, and stays catchable as
// UnreadableArchiveException.
UnsupportedArchiveKindException::UnsupportedArchiveKindException(std::exception_ptr inner)
    : UnreadableArchiveException(
          Text("DictionaryInfo_ErrorArchiveKind", "This file is not a ZIP, 7z or RAR archive. Only ZIP, 7z and RAR archives can be added."),
          std::move(inner)) {}

// The base class is built before m_missingVolume, so the name is still intact when it is put into
// the message and is moved away afterwards.
IncompleteArchiveSetException::IncompleteArchiveSetException(QString missingVolume)
    : Platform::Exception(
          Text("DictionaryInfo_ErrorArchiveVolumeMissing", "A part of the archive is missing: {0}")
              .replace(QStringLiteral("{0}"), missingVolume)),
      m_missingVolume(std::move(missingVolume)) {}

}  // namespace Lexiwand::Helpers::Archives
