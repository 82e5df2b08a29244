/*
 * Reads small system files below m_root and turns each into trimmed text or nothing, so a missing,
 * restricted or blank file looks the same to the caller. ReadFile decides what may be read, and
 * CleanText or a format-specific parser extracts the value. The disk serial takes the longest
 * path: the device number of "/" selects a sysfs folder, DiskOf climbs from a partition or mapped
 * device to a disk, and GetPhysicalDriveSerial tries that disk's sources. The first usable source
 * wins, so changing the order of sources can change the result on a machine that offers several.
 */
#include "Helpers/Hwid/LinuxHwidSources.h"

#include "Helpers/Hwid/HwidHelper.h"
#include "Platform/CrashReporting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace Lexiwand::Helpers::Hwid {

namespace {
// ReadFile's default of 4096 bytes could cut a DMI table short, so the table gets a limit of 1
// MiB.
constexpr qint64 kMaxTable = 1 << 20;
// DiskOf starts at depth 0 and so follows at most four member links; the folder reached at depth 4
// is returned even if it has members.
constexpr int kMaxStackDepth = 4;

// The file's bytes, or nothing when it is missing or not readable by every user. A file only root
// may read (the DMI table, product_uuid) is skipped even when root runs us, so that every user of
// the machine gets the same identifier.
std::optional<QByteArray> ReadFile(const QString& path, qint64 limit = 4096) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & S_IROTH) == 0) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A longer file is cut at the limit without notice, and a failed read gives an empty array,
    // which the parsers turn into nothing.
    return file.read(limit);
}

// Text up to its first NUL, trimmed; nothing when that leaves nothing.
std::optional<QString> CleanText(const QByteArray& bytes) {
    // The cut comes before the trim because trimmed() does not remove NUL characters, so padding
    // would stay in the text.
    const qsizetype nul = bytes.indexOf('\0');
    const QString text = QString::fromLocal8Bit(nul < 0 ? bytes : bytes.left(nul)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// SCSI inquiry page 0x80: four header bytes (the last two the length), then the serial.
std::optional<QString> SerialFromVpdPage(const QByteArray& page) {
    if (page.size() < 4 || static_cast<uint8_t>(page[1]) != 0x80) return std::nullopt;
    // The casts keep bytes from 0x80 up from being sign-extended: 0x01 0x04 gives 260. mid() clips
    // at the end of the page, so a length that is too large does no harm.
    const qsizetype length = (static_cast<uint8_t>(page[2]) << 8) | static_cast<uint8_t>(page[3]);
    return CleanText(page.mid(4, length));
}

std::optional<QString> SerialFromUdev(const QByteArray& database) {
    for (const QByteArray& line : database.split('\n'))
        if (line.startsWith("E:ID_SERIAL_SHORT=")) return CleanText(line.mid(18));
    return std::nullopt;
}
}  // namespace

LinuxHwidSources::LinuxHwidSources(QString root) : m_root(std::move(root)) {}

// `relative` must not begin with a slash: QDir::filePath returns an absolute path unchanged, which
// would bypass m_root.
QString LinuxHwidSources::Path(const QString& relative) const { return QDir(m_root).filePath(relative); }

std::optional<QString> LinuxHwidSources::GetSmbiosUuid() {
    try {
        // A readable table without a usable UUID falls through to product_uuid as an unreadable
        // one does.
        if (auto table = ReadFile(Path(QStringLiteral("sys/firmware/dmi/tables/DMI")), kMaxTable))
            if (auto uuid = HwidHelper::FindSmbiosUuid(*table)) return uuid;
        if (auto text = ReadFile(Path(QStringLiteral("sys/class/dmi/id/product_uuid"))))
            if (auto uuid = CleanText(*text)) return uuid->toUpper();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("HwidHelper.GetSmbiosUuid"));
    }
    return std::nullopt;
}

std::optional<QString> LinuxHwidSources::GetSystemDiskSerial() {
    try {
        struct stat root {};
        // The device number is that of the running system's "/", not of m_root; the sysfs lookups
        // that follow do go through m_root.
        if (::stat("/", &root) != 0) return std::nullopt;
        const QString disk = GetPhysicalDrive(root.st_dev);
        if (disk.isEmpty()) return std::nullopt;
        return GetPhysicalDriveSerial(disk);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(),
                                                   QStringLiteral("HwidHelper.GetSystemDiskSerial"));
    }
    return std::nullopt;
}

QString LinuxHwidSources::GetUniversalId() {
    if (auto text = ReadFile(Path(QStringLiteral("etc/machine-id"))))
        if (auto id = CleanText(*text)) return id->toUpper();
    return QStringLiteral("UNIVERSAL-FALLBACK-0000");
}

// Device 8:2 is looked up as sys/dev/block/8:2, a link whose target may end in block/sda/sda2.
// canonicalFilePath gives an empty string when the link does not exist, and that becomes the empty
// result.
QString LinuxHwidSources::GetPhysicalDrive(dev_t device) const {
    const QString link = Path(QStringLiteral("sys/dev/block/%1:%2").arg(major(device)).arg(minor(device)));
    const QString folder = QFileInfo(link).canonicalFilePath();
    return folder.isEmpty() ? QString() : DiskOf(folder, 0);
}

// A partition's disk is its parent folder; a mapped or RAID device stands for its first member.
QString LinuxHwidSources::DiskOf(const QString& blockFolder, int depth) const {
    QString disk = blockFolder;
    // Only a partition's folder contains a "partition" file, so .../sda/sda2 becomes .../sda while
    // a whole disk stays as it is.
    if (QFileInfo::exists(blockFolder + QStringLiteral("/partition"))) disk = QFileInfo(blockFolder).path();
    // Sorting by name makes the choice of first member repeatable. A missing "slaves" folder lists
    // as empty and ends the walk.
    const QStringList members = QDir(disk + QStringLiteral("/slaves")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                                                QDir::Name);
    if (members.isEmpty() || depth >= kMaxStackDepth) return disk;
    // A member may itself be a partition or a mapped device, hence the recursion: dm-0 with member
    // sda3 leads to sda.
    const QString member = QFileInfo(disk + QStringLiteral("/slaves/") + members.first()).canonicalFilePath();
    return member.isEmpty() ? QString() : DiskOf(member, depth + 1);
}

std::optional<QString> LinuxHwidSources::GetPhysicalDriveSerial(const QString& diskFolder) const {
    for (const char* file : {"device/serial", "serial"})
        if (auto text = ReadFile(diskFolder + QLatin1Char('/') + QLatin1String(file)))
            if (auto serial = CleanText(*text)) return serial;
    if (auto page = ReadFile(diskFolder + QStringLiteral("/device/vpd_pg80")))
        if (auto serial = SerialFromVpdPage(*page)) return serial;
    // "dev" holds the device number with a line end, so "8:0" selects run/udev/data/b8:0. This
    // comes last, after the values sysfs gives directly.
    if (auto number = ReadFile(diskFolder + QStringLiteral("/dev")))
        if (auto database = ReadFile(Path(QStringLiteral("run/udev/data/b") + QString::fromLatin1(number->trimmed()))))
            return SerialFromUdev(*database);
    return std::nullopt;
}

}  // namespace Lexiwand::Helpers::Hwid
