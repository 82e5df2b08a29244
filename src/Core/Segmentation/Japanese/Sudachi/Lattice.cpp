#include "Core/Segmentation/Japanese/Sudachi/Lattice.h"

#include "Core/Segmentation/Japanese/Sudachi/FrequentConnectionCosts.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Platform/Exceptions.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

namespace {
// Storage above this many entries is not kept for the next lattice (one very long text would
// otherwise hold its memory for the thread's life).
constexpr size_t kKeptEntries = 1 << 16;
}  // namespace

Lattice::Storage& Lattice::SpareStorage() {
    thread_local Storage spare;
    return spare;
}

Lattice::Lattice(const SudachiDictionary& dictionary, int32_t size, const FrequentConnectionCosts* frequent)
    : m_dictionary(dictionary), m_frequent(frequent), m_size(size) {
    Storage& spare = SpareStorage();
    m_entries = std::move(spare.Entries);
    m_ends = std::move(spare.Ends);
    m_predecessors = std::move(spare.Predecessors);
    m_connections = std::move(spare.Connections);
    m_stamp = spare.Stamp;
    m_entries.clear();
    m_ends.assign(size + 1, EndList{});
    // Stale entries carry older stamps; new ones start stale.
    m_connections.resize(kConnectionSlots);
    // About eight nodes start at a position of ordinary text; room for twice that avoids regrowing.
    m_entries.reserve(size * 16 + 1);
    m_entries.push_back(Entry{LatticeNode{0, 0, 0, 0, 0, kNoWordId}, 0, -1, -1});
    m_ends[0] = {0, 0};
}

Lattice::~Lattice() {
    Storage& spare = SpareStorage();
    // A moved-from lattice has nothing to give; the larger storage is the one worth keeping.
    if (m_entries.capacity() <= spare.Entries.capacity() || m_entries.capacity() > kKeptEntries) return;
    spare.Entries = std::move(m_entries);
    spare.Ends = std::move(m_ends);
    spare.Predecessors = std::move(m_predecessors);
    spare.Connections = std::move(m_connections);
    spare.Stamp = m_stamp;
}

inline int16_t Lattice::ConnectionCost(uint16_t previousRightId, uint16_t nextLeftId) const {
    return m_frequent ? m_frequent->Cost(previousRightId, nextLeftId) : m_dictionary.ConnectionCost(previousRightId, nextLeftId);
}

std::pair<int32_t, int32_t> Lattice::Connect(const LatticeNode& node) const {
    int32_t best = kUnreachable;
    int32_t bestIndex = -1;
    for (int32_t k = m_ends[node.Begin].Head; k >= 0; k = m_entries[k].NextSameEnd) {
        const Entry& entry = m_entries[k];
        if (entry.Total == kUnreachable) continue;
        const int32_t cost = entry.Total + ConnectionCost(entry.Node.RightId, node.LeftId) + node.Cost;
        if (cost < best) {
            best = cost;
            bestIndex = k;
        }
    }
    return {bestIndex < 0 ? kUnreachable : best, bestIndex};
}

void Lattice::PreparePosition(int32_t position) {
    m_preparedPosition = position;
    if (++m_stamp == 0) {
        for (CachedConnection& connection : m_connections) connection.Stamp = 0;
        m_stamp = 1;
    }
    m_predecessors.InBlock.clear();
    m_predecessors.Rare.clear();
    for (int32_t k = m_ends[position].Head; k >= 0; k = m_entries[k].NextSameEnd) {
        const Entry& entry = m_entries[k];
        if (entry.Total == kUnreachable) continue;
        const uint16_t rightId = entry.Node.RightId;
        // A right id outside the matrix (a damaged word record) fails here, even where the bound in
        // ConnectPrepared would pass over its costs.
        if (rightId >= m_dictionary.LeftIdSize()) (void)m_dictionary.ConnectionCost(rightId, 0);
        const auto slot = uint16_t(m_frequent ? m_frequent->PreviousSlot(rightId) : FrequentConnectionCosts::kBlockSize);
        (slot < FrequentConnectionCosts::kBlockSize ? m_predecessors.InBlock : m_predecessors.Rare)
            .push_back({rightId, slot, entry.Total, k});
    }
}

