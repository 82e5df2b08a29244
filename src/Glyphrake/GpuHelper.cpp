/*
 * Picks one adapter by sorting a copy of the list and taking its front, which leaves the caller's
 * order alone.
 */
#include "Glyphrake/GpuHelper.h"

#include "Glyphrake/StableSort.h"

namespace Glyphrake {

std::optional<GpuInfo> GpuHelper::GetBestGpu(const std::vector<GpuInfo>& adapters) {
    if (adapters.empty()) return std::nullopt;
    std::vector<GpuInfo> ordered = adapters;
    StableInsertionSort(ordered, [](const GpuInfo& a, const GpuInfo& b) {
        if (a.IsDiscrete != b.IsDiscrete) return a.IsDiscrete;
        return a.VramGb > b.VramGb;
    });
    return ordered.front();
}

}  // namespace Glyphrake
