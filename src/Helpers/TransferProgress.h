#pragma once
// The progress value every download reports.

#include <cstdint>

namespace Lexiwand::Helpers {

enum class TransferStage { Connecting = 0, Downloading = 1, Retrying = 2 };

struct TransferProgress {
    int64_t BytesReceived = 0;
    int64_t TotalBytes = 0;  // 0 or less: unknown
    int64_t BytesPerSecond = 0;
    TransferStage Stage = TransferStage::Connecting;

    // Whole percent, truncated and capped at 100; -1 while the total is unknown.
    int32_t Percent() const {
        if (TotalBytes <= 0) return -1;
        const int64_t percent = BytesReceived * 100 / TotalBytes;
        return static_cast<int32_t>(percent > 100 ? 100 : percent);
    }
    bool operator==(const TransferProgress&) const = default;
};

}  // namespace Lexiwand::Helpers
