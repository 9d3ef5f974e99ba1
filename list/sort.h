// Sorting the directory list by one of its columns.
//
// Each entry becomes one fixed-width record with the chosen column first; the records are
// sorted ascending by unsigned byte-wise comparison of whole records, and taken apart again
// into FILEARRAY and the four columns. Records of the four layouts (sp2 = two blanks, the name
// padded with blanks to 256 bytes, then one NUL; 315 bytes each):
//   key 1 type:  type(10) sp2 size(19) sp2 time(23) sp2 name(256) NUL   (the list line itself)
//   key 2 size:  size(19) type(10) sp2 sp2 time(23) sp2 name(256) NUL
//   key 3 time:  time(23) type(10) sp2 size(19) sp2 sp2 name(256) NUL
//   key 4 name:  name(256) type(10) sp2 size(19) sp2 time(23) sp2 NUL
// Beside each record lie two more bytes, the name's length (high byte first), so a name that
// ends in blanks comes back whole; they are compared last, after the 315 record bytes, so they
// only order entries whose records are equal (names that differ by trailing blanks alone:
// the shorter name first).
//
// Two sorters give the same bytes in the same order: QUICKSORT_GRANULARITY, the iterative
// quicksort over whole records (the reference, in list/sort_reference.h, which only tests and
// benchmarks link), and order_records, which sorts 8-byte big-endian words of the records
// with their indices, word after word within runs of equal words, and leaves the records
// where they are (the take-apart reads them in sorted order, so each record is moved once).
#pragma once

#include <cstddef>
#include <cstdint>

#include "list/line_layout.h"
#include "scan/progress.h"
#include "state/state.h"

namespace brimlow {

// The list line's columns (list/line_layout.h).
inline constexpr int64_t SORT_TYPE_BYTES = kTypeColumn.width;
inline constexpr int64_t SORT_SIZE_BYTES = kSizeColumn.width;
inline constexpr int64_t SORT_TIME_BYTES = kTimeColumn.width;
inline constexpr int64_t SORT_NAME_BYTES = 256;
// A record: the four columns, three gaps of two blanks, the NUL.
inline constexpr int64_t SORT_RECORD_BYTES =
    SORT_TYPE_BYTES + SORT_SIZE_BYTES + SORT_TIME_BYTES + SORT_NAME_BYTES + 3 * 2 + 1;
// A record and the name length beside it: the stride of the sort block.
inline constexpr int64_t SORT_SLOT_BYTES = SORT_RECORD_BYTES + 2;

// A record's place in the order: `index` is the record's number in the block; `key` is
// scratch for the sorter.
struct SortSlot {
    uint64_t key;
    uint64_t index;
};

// The order QUICKSORT_GRANULARITY would give the same records: on return, order[k].index is
// the record that belongs in place k (records equal in all their bytes come in some order).
// On entry order[k].index must be k for every k; when `keys_ready` is true order[k].key must
// already hold the first 8 bytes of record k read high byte first (the record builder fills
// them while the record is in cache). `scratch` has room for `elements` slots. The block is
// only read.
void order_records(const char* block, int64_t elements, int64_t granularity, SortSlot* order,
                   SortSlot* scratch, bool keys_ready);

// The memory of one directory sort: `elements` slots of SORT_SLOT_BYTES (the records with
// their name lengths) and the two order arrays, in one allocation that the destructor gives
// back in full. `ok()` is false when the memory could not be had.
class SortWorkspace {
  public:
    explicit SortWorkspace(int64_t elements);
    ~SortWorkspace();
    SortWorkspace(const SortWorkspace&) = delete;
    SortWorkspace& operator=(const SortWorkspace&) = delete;

    bool ok() const { return memory_ != nullptr; }
    int64_t elements() const { return elements_; }
    char* records() const { return records_; }
    char* slot(int64_t k) const { return records_ + k * SORT_SLOT_BYTES; }
    SortSlot* order() const { return order_; }
    SortSlot* scratch() const { return scratch_; }
    // Bytes held: records with their name lengths, and the sorter's order arrays.
    size_t record_bytes() const;
    size_t order_bytes() const;

  private:
    int64_t elements_ = 0;
    char* memory_ = nullptr;
    SortSlot* order_ = nullptr;
    SortSlot* scratch_ = nullptr;
    char* records_ = nullptr;
};

// Writes the record of directory entry k (0-based) for sort key `column` (1 type, 2 size,
// 3 time, 4 name) into slot k of `ws`: the 315 record bytes, then the name length. Each column
// text is cut or filled with blanks to its width; a name keeps at most 256 bytes. Sets
// ws.order()[k] to {first 8 record bytes high byte first, k}. Reads FILETY, FILESI, FILETM,
// FILENA.
void build_sort_record(const Lists& s, int16_t column, int64_t k, SortWorkspace& ws);

// Record `record` (SORT_RECORD_BYTES of a layout of `column`) brought back to the layout of
// key 1, the list line's, into `line` (SORT_RECORD_BYTES).
void record_to_line_layout(int16_t column, const char* record, char* line);

// Takes the sorted records apart: for k = 0 .. elements - 1, with the record at place k of
// ws.order(): FILEARRAY[k] = the whole record in the list line's layout (315 bytes, filling
// blanks and NUL included), FILETY[k] = bytes 1-10, FILESI[k] = bytes 13-31, FILETM[k] =
// bytes 34-56, FILENA[k] = the name with the length kept beside its record. Tells `progress`
// 2 x elements + k + 1 after entry k (the two stages of order_directory_list come first);
// ends early only when the progress stops it, which must then be the program's end (the
// list is half written): give it a progress that Esc does not stop.
void write_back_sorted(Lists& s, int16_t column, const SortWorkspace& ws,
                       scan::Progress& progress = scan::unwatched());

// The first two stages of the directory sort, for ws.elements() entries: their records built
// (the progress told 1 .. elements), then ordered (told elements + the slots in their final
// place, up to 2 x elements, and looked at inside long passes). False when the progress
// stopped it: the order is then unfinished, and the list was never touched.
bool order_directory_list(const Lists& s, int16_t column, SortWorkspace& ws,
                          scan::Progress& progress);

}  // namespace brimlow
