#pragma once
// Where the device identifier's three inputs come from. The machine's sources read the firmware
// tables, sysfs and /etc; tests inject their own values.

#include <QString>
#include <optional>

namespace Lexiwand::Helpers::Hwid {

class IHwidSources {
public:
    virtual ~IHwidSources() = default;
    // The firmware's system UUID (36 characters, upper case), or nothing when unreadable.
    virtual std::optional<QString> GetSmbiosUuid() = 0;
    // The serial number of the disk that holds the root file system, trimmed, or nothing.
    virtual std::optional<QString> GetSystemDiskSerial() = 0;
    // The installation's identifier in upper case; never empty.
    virtual QString GetUniversalId() = 0;
};

}  // namespace Lexiwand::Helpers::Hwid
