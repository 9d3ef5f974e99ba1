// The reference sorts, which only tests and benchmarks link (brimlow_list_reference): the
// quicksort the word sorter of list/sort.h is held to, the word sorter moving the records
// themselves, and the whole directory sort without a progress.
#pragma once

#include <cstdint>

#include "list/sort.h"
#include "state/state.h"

namespace brimlow {

// Sorts `elements` records of `granularity` bytes lying back to back from `block`, ascending by
// unsigned byte-wise comparison of whole records. Iterative quicksort (middle pivot, Hoare
// partition) with a stack of index pairs of its own, never more than elements / 2 deep; its
// pivot and swap buffers and the stack are freed on return. Fewer than two records, or a
// granularity below 1, leave the block as it is.
void QUICKSORT_GRANULARITY(char* block, int64_t elements, int16_t granularity);

// Sorts the block in place to the bytes QUICKSORT_GRANULARITY gives, moving each record once
// (it follows the cycles of the order with one record-sized buffer). Takes and frees its own
// scratch of 2 * 16 bytes per record.
void sort_records(char* block, int64_t elements, int64_t granularity);

// The sort of the directory list by `column` (1 to 4): records of the first `elements`
// entries, ordered, taken apart. Returns false (list untouched) when fewer than two entries
// exist or the memory could not be had. Reads and writes FILEARRAY, FILETY, FILESI, FILETM,
// FILENA; relies on `elements` <= each of their sizes.
bool sort_directory_list(Lists& s, int16_t column, int64_t elements);

}  // namespace brimlow
