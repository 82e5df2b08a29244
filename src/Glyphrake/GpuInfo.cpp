/*
 * Formats an adapter record as one line of text, with FormatNumber and FormatBool handling the
 * memory size and flag.
 */
#include "Glyphrake/GpuInfo.h"

#include "Glyphrake/TextFormat.h"

namespace Glyphrake {

std::string GpuInfo::ToString() const {
    return "GpuInfo { DeviceId = " + std::to_string(DeviceId) + ", Name = " + Name +
           ", VramGb = " + FormatNumber(VramGb) + ", IsDiscrete = " + FormatBool(IsDiscrete) +
           ", DriverVersion = " + DriverVersion + " }";
}

}  // namespace Glyphrake
