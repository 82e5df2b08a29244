#pragma once
// The device identifier's inputs on Linux:
// - firmware UUID: the SMBIOS type-1 structure of sysfs's DMI table, else the kernel's
//   product_uuid; both are usually readable by root only, and then give nothing;
// - system-disk serial: the disk under the root file system (through partitions and
//   device-mapper/RAID members), from sysfs or the udev database;
// - installation id: /etc/machine-id.
// Only files every user may read count (whoever runs us), so root and a user hash the same inputs.
// Unreadable files are an answer ("nothing"), not an error; an unexpected failure is sent to crash
// reporting and gives nothing. Every path is read below `root` so tests can fake the tree.

#include "Helpers/Hwid/IHwidSources.h"

#include <sys/types.h>

namespace Lexiwand::Helpers::Hwid {

class LinuxHwidSources : public IHwidSources {
public:
    explicit LinuxHwidSources(QString root = QStringLiteral("/"));

    std::optional<QString> GetSmbiosUuid() override;
    std::optional<QString> GetSystemDiskSerial() override;
    // Upper-cased /etc/machine-id, or "UNIVERSAL-FALLBACK-0000" when it is missing or blank.
    QString GetUniversalId() override;

    // The sysfs folder of the whole disk that holds block device `device` (a partition's disk, a
    // mapped device's first member); empty when there is none (a virtual file system).
    QString GetPhysicalDrive(dev_t device) const;
    // The serial number of the disk at `diskFolder`, trimmed; nothing when it reports none.
    std::optional<QString> GetPhysicalDriveSerial(const QString& diskFolder) const;

private:
    QString Path(const QString& relative) const;
    QString DiskOf(const QString& blockFolder, int depth) const;
    QString m_root;
};

}  // namespace Lexiwand::Helpers::Hwid
