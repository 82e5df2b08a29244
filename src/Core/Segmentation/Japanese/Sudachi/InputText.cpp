/*
 * Answers range questions about the prepared text in code-point indexes, cutting slices out of the
 * UTF-8 bytes through ByteOffsets.
 */
#include "Core/Segmentation/Japanese/Sudachi/InputText.h"

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

CategoryType InputText::CategoryOfRange(int32_t begin, int32_t end) const {
    if (begin >= end) return 0;
    CategoryType types = Categories::All;
    for (int32_t i = begin; i < end; ++i) types &= Categories[i];
    return types;
}

int32_t InputText::WordCandidateLength(int32_t index) const {
    const int32_t n = Size();
    for (int32_t k = index + 1; k < n; ++k) {
        // The search starts past `index`, so the distance is at least 1 for any index inside the
        // text.
        if (CanBegin[k]) return k - index;
    }
    return n - index;
}

QString InputText::NormalizedSlice(int32_t begin, int32_t end) const {
    return QString::fromUtf8(Bytes.data() + ByteOffsets[begin], ByteOffsets[end] - ByteOffsets[begin]);
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
