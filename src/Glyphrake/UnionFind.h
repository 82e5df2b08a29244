#pragma once
// Disjoint sets over 0..n-1 with path halving, for grouping lines and fragments.

#include <numeric>
#include <vector>

namespace Glyphrake {

class UnionFind {
public:
    explicit UnionFind(size_t count) : m_parent(count) { std::iota(m_parent.begin(), m_parent.end(), 0); }

    int Find(int i) {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }
    // Joins the sets of a and b; the root of b's set becomes the root of both.
    void Union(int a, int b) {
        const int ra = Find(a), rb = Find(b);
        if (ra != rb) m_parent[ra] = rb;
    }

private:
    std::vector<int> m_parent;
};

}  // namespace Glyphrake