std::pair<int32_t, int32_t> Lattice::ConnectPrepared(uint16_t leftId) const {
    // The least cost wins; on equal costs the predecessor inserted first, as in Connect.
    int32_t best = kUnreachable;
    int32_t bestIndex = -1;
    const std::vector<Predecessor>& inBlock = m_predecessors.InBlock;
    const std::vector<Predecessor>& rare = m_predecessors.Rare;
    const unsigned next = m_frequent ? m_frequent->NextSlot(leftId) : FrequentConnectionCosts::kBlockSize;
    if (next < FrequentConnectionCosts::kBlockSize) {
        // One row of the block holds every cost with a frequent predecessor. No cost after any
        // predecessor is below the row's least, so a predecessor whose total plus that bound exceeds
        // the best so far cannot win: first the block's costs, then only the rare predecessors still
        // in reach are read from the matrix (each read there is a cache miss).
        const int16_t* row = m_frequent->Row(next);
        const int32_t least = m_frequent->RowMinimum(next);
        for (const Predecessor& p : inBlock) {
            // In insertion order: a later one must be cheaper to win.
            if (p.Total + least > best) continue;
            const int32_t cost = p.Total + row[p.Slot];
            if (cost < best) {
                best = cost;
                bestIndex = p.Index;
            }
        }
        for (const Predecessor& p : rare) {
            if (p.Total + least > best) continue;
            const int32_t cost = p.Total + m_dictionary.ConnectionCost(p.RightId, leftId);
            if (cost < best || (cost == best && p.Index < bestIndex)) {
                best = cost;
                bestIndex = p.Index;
            }
        }
        return {best, bestIndex};
    }
    for (const std::vector<Predecessor>* list : {&inBlock, &rare}) {
        for (const Predecessor& p : *list) {
            const int32_t cost = p.Total + m_dictionary.ConnectionCost(p.RightId, leftId);
            if (cost < best || (cost == best && p.Index < bestIndex)) {
                best = cost;
                bestIndex = p.Index;
            }
        }
    }
    return {best, bestIndex};
}

void Lattice::Insert(const LatticeNode& node) {
    // A node ending at the prepared position changes its predecessors (only callers that insert out
    // of order do that).
    if (node.Begin != m_preparedPosition || node.End == m_preparedPosition) PreparePosition(node.Begin);
    // A left id outside the matrix is left to ConnectPrepared, which reports it. Two left ids of one
    // position sharing a slot only cost a second connection: the result is the same.
    CachedConnection* cached = &m_connections[node.LeftId & (kConnectionSlots - 1)];
    if (cached->Stamp != m_stamp || cached->LeftId != node.LeftId) {
        const auto [best, bestIndex] = ConnectPrepared(node.LeftId);
        *cached = {m_stamp, node.LeftId, best, bestIndex};
    }
    const int32_t previous = cached->Previous;
    const int32_t total = previous < 0 ? kUnreachable : cached->Total + node.Cost;
    const auto index = static_cast<int32_t>(m_entries.size());
    m_entries.push_back(Entry{node, total, previous, -1});
    EndList& ends = m_ends[node.End];
    if (ends.Tail >= 0) {
        m_entries[ends.Tail].NextSameEnd = index;
    } else {
        ends.Head = index;
    }
    ends.Tail = index;
}

void Lattice::ConnectEos() {
    const auto [total, previous] = Connect(LatticeNode{m_size, m_size, 0, 0, 0, kNoWordId});
    if (previous < 0)
        throw Platform::InvalidOperation(QStringLiteral("The lattice has no path from the start to the end of the text."));
    m_endPredecessor = previous;
}

std::vector<LatticeNode> Lattice::BestPath() const {
    std::vector<LatticeNode> path;
    int32_t length = 0;
    for (int32_t k = m_endPredecessor; k > 0; k = m_entries[k].Previous) ++length;
    path.reserve(length);
    for (int32_t k = m_endPredecessor; k > 0; k = m_entries[k].Previous) path.push_back(m_entries[k].Node);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
