/*
 * Copies the connection costs between the listed ids into one compact square block, and keeps for
 * each of its rows the lowest cost over all preceding ids. SlotsOf numbers the ids in list order,
 * and those slots address both the block and the minima.
 */
#include "Core/Segmentation/Japanese/Sudachi/FrequentConnectionCosts.h"

#include <algorithm>
#include <limits>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

namespace {

// The block slot of every id below `size` (kBlockSize = none) and the ids in slot order.
std::vector<uint16_t> SlotsOf(std::span<const uint16_t> ids, int size, std::vector<uint16_t>& idOfSlot) {
    std::vector<uint16_t> slotOf(static_cast<size_t>(size), uint16_t(FrequentConnectionCosts::kBlockSize));
    for (const uint16_t id : ids) {
        // Once the block is full the remaining ids get no slot, so earlier ids in the list take
        // precedence.
        if (idOfSlot.size() == FrequentConnectionCosts::kBlockSize) break;
        // The range test must precede the array access; duplicates keep their first slot.
        if (id >= size || slotOf[id] != FrequentConnectionCosts::kBlockSize) continue;
        slotOf[id] = uint16_t(idOfSlot.size());
        idOfSlot.push_back(id);
    }
    return slotOf;
}

}  // namespace

FrequentConnectionCosts::FrequentConnectionCosts(const SudachiDictionary& dictionary,
                                                 std::span<const uint16_t> previousRightIds,
                                                 std::span<const uint16_t> nextLeftIds)
    : m_dictionary(dictionary) {
    // A preceding node's right id indexes the matrix's first dimension (LeftIdSize), a following
    // node's left id the second.
    std::vector<uint16_t> previousIds, nextIds;
    m_previousSlots = SlotsOf(previousRightIds, dictionary.LeftIdSize(), previousIds);
    m_nextSlots = SlotsOf(nextLeftIds, dictionary.RightIdSize(), nextIds);
    m_block.resize(size_t(kBlockSize) * kBlockSize);
    // One row per following id, with preceding ids side by side. Cells of unused slots stay 0.
    for (size_t next = 0; next < nextIds.size(); ++next) {
        for (size_t previous = 0; previous < previousIds.size(); ++previous)
            m_block[next * kBlockSize + previous] = dictionary.ConnectionCost(previousIds[previous], nextIds[next]);
    }
    m_rowMinimum.assign(kBlockSize, 0);
    for (size_t next = 0; next < nextIds.size(); ++next) {
        int16_t least = std::numeric_limits<int16_t>::max();
        // Runs over every preceding id, not just those with a slot, so the minimum is a lower
        // bound for the whole row.
        for (int previous = 0; previous < dictionary.LeftIdSize(); ++previous)
            least = std::min(least, dictionary.ConnectionCost(uint16_t(previous), nextIds[next]));
        m_rowMinimum[next] = least;
    }
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
