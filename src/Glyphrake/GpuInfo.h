#pragma once

#include <cstdint>
#include <string>

namespace Glyphrake {

// One hardware graphics adapter.
struct GpuInfo {
    int32_t DeviceId = 0;  // position in adapter enumeration; the device number given to the provider
    std::string Name;
    double VramGb = 0;  // dedicated memory in GiB, 2 decimals
    bool IsDiscrete = false;
    std::string DriverVersion;  // "a.b.c.d" or "unknown"

    bool operator==(const GpuInfo&) const = default;
    // "GpuInfo { DeviceId = 0, Name = …, VramGb = 8, IsDiscrete = True, DriverVersion = … }"
    std::string ToString() const;
};

}  // namespace Glyphrake
