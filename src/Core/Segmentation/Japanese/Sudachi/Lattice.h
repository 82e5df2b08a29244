#pragma once
// The word lattice of one tokenization: every candidate node with the least total cost of a path
// from the start to its end and its best predecessor. Built once, left to right, then read for the
// best path. Not thread-safe; one per tokenization. Its storage is kept per thread for the next
// lattice: tokenizing line after line then allocates nothing and writes to memory still in cache.

#include "Core/Segmentation/Japanese/Sudachi/LatticeNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class SudachiDictionary;
class FrequentConnectionCosts;

class Lattice {
public:
    static constexpr int32_t kUnreachable = 2147483647;

    // A lattice over `size` normalized code points holding only the start node (index 0). Costs come
    // from `frequent` when given (it must be built over `dictionary`), else from the matrix.
    Lattice(const SudachiDictionary& dictionary, int32_t size, const FrequentConnectionCosts* frequent = nullptr);
    ~Lattice();
    Lattice(Lattice&&) = default;
    Lattice& operator=(Lattice&&) = delete;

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
    bool HasNodeEndingAt(int32_t position) const { return m_ends[position].Head >= 0; }
    int32_t NodeCount() const { return static_cast<int32_t>(m_entries.size()); }
    // Least cost from the start to the end of node `index`; kUnreachable when nothing reaches it.
    int32_t TotalCost(int32_t index) const { return m_entries[index].Total; }

private:
    struct Entry {
        LatticeNode Node;
        int32_t Total;
        int32_t Previous;     // best predecessor, -1 for the start node and unreachable nodes
        int32_t NextSameEnd;  // next node ending at the same position, in insertion order
    };
    struct EndList {
        int32_t Head = -1;
        int32_t Tail = -1;
    };
    // Insert's fast path. A connection depends only on the node's Begin and LeftId: the many nodes
    // starting at one position share few left ids, so each left id is connected once per position.
    struct Predecessor {
        uint16_t RightId;
        uint16_t Slot;  // FrequentConnectionCosts::PreviousSlot of RightId
        int32_t Total;
        int32_t Index;
    };
    // The predecessors at the prepared position whose costs the block holds, then the others.
    struct PredecessorLists {
        std::vector<Predecessor> InBlock;
        std::vector<Predecessor> Rare;
    };
    // Slots of the connection cache, by left id modulo their count: a position's nodes have few
    // distinct left ids, and a small table stays in the first-level cache (one slot per left id
    // of the matrix, 72 KB, did not).
    static constexpr unsigned kConnectionSlots = 256;
    struct CachedConnection {
        uint32_t Stamp = 0;  // the preparation it belongs to; older ones are stale
        uint16_t LeftId = 0;
        int32_t Total = 0;
        int32_t Previous = -1;
    };
    struct Storage {
        std::vector<Entry> Entries;
        std::vector<EndList> Ends;
        PredecessorLists Predecessors;
        std::vector<CachedConnection> Connections;
        uint32_t Stamp = 0;
    };
    static Storage& SpareStorage();
    void PreparePosition(int32_t position);
    std::pair<int32_t, int32_t> ConnectPrepared(uint16_t leftId) const;
    int16_t ConnectionCost(uint16_t previousRightId, uint16_t nextLeftId) const;

    const SudachiDictionary& m_dictionary;
    const FrequentConnectionCosts* m_frequent;
    int32_t m_size;
    std::vector<Entry> m_entries;
    std::vector<EndList> m_ends;  // nodes ending at each position 0..size
    int32_t m_endPredecessor = -1;
    int32_t m_preparedPosition = -1;
    PredecessorLists m_predecessors;  // of the prepared position, each in insertion order
    std::vector<CachedConnection> m_connections;  // by left id modulo kConnectionSlots
    uint32_t m_stamp = 0;                         // of the prepared position
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
