#pragma once

#include "Glyphrake/GpuInfo.h"

#include <optional>
#include <vector>

namespace Glyphrake {

class GpuHelper {
public:
    // Discrete adapters first, then the most video memory; ties keep enumeration order. Nothing for
    // an empty list.
    static std::optional<GpuInfo> GetBestGpu(const std::vector<GpuInfo>& adapters);
};

}  // namespace Glyphrake
