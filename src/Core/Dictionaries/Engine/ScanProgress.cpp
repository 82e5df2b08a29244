#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Engine {

void ScanProgress::Report(int64_t position) {
    if (!m_progress || m_total <= 0) return;
    // position * 100 can overflow only for positions beyond any real file; clamp first.
    const int64_t bounded = std::clamp<int64_t>(position, 0, m_total);
    const auto percent = static_cast<int32_t>(std::clamp<int64_t>(bounded * 100 / m_total, 0, 100));
    if (percent == m_last) return;
    m_last = percent;
    m_progress(percent / 100.0);
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
