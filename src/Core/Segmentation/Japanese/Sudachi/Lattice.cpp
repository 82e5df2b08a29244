#include "Core/Segmentation/Japanese/Sudachi/Lattice.h"

#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Platform/Exceptions.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

Lattice::Lattice(const SudachiDictionary& dictionary, int32_t size)
    : m_dictionary(dictionary), m_size(size), m_endHead(size + 1, -1), m_endTail(size + 1, -1) {
    m_nodes.reserve(size * 8 + 1);
    m_totalCosts.reserve(size * 8 + 1);
    m_bestPrevious.reserve(size * 8 + 1);
    m_nextSameEnd.reserve(size * 8 + 1);
    m_nodes.push_back(LatticeNode{0, 0, 0, 0, 0, kNoWordId});
    m_totalCosts.push_back(0);
    m_bestPrevious.push_back(-1);
    m_nextSameEnd.push_back(-1);
    m_endHead[0] = m_endTail[0] = 0;
}

std::pair<int32_t, int32_t> Lattice::Connect(const LatticeNode& node) const {
    int32_t best = kUnreachable;
    int32_t bestIndex = -1;
    for (int32_t k = m_endHead[node.Begin]; k >= 0; k = m_nextSameEnd[k]) {
        const int32_t total = m_totalCosts[k];
        if (total == kUnreachable) continue;
        const int32_t cost = total + m_dictionary.ConnectionCost(m_nodes[k].RightId, node.LeftId) + node.Cost;
        if (cost < best) {
            best = cost;
            bestIndex = k;
        }
    }
    return {bestIndex < 0 ? kUnreachable : best, bestIndex};
}

void Lattice::Insert(const LatticeNode& node) {
    const auto [total, previous] = Connect(node);
    const auto index = static_cast<int32_t>(m_nodes.size());
    m_nodes.push_back(node);
    m_totalCosts.push_back(total);
    m_bestPrevious.push_back(previous);
    m_nextSameEnd.push_back(-1);
    if (m_endTail[node.End] >= 0) {
        m_nextSameEnd[m_endTail[node.End]] = index;
    } else {
        m_endHead[node.End] = index;
    }
    m_endTail[node.End] = index;
}

void Lattice::ConnectEos() {
    const auto [total, previous] = Connect(LatticeNode{m_size, m_size, 0, 0, 0, kNoWordId});
    if (previous < 0)
        throw Platform::InvalidOperation(QStringLiteral("The lattice has no path from the start to the end of the text."));
    m_endPredecessor = previous;
}

std::vector<LatticeNode> Lattice::BestPath() const {
    std::vector<LatticeNode> path;
    for (int32_t k = m_endPredecessor; k > 0; k = m_bestPrevious[k]) path.push_back(m_nodes[k]);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
