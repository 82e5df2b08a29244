/*
 * Finds the files of a multi-volume RAR set by their names and tells from the last one's headers
 * whether the set goes on. Resolve steps back to the first volume of a ".partN.rar" set, then lets
 * NameVolumeAfter name one successor after another until no such file exists. EnsureComplete takes
 * that list and asks HasMoreVolumes about its last file, so a gap that Resolve passed over in
 * silence becomes an exception naming the absent volume.
 */
#include "Helpers/Archives/ArchiveVolumes.h"

#include "Helpers/Archives/ArchiveErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Lexiwand::Helpers::Archives::ArchiveVolumes {

namespace {

const QRegularExpression& PartVolumeRegex() {
    // The greedy stem leaves the last ".partN" as the number: "a.part1.part02.rar" has the stem
    // "a.part1" and the number "02".
    static const QRegularExpression regex(QStringLiteral("^(?<stem>.+)\\.part(?<number>[0-9]{1,6})\\.rar$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return regex;
}

const QRegularExpression& LegacyVolumeRegex() {
    static const QRegularExpression regex(QStringLiteral("^(?<stem>.+)\\.(?<letter>[r-z])(?<number>[0-9]{2})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return regex;
}

// Reads a RAR5 variable-length integer; false at the end of the data or past 10 bytes.
bool ReadVint(QFile& file, quint64& value) {
    value = 0;
    // Seven bits per byte, lowest first, the top bit meaning that more follow: 0x85 0x01 gives 5 +
    // (1 << 7) = 133. The bound keeps the shift at 63 or less, within quint64.
    for (int shift = 0; shift < 70; shift += 7) {
        char byte;
        if (!file.getChar(&byte)) return false;
        value |= quint64(quint8(byte) & 0x7F) << shift;
        if (!(quint8(byte) & 0x80)) return true;
    }
    return false;
}

// Walks the RAR5 headers up to the end-of-archive header (type 5): its flag 0x0001 says the
// archive is a volume that is not the last.
bool Rar5HasMoreVolumes(QFile& file) {
    // The first header follows the 8-byte signature.
    qint64 position = 8;
    while (file.seek(position + 4)) {  // skip the header CRC
        quint64 headerSize = 0, type = 0, flags = 0;
        if (!ReadVint(file, headerSize)) return false;
        const qint64 headerStart = file.pos();
        if (!ReadVint(file, type) || !ReadVint(file, flags)) return false;
        quint64 extraSize = 0, dataSize = 0;
        // The extra area is already part of headerSize; its size is read just to reach the fields
        // behind it.
        if ((flags & 0x0001) && !ReadVint(file, extraSize)) return false;
        if ((flags & 0x0002) && !ReadVint(file, dataSize)) return false;
        if (type == 5) {
            quint64 endFlags = 0;
            return ReadVint(file, endFlags) && (endFlags & 0x0001);
        }
        if (type == 4) return false;  // encrypted headers: nothing more can be read without the password
        // Bounds both sizes before the signed addition below, so position cannot overflow or move
        // backwards.
        if (headerSize > (1u << 21) || dataSize > quint64(file.size())) return false;
        // headerSize counts from the byte after its own field: a header at 8 with a one-byte size
        // of 10 has headerStart 13 and, without data, ends at 23.
        position = headerStart + qint64(headerSize) + qint64(dataSize);
    }
    return false;
}

// The casts to quint8 keep bytes of 0x80 and above from being sign-extended; 0x34 0x12 gives
// 0x1234.
quint16 Le16(const char* data) { return quint16(quint8(data[0]) | (quint8(data[1]) << 8)); }
quint32 Le32(const char* data) { return Le16(data) | (quint32(Le16(data + 2)) << 16); }

// Walks the RAR4 blocks up to the end-of-archive block (0x7B): its flag 0x0001 says the archive
// continues in the next volume.
bool Rar4HasMoreVolumes(QFile& file) {
    qint64 position = 7;
    char header[11];
    while (file.seek(position) && file.read(header, 7) == 7) {
        const quint8 type = quint8(header[2]);
        const quint16 flags = Le16(header + 3);
        const quint16 size = Le16(header + 5);
        if (type == 0x7B) return flags & 0x0001;
        // The size includes the 7 bytes just read; a size of 0 without data would keep the walk on
        // the same block forever.
        if (size < 7) return false;
        qint64 added = 0;
        // Such a block has data behind its header, with the length in the next 4 bytes: at
        // position 20, a size of 32 and 1,000 bytes of data lead to 1,052.
        if ((flags & 0x8000) || type == 0x74 || type == 0x7A) {
            if (file.read(header + 7, 4) != 4) return false;
            added = Le32(header + 7);
        }
        position += size + added;
    }
    return false;
}

}  // namespace

// The width is a minimum: number 2 with width 3 gives "002", while 100 with width 2 stays "100".
QString PartVolumeName(const QString& stem, qint64 number, int width) {
    return stem + QStringLiteral(".part") + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')) +
           QStringLiteral(".rar");
}

std::optional<QString> NameVolumeAfter(const QString& volume) {
    const QString name = QFileInfo(volume).fileName();
    // Tested first because a part name also ends in ".rar" and would otherwise be followed by
    // "x.part1.r00".
    if (const auto match = PartVolumeRegex().match(name); match.hasMatch()) {
        const QString number = match.captured(u"number");
        return PartVolumeName(match.captured(u"stem"), number.toLongLong() + 1, int(number.size()));
    }
    if (const auto match = LegacyVolumeRegex().match(name); match.hasMatch()) {
        const QString stem = match.captured(u"stem");
        const QChar letter = match.captured(u"letter").at(0);
        const int number = match.captured(u"number").toInt();
        // The number rolls over into the next letter: "x.r99" is followed by "x.s00".
        if (number == 99) {
            if (letter.toLower() == u'z') return std::nullopt;  // the naming ends at z99
            return stem + u'.' + QChar(letter.unicode() + 1) + QStringLiteral("00");
        }
        return stem + u'.' + letter + QStringLiteral("%1").arg(number + 1, 2, 10, QLatin1Char('0'));
    }
    if (name.size() > 3 && name.endsWith(QStringLiteral(".rar"), Qt::CaseInsensitive))
        return name.left(name.size() - 4) + QStringLiteral(".r00");
    return std::nullopt;
}

QStringList Resolve(const QString& path) {
    const QFileInfo picked(path);
    const QDir folder = picked.absoluteDir();
    QString first = picked.absoluteFilePath();
    if (const auto match = PartVolumeRegex().match(picked.fileName()); match.hasMatch()) {
        const QString number = match.captured(u"number");
        // A picked "x.part03.rar" leads to "x.part01.rar", with the same number of digits.
        if (number.toLongLong() != 1) {
            const QString firstName = PartVolumeName(match.captured(u"stem"), 1, int(number.size()));
            first = folder.absoluteFilePath(firstName);
            if (!QFileInfo::exists(first)) throw IncompleteArchiveSetException(firstName);
        }
    }
    QStringList volumes{first};
    // Only names that are volume names are followed: a lone "x.rar" looks for "x.r00", a lone
    // "x.part1.rar" for "x.part2.rar"; a ".zip" or ".7z" is a set of one.
    const bool isRar = first.endsWith(QStringLiteral(".rar"), Qt::CaseInsensitive);
    // Stops at the first gap: with x.rar, x.r00 and x.r02 present the list ends at x.r00.
    for (auto next = isRar ? NameVolumeAfter(first) : std::nullopt; next;) {
        const QString candidate = folder.absoluteFilePath(*next);
        if (!QFileInfo(candidate).isFile()) break;
        volumes.push_back(candidate);
        next = NameVolumeAfter(candidate);
    }
    return volumes;
}

bool HasMoreVolumes(const QString& volume) {
    QFile file(volume);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray signature = file.read(8);
    // Both walkers seek from the start of the file, so it does not matter that 8 bytes were read
    // even for the 7-byte signature.
    if (signature.startsWith(QByteArray("Rar!\x1A\x07\x01\x00", 8))) return Rar5HasMoreVolumes(file);
    if (signature.startsWith(QByteArray("Rar!\x1A\x07\x00", 7))) return Rar4HasMoreVolumes(file);
    return false;
}

void EnsureComplete(const QStringList& volumes) {
    // A last volume that cannot be opened or parsed counts as having no successor, so it raises no
    // exception here.
    if (volumes.isEmpty() || !HasMoreVolumes(volumes.back())) return;
    if (auto next = NameVolumeAfter(volumes.back())) throw IncompleteArchiveSetException(*next);
}

}  // namespace Lexiwand::Helpers::Archives::ArchiveVolumes
