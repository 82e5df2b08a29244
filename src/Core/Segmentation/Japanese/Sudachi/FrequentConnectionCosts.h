#pragma once
// The connection costs between the most used connection ids, copied out of the dictionary's matrix
// into one small block. The full matrix is 5,981 × 5,981 costs (71 MB) read at scattered places,
// while a few hundred ids carry nearly all connections of real text: their costs then come from a
// block that stays in the processor's cache. Other pairs are read from the matrix as before, so
// every cost is the matrix's own.
//
// Immutable after construction; safe on any thread.

#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class FrequentConnectionCosts {
public:
    // Ids per side kept in the block: at most 512 × 512 costs, 512 KB. A power of two (see Cost).
    static constexpr unsigned kBlockSize = 512;

    // Copies the costs between `previousRightIds` (right ids of preceding nodes) and `nextLeftIds`
    // (left ids of following nodes), most used first; ids past kBlockSize, repeated or outside the
    // matrix are left to the matrix. The dictionary must outlive this.
    FrequentConnectionCosts(const SudachiDictionary& dictionary, std::span<const uint16_t> previousRightIds,
                            std::span<const uint16_t> nextLeftIds);

    // SudachiDictionary::ConnectionCost, from the block when both ids are in it.
    int16_t Cost(uint16_t previousRightId, uint16_t nextLeftId) const {
        const unsigned previous = PreviousSlot(previousRightId);
        const unsigned next = NextSlot(nextLeftId);
        // Both below the power-of-two block size: one test for the two.
        if ((previous | next) < kBlockSize) return Row(next)[previous];
        return m_dictionary.ConnectionCost(previousRightId, nextLeftId);
    }

    // The block column of a preceding node's right id, or kBlockSize when it has none.
    unsigned PreviousSlot(uint16_t previousRightId) const {
        return previousRightId < m_previousSlots.size() ? m_previousSlots[previousRightId] : kBlockSize;
    }
    // The block row of a following node's left id, or kBlockSize when it has none.
    unsigned NextSlot(uint16_t nextLeftId) const {
        return nextLeftId < m_nextSlots.size() ? m_nextSlots[nextLeftId] : kBlockSize;
    }
    // The costs of the row `nextSlot` (below kBlockSize), indexed by PreviousSlot.
    const int16_t* Row(unsigned nextSlot) const { return m_block.data() + size_t(nextSlot) * kBlockSize; }
    // The least cost in the matrix of the left id in row `nextSlot` after any right id: a bound that
    // lets the lattice pass over predecessors too costly to win.
    int16_t RowMinimum(unsigned nextSlot) const { return m_rowMinimum[nextSlot]; }

private:
    const SudachiDictionary& m_dictionary;
    std::vector<uint16_t> m_previousSlots;  // block column of each right id of a preceding node; kBlockSize = none
    std::vector<uint16_t> m_nextSlots;      // block row of each left id of a following node
    std::vector<int16_t> m_block;           // row = next left id's slot, column = previous right id's slot
    std::vector<int16_t> m_rowMinimum;      // by next left id's slot, over every right id of the matrix
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
