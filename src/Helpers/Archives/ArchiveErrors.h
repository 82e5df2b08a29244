#pragma once
// The failures of reading and unpacking archives that callers tell apart: the reader could not read
// the archive, or a volume of a multi-volume set is missing. Writing failures (disk errors, an entry
// that would land outside its folder, the size caps) are Platform::IoError.

#include "Platform/Exceptions.h"

namespace Lexiwand::Helpers::Archives {

// The archive reader failed (damaged, truncated, encrypted or unknown format); the message is the
// user's text, the reader's own error is the inner exception.
class UnreadableArchiveException : public Platform::Exception {
public:
    explicit UnreadableArchiveException(std::exception_ptr inner);

protected:
    UnreadableArchiveException(QString message, std::exception_ptr inner);
};

// The file is no ZIP, 7z or RAR archive (a .tar.bz2, say); the message names the kinds that are read.
class UnsupportedArchiveKindException : public UnreadableArchiveException {
public:
    explicit UnsupportedArchiveKindException(std::exception_ptr inner);
};

// A volume of a multi-volume set is missing; the message names it for the user.
class IncompleteArchiveSetException : public Platform::Exception {
public:
    explicit IncompleteArchiveSetException(QString missingVolume);
    const QString& MissingVolume() const { return m_missingVolume; }

private:
    QString m_missingVolume;
};

// The reader's own failure, kept inside UnreadableArchiveException.
LEXIWAND_EXCEPTION(ArchiveReadError, Platform::InvalidData);

}  // namespace Lexiwand::Helpers::Archives
