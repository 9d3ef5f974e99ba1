/*
 * Orders fixed-width records in place in two independent ways, and sorts the directory list as a
 * whole. The quicksort moves whole records at every exchange. The word sorter's path has
 * order_records compute an order of indices first, then moves the records along its cycles. The
 * list sort leaves the records where they lie in a SortWorkspace and writes the list from them in
 * sorted order, so building and ordering must come before the write-back.
 */
#include "list/sort_reference.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace brimlow {

void QUICKSORT_GRANULARITY(char* block, int64_t elements, int16_t granularity) {
    if (elements < 2 || granularity < 1) return;
    const size_t g = static_cast<size_t>(granularity);
    auto record = [&](int64_t k) { return block + static_cast<size_t>(k) * g; };
    std::vector<char> pivot(g), swap(g);
    // Pending ranges; each holds two records or more and none overlap, so elements / 2 pairs
    // always suffice.
    std::vector<std::pair<int64_t, int64_t>> stack;
    stack.reserve(static_cast<size_t>(std::max<int64_t>(elements / 2, 1)));
    stack.emplace_back(0, elements - 1);
    while (!stack.empty()) {
        int64_t first = stack.back().first, last = stack.back().second;
        stack.pop_back();
        while (first < last) {
            // A copy, since the exchanges below may move the pivot's record while the scans still
            // compare against it.
            std::memcpy(pivot.data(), record((first + last) / 2), g);
            int64_t i = first, j = last;
            while (i <= j) {
                // The pivot's value lies inside [first, last], so both scans stop in range.
                while (std::memcmp(record(i), pivot.data(), g) < 0) ++i;
                while (std::memcmp(record(j), pivot.data(), g) > 0) --j;
                if (i <= j) {
                    if (i < j) {
                        std::memcpy(swap.data(), record(i), g);
                        std::memcpy(record(i), record(j), g);
                        std::memcpy(record(j), swap.data(), g);
                    }
                    // Both scans stop at records equal to the pivot, so without these steps two
                    // equal records would be exchanged forever.
                    ++i;
                    --j;
                }
            }
            // The right part waits on the stack while this loop goes on with the left, first to j.
            // Anything between j and i equals the pivot and is already in place.
            if (i < last) stack.emplace_back(i, last);
            last = j;
        }
    }
}

void sort_records(char* block, int64_t elements, int64_t granularity) {
    if (elements < 2 || granularity < 1) return;
    const size_t n = static_cast<size_t>(elements), g = static_cast<size_t>(granularity);
    std::vector<SortSlot> order(n), scratch(n);
    for (size_t k = 0; k < n; ++k) order[k].index = k;
    // The keys are not filled in here, hence false: the sorter loads the words itself.
    order_records(block, elements, granularity, order.data(), scratch.data(), false);
    // Place k takes record order[k].index. Follow each cycle once; a done place is marked by
    // an index of n.
    std::vector<char> held(g);
    for (size_t start = 0; start < n; ++start) {
        if (order[start].index == n || order[start].index == start) continue;
        std::memcpy(held.data(), block + start * g, g);
        size_t place = start;
        for (;;) {
            // With order 2, 0, 1: record 0 is held, place 0 takes record 2, place 2 takes record
            // 1, and place 1 closes the cycle with the held one.
            const size_t from = order[place].index;
            order[place].index = n;
            if (from == start) {
                std::memcpy(block + place * g, held.data(), g);
                break;
            }
            std::memcpy(block + place * g, block + from * g, g);
            place = from;
        }
    }
}

bool sort_directory_list(Lists& s, int16_t column, int64_t elements) {
    if (elements < 2) return false;
    SortWorkspace ws(elements);
    if (!ws.ok()) return false;
    order_directory_list(s, column, ws, scan::unwatched());
    write_back_sorted(s, column, ws);
    return true;
}

}  // namespace brimlow
