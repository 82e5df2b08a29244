#pragma once
// The volumes of a multi-volume RAR set: finding them from any picked volume, naming the one that
// should follow, and telling from the last volume's end-of-archive header whether more follow.
// Two namings are known: "name.partN.rar" (N keeps its digit count) and "name.rar", "name.r00" …
// "name.r99", "name.s00" …. Any other archive is a set of one. Stateless and thread-safe.

#include <QString>
#include <QStringList>

#include <optional>

namespace Lexiwand::Helpers::Archives::ArchiveVolumes {

// The volume files of the set that `path` belongs to, first volume first, in `path`'s folder.
// Throws IncompleteArchiveSetException when a partN volume other than the first was picked and the
// first is missing.
QStringList Resolve(const QString& path);

// The file name of the volume that should follow `volume` (a path or a name), or nothing when its
// name is not a volume name.
std::optional<QString> NameVolumeAfter(const QString& volume);

// stem + ".part" + number padded with "0" to `width` digits + ".rar".
QString PartVolumeName(const QString& stem, qint64 number, int width);

// True when `volume` is a RAR4 or RAR5 volume whose end-of-archive header says another volume
// follows. Anything else (another format, no end header, an unreadable file) answers false.
bool HasMoreVolumes(const QString& volume);

// Throws IncompleteArchiveSetException naming the volume after the last of `volumes` when that last
// volume says more follow.
void EnsureComplete(const QStringList& volumes);

}  // namespace Lexiwand::Helpers::Archives::ArchiveVolumes
