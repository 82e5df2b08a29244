#pragma once
// Progress of an analyzer model's download and unpacking.

#include "Helpers/TransferProgress.h"

#include <cstdint>

namespace Lexiwand::Core::Segmentation {

struct DictionaryInstallProgress {
    int64_t BytesReceived = 0;  // bytes of the model archive received so far
    int64_t TotalBytes = 0;     // expected archive size; 0 or less when unknown
    bool Unpacking = false;     // the archive is complete and is being unpacked
    Helpers::TransferStage Stage = Helpers::TransferStage::Connecting;

    bool operator==(const DictionaryInstallProgress&) const = default;
};

}  // namespace Lexiwand::Core::Segmentation
