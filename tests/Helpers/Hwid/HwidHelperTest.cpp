// The device identifier: which sources go in (by the prefix table), the placeholder rules, the
// SMBIOS walk over synthetic tables, the Linux sources over a fake sysfs tree, and stability on
// this machine.
#include "support/TestSupport.h"

#include "Helpers/Hwid/HwidHelper.h"
#include "Helpers/Hwid/LinuxHwidSources.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/sysmacros.h>

using namespace Lexiwand::Helpers::Hwid;

namespace {

// Hands back fixed values, so each case decides which sources exist. An empty optional stands for
// hardware that gave nothing; the installation id is a plain string and so has no such absent
// state.
class FakeSources : public IHwidSources {
public:
    FakeSources(std::optional<QString> uuid, std::optional<QString> serial, QString installation)
        : m_uuid(std::move(uuid)), m_serial(std::move(serial)), m_installation(std::move(installation)) {}
    std::optional<QString> GetSmbiosUuid() override { return m_uuid; }
    std::optional<QString> GetSystemDiskSerial() override { return m_serial; }
    QString GetUniversalId() override { return m_installation; }

private:
    std::optional<QString> m_uuid, m_serial;
    QString m_installation;
};

// Works out the expected digest with Qt directly instead of through the helper under test: the
// UTF-8 bytes are hashed and written as 64 upper-case hex digits.
QString Sha256(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()).toUpper();
}

