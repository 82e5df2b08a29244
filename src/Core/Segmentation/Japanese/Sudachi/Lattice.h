#pragma once
// The word lattice of one tokenization: every candidate node with the least total cost of a path
// from the start to its end and its best predecessor. Built once, left to right, then read for the
// best path. Not thread-safe; one per tokenization.

#include "Core/Segmentation/Japanese/Sudachi/LatticeNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class SudachiDictionary;

class Lattice {
public:
    static constexpr int32_t kUnreachable = 2147483647;

    // A lattice over `size` normalized code points holding only the start node.
    Lattice(const SudachiDictionary& dictionary, int32_t size);

    // Connects the node to its best predecessor among the nodes ending at its Begin and adds it.
    void Insert(const LatticeNode& node);
    // (least total cost, best predecessor index) of `node`; (kUnreachable, -1) when no predecessor
    // is usable. Ties keep the predecessor inserted first.
    std::pair<int32_t, int32_t> Connect(const LatticeNode& node) const;
    // Closes the lattice at the end of the text. Throws InvalidOperation "The lattice has no path
    // from the start to the end of the text." when nothing reaches the end.
    void ConnectEos();
    // The nodes of the least-cost path, first word to last, without the start and end nodes.
    std::vector<LatticeNode> BestPath() const;

    // Whether some node ends at normalized position `position`.
    bool HasNodeEndingAt(int32_t position) const { return m_endHead[position] >= 0; }
    const std::vector<LatticeNode>& Nodes() const { return m_nodes; }
    const std::vector<int32_t>& TotalCosts() const { return m_totalCosts; }

private:
    const SudachiDictionary& m_dictionary;
    int32_t m_size;
    std::vector<LatticeNode> m_nodes;
    std::vector<int32_t> m_totalCosts;
    std::vector<int32_t> m_bestPrevious;
    // Nodes ending at each position, in insertion order, as linked lists through m_nextSameEnd.
    std::vector<int32_t> m_endHead;
    std::vector<int32_t> m_endTail;
    std::vector<int32_t> m_nextSameEnd;
    int32_t m_endPredecessor = -1;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
