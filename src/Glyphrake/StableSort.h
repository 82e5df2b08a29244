#pragma once
// A stable insertion sort that stays well-defined for comparisons that are not strict weak orders
// (the reading order of detected areas is not transitive). std::sort and std::stable_sort must not
// be used with such comparisons.

#include <cstddef>
#include <utility>
#include <vector>

namespace Glyphrake {

// Sorts `items` so that no element is preceded by one that `less` puts after it, as far as an
// insertion sort can: each element moves left past every neighbour for which less(item, neighbour).
template <typename T, typename Less>
void StableInsertionSort(std::vector<T>& items, Less less) {
    for (size_t i = 1; i < items.size(); ++i) {
        if (!less(items[i], items[i - 1])) continue;
        T item = std::move(items[i]);
        size_t j = i;
        while (j > 0 && less(item, items[j - 1])) {
            items[j] = std::move(items[j - 1]);
            --j;
        }
        items[j] = std::move(item);
    }
}

}  // namespace Glyphrake