// The first prefix letter belongs to the UUID slot (B, or U when it is replaced) and the second to
// the disk slot (D, or U). The installation id fills whichever slot has no valid value. With both
// replaced it is hashed once, not twice: "UU-" goes with Sha256(fallback).
TEST(HwidHelper, PrefixNamesTheSourcesThatWentIn) {
    const QString uuid = QStringLiteral("4C4C4544-0042-3510-8052-B4C04F384E32");
    const QString serial = QStringLiteral("S3Z9NB0K123456A");
    const QString installation = QStringLiteral("3D1219C7C4C5404AAA1F6D2A48ADFDA4");
    const QString fallback = QStringLiteral("UNIVERSAL-FALLBACK-0000");
    struct Case {
        const char* name;
        std::optional<QString> uuid, serial;
        QString installation;
        QString expected;
    };
    // The order of joining matters as much as the choice of sources: the UUID slot comes first,
    // then the disk slot. A bad UUID therefore gives installation + serial, while a missing serial
    // gives uuid + installation. Swapping the two would change the identifier of an unchanged
    // machine.
    const std::vector<Case> cases{
        {"both hardware ids", uuid, serial, installation, "BD-" + Sha256(uuid + serial)},
        {"placeholder firmware uuid", QStringLiteral("03000200-0400-0500-0006-000700080009"), serial, installation,
         "UD-" + Sha256(installation + serial)},
        {"disk without serial", uuid, std::nullopt, installation, "BU-" + Sha256(uuid + installation)},
        {"all-F uuid in lower case, zero serial", QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"),
         QStringLiteral("0000"), fallback, "UU-" + Sha256(fallback)},
        {"nothing readable", std::nullopt, std::nullopt, fallback, "UU-" + Sha256(fallback)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSources sources(c.uuid, c.serial, c.installation);
        const QString id = HwidHelper::GetRobustHwid(sources);
        EXPECT_EQ(id, c.expected);
        // 2 prefix letters, 1 dash and 64 hex digits make 67.
        EXPECT_EQ(id.size(), 67);
    }
}

// The digest of "abc" is the well-known SHA-256 test vector, written out here so that the format
// is pinned by a constant and not by a second calculation.
TEST(HwidHelper, ComputeHashIsUpperCaseSha256OfUtf8) {
    EXPECT_EQ(HwidHelper::ComputeHash(QStringLiteral("UU"), QStringLiteral("abc")),
              QStringLiteral("UU-BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
}

// An id counts only if it is present, longer than three characters, not blank and not a known
// filler value. Four spaces are long enough and still fail, so length alone does not decide.
TEST(HwidHelper, RejectsMissingShortAndPlaceholderIds) {
    struct Case {
        const char* name;
        std::optional<QString> id;
        bool valid;
    };
    // Two rules treat letter case differently. Eight upper-case Fs are rejected but eight
    // lower-case ones pass, while the lower-case all-F UUID and "to be filled by o.e.m." are
    // rejected whatever their case. The zero rule needs nothing but zeros: "0000" fails and
    // "00001" passes.
    const std::vector<Case> cases{
        {"absent", std::nullopt, false},
        {"blank", QStringLiteral("    "), false},
        {"three characters", QStringLiteral("A1B"), false},
        {"four zeros", QStringLiteral("0000"), false},
        {"many zeros", QStringLiteral("0000000000000"), false},
        {"zeros and one letter", QStringLiteral("0000A000"), true},
        {"zeros and one digit", QStringLiteral("00001"), true},
        {"upper-case Fs", QStringLiteral("FFFFFFFF"), false},
        {"lower-case fs are not the all-F rule", QStringLiteral("ffffffff"), true},
        {"all-F uuid in lower case", QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"), false},
        {"placeholder ignoring case", QStringLiteral("to be filled by o.e.m."), false},
        {"placeholder uuid in upper case", QStringLiteral("03020100-0504-0706-0809-0A0B0C0D0E0F"), false},
        {"nvme placeholder", QStringLiteral("0000_0000_0000_0000."), false},
        {"real serial", QStringLiteral("WD-WCC4N1234567"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HwidHelper::IsIdValid(c.id), c.valid);
    }
}

// The first three UUID fields are stored little-endian and the last eight bytes in reading order.
// Bytes 00 01 02 03 become 03020100, 04 05 become 0504, 06 07 become 0706, and 08 to 0F stay as
// they are.
TEST(HwidHelper, DecodesUuidWithLittleEndianFirstFields) {
    QByteArray bytes;
    for (char i = 0; i < 16; ++i) bytes.append(i);
    EXPECT_EQ(HwidHelper::DecodeUuid(bytes), QStringLiteral("03020100-0504-0706-0809-0A0B0C0D0E0F"));
    // Exactly 16 bytes are needed: one fewer or one more gives an empty string, not a partial
    // UUID.
    EXPECT_EQ(HwidHelper::DecodeUuid(bytes.left(15)), QString());
    EXPECT_EQ(HwidHelper::DecodeUuid(bytes + 'x'), QString());
}

// A BIOS structure with strings, a system structure holding the UUID, and the end marker.
QByteArray SyntheticSmbios(int* uuidEnd) {
    QByteArray table;
    // The length in a structure header covers the header and the fixed fields but not the strings
    // behind them, so a walk has to find the end of the strings by itself.
    table.append(QByteArray::fromHex("00180000"));  // type 0, length 0x18, handle 0
    // The filler is not zero, so the first pair of zero bytes after the header is the one that
    // ends the strings.
    table.append(QByteArray(0x18 - 4, '\x01'));
    // The size is given because the text holds zero bytes; without it the append would stop after
    // "Vendor". 6 + 1 + 7 + 1 + 1 = 16 bytes.
    table.append("Vendor\0Version\0\0", 16);
    // The first structure takes 24 + 16 bytes, so this is 40. The UUID starts 8 bytes into the
    // system structure and ends at 40 + 8 + 16 = 64, the value handed back through uuidEnd.
    const qsizetype system = table.size();
    table.append(QByteArray::fromHex("011b0100"));  // type 1, length 0x1B, handle 1
    table.append(QByteArray::fromHex("01020304"));  // strings indices
    // Stored in the mixed byte order: 33221100 reads as 00112233, 5544 as 4455 and 7766 as 6677,
    // which gives the ascending UUID the tests expect.
    table.append(QByteArray::fromHex("33221100554477668899aabbccddeeff"));
    table.append(QByteArray::fromHex("06010203"));  // wake-up type, SKU, family
    table.append(QByteArray(0x1B - 28, '\0'));
    table.append("Maker\0Model\0\0", 13);
    // Type 127 marks the end of an SMBIOS table. Its two zero bytes are the empty string list that
    // a structure without strings still carries.
    table.append(QByteArray::fromHex("7f040200") + QByteArray(2, '\0'));
    *uuidEnd = static_cast<int>(system + 8 + 16);
    return table;
}

TEST(HwidHelper, FindsTheSystemUuidInSmbiosStructures) {
    int uuidEnd = 0;
    const QByteArray table = SyntheticSmbios(&uuidEnd);
    const QString expected = QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(HwidHelper::FindSmbiosUuid(table), expected);
    // The raw form has eight more bytes in front of the first structure; the same UUID must come
    // out once they are passed.
    EXPECT_EQ(HwidHelper::FindSmbiosUuidInRawTable(QByteArray::fromHex("0003040000000100") + table), expected);

    // Cut anywhere, the walk stays inside the data: the UUID only when all 16 bytes are there.
    for (int length = 0; length <= table.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray cut = table.left(length);
        const std::optional<QString> found = HwidHelper::FindSmbiosUuid(QByteArrayView(cut.constData(), length));
        // With uuidEnd at 64, a cut at 63 bytes finds nothing and a cut at 64 finds the UUID,
        // although the rest of that structure is missing by then.
        EXPECT_EQ(found.has_value(), length >= uuidEnd);
    }
}

TEST(HwidHelper, SkipsShortSystemStructuresAndStopsOnMalformedOnes) {
    // A system structure of only 8 bytes ends just where the UUID would begin, so it has none to
    // give. The walk must not take bytes from what follows it as a UUID.
    QByteArray oldSystem = QByteArray::fromHex("01080100") + QByteArray(4, '\x05') + QByteArray(2, '\0');
    oldSystem += QByteArray::fromHex("7f040200") + QByteArray(2, '\0');
    EXPECT_FALSE(HwidHelper::FindSmbiosUuid(oldSystem).has_value());
    // A zero length would never reach the next structure.
    EXPECT_FALSE(HwidHelper::FindSmbiosUuid(QByteArray::fromHex("02000000000000000000")).has_value());
}

// A temporary folder stands in for the root of the file system; LinuxHwidSources gets its path and
// looks for sys, run and etc below it. The tests add files after creating the sources object and
// expect the new values, so results must be read on each call and not kept.
class FakeSysfs : public ::testing::Test {
protected:
    // Creates missing parent folders and replaces an earlier file of the same name. A failed
    // assertion leaves only this helper; the test that called it goes on.
    void Write(const QString& relative, const QByteArray& bytes) {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The target is stored as given, so a relative one is resolved from the folder that holds the
    // link, as in the real sysfs.
    void Link(const QString& relative, const QString& target) {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path));
    }
    // The canonical path has all links resolved, so the comparison also holds when the temporary
    // folder itself is reached through one. For a missing disk it would be empty.
    QString Disk(const QString& name) const {
        return QFileInfo(m_root.filePath(QStringLiteral("sys/devices/pci0000:00/ata1/block/") + name)).canonicalFilePath();
    }

    QTemporaryDir m_root;
};

// A device number leads to a folder through sys/dev/block. 8:2 is a partition, known by its
// "partition" file, so its parent sda is the disk. 253:0 is a mapped device: it goes through
// slaves/sda2 to the same partition and from there to sda.
TEST_F(FakeSysfs, FindsTheDiskBehindPartitionsAndMappedDevices) {
    Write(QStringLiteral("sys/devices/pci0000:00/ata1/block/sda/dev"), "8:0\n");
    Write(QStringLiteral("sys/devices/pci0000:00/ata1/block/sda/sda2/partition"), "2\n");
    Link(QStringLiteral("sys/dev/block/8:2"), QStringLiteral("../../devices/pci0000:00/ata1/block/sda/sda2"));
    Write(QStringLiteral("sys/devices/virtual/block/dm-0/dev"), "253:0\n");
    Link(QStringLiteral("sys/devices/virtual/block/dm-0/slaves/sda2"),
         QStringLiteral("../../../../pci0000:00/ata1/block/sda/sda2"));
    Link(QStringLiteral("sys/dev/block/253:0"), QStringLiteral("../../devices/virtual/block/dm-0"));

    LinuxHwidSources sources(m_root.path());
    EXPECT_EQ(sources.GetPhysicalDrive(makedev(8, 2)), Disk(QStringLiteral("sda")));
    EXPECT_EQ(sources.GetPhysicalDrive(makedev(253, 0)), Disk(QStringLiteral("sda")));
    EXPECT_EQ(sources.GetPhysicalDrive(makedev(0, 33)), QString());  // an overlay or other virtual file system
}

// The files are added from the least to the most preferred source: udev, then the vpd_pg80 page,
// then the serial file. Each step leaves the earlier files in place, so a changed result shows
// that the newer source wins. In the opposite order the first file would hide the others.
TEST_F(FakeSysfs, ReadsTheDiskSerialFromSysfsOrUdev) {
    const QString disk = m_root.filePath(QStringLiteral("sys/block/sda"));
    LinuxHwidSources sources(m_root.path());
    EXPECT_FALSE(sources.GetPhysicalDriveSerial(disk).has_value());

    Write(QStringLiteral("sys/block/sda/dev"), "8:0\n");
    // The udev record is named after the numbers in the "dev" file, 8:0 giving b8:0. The short
    // serial is taken, not ID_SERIAL, which comes first and holds more than the serial.
    Write(QStringLiteral("run/udev/data/b8:0"), "S:disk/by-id/ata-X\nE:ID_SERIAL=X_WD-1\nE:ID_SERIAL_SHORT=WD-UDEV1\n");
    EXPECT_EQ(sources.GetPhysicalDriveSerial(disk), QStringLiteral("WD-UDEV1"));

    // The first four bytes are the page header and are not part of the serial; the padding spaces
    // around it are trimmed.
    Write(QStringLiteral("sys/block/sda/device/vpd_pg80"), QByteArray::fromHex("0080000a") + "  WD-VPD1  ");
    EXPECT_EQ(sources.GetPhysicalDriveSerial(disk), QStringLiteral("WD-VPD1"));

    // The value ends at the first zero byte, so "junk" is dropped. The size of 15 keeps that zero
    // and the text after it in the written file.
    Write(QStringLiteral("sys/block/sda/serial"), QByteArray("  VIRTIO-7\0junk", 15));
    EXPECT_EQ(sources.GetPhysicalDriveSerial(disk), QStringLiteral("VIRTIO-7"));
}

TEST_F(FakeSysfs, ReadsFirmwareUuidAndInstallationId) {
    LinuxHwidSources sources(m_root.path());
    EXPECT_FALSE(sources.GetSmbiosUuid().has_value());
    EXPECT_EQ(sources.GetUniversalId(), QStringLiteral("UNIVERSAL-FALLBACK-0000"));
    // A file with nothing but a line break counts the same as a missing one.
    Write(QStringLiteral("etc/machine-id"), "\n");
    EXPECT_EQ(sources.GetUniversalId(), QStringLiteral("UNIVERSAL-FALLBACK-0000"));

    Write(QStringLiteral("etc/machine-id"), "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    EXPECT_EQ(sources.GetUniversalId(), QStringLiteral("3D1219C7C4C5404AAA1F6D2A48ADFDA4"));
    Write(QStringLiteral("sys/class/dmi/id/product_uuid"), "4c4c4544-0042-3510-8052-b4c04f384e32\n");
    EXPECT_EQ(sources.GetSmbiosUuid(), QStringLiteral("4C4C4544-0042-3510-8052-B4C04F384E32"));
    // The firmware table, when readable, is decoded the same way on every kernel.
    int uuidEnd = 0;
    // product_uuid is still there with another value, so the result shows that the table is
    // preferred over it.
    Write(QStringLiteral("sys/firmware/dmi/tables/DMI"), SyntheticSmbios(&uuidEnd));
    EXPECT_EQ(sources.GetSmbiosUuid(), QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));
}

// The process running the test owns these files and could open them. The sources therefore have to
// decide by the permission bits, not by whether opening works. Every file holds a good value, so
// only the missing read rights can explain the empty results.
TEST_F(FakeSysfs, FilesOnlyRootMayReadAreLeftOutWhoeverRuns) {
    // As the kernel ships them: root may read the firmware UUID, nobody else. Skipping them even
    // as root keeps the identifier of a root run equal to a user's.
    const auto rootOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    int uuidEnd = 0;
    Write(QStringLiteral("sys/firmware/dmi/tables/DMI"), SyntheticSmbios(&uuidEnd));
    Write(QStringLiteral("sys/class/dmi/id/product_uuid"), "4c4c4544-0042-3510-8052-b4c04f384e32\n");
    Write(QStringLiteral("etc/machine-id"), "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    const QString disk = m_root.filePath(QStringLiteral("sys/block/sda"));
    Write(QStringLiteral("sys/block/sda/serial"), "VIRTIO-7");
    for (const char* file : {"sys/firmware/dmi/tables/DMI", "sys/class/dmi/id/product_uuid", "etc/machine-id",
                             "sys/block/sda/serial"})
        ASSERT_TRUE(QFile::setPermissions(m_root.filePath(QLatin1String(file)), rootOnly));

    LinuxHwidSources sources(m_root.path());
    EXPECT_FALSE(sources.GetSmbiosUuid().has_value());
    EXPECT_EQ(sources.GetUniversalId(), QStringLiteral("UNIVERSAL-FALLBACK-0000"));
    EXPECT_FALSE(sources.GetPhysicalDriveSerial(disk).has_value());
}

// Runs on the real hardware, where the value is unknown; only its form and its stability can be
// checked. The call without arguments and the one with newly made sources must agree.
TEST(HwidHelper, SameIdentifierOnEveryRunOfThisMachine) {
    const QString first = HwidHelper::GetRobustHwid();
    LinuxHwidSources fresh;
    EXPECT_EQ(HwidHelper::GetRobustHwid(fresh), first);
    EXPECT_EQ(first.size(), 67);
    EXPECT_TRUE(QStringList({"BD", "UD", "BU", "UU"}).contains(first.left(2))) << first.toStdString();
}

}  // namespace
