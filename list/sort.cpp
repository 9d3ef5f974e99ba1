#include "list/sort.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

namespace brimlow {

// ---- the word sorter ----

namespace {

// Below this many slots a run is finished by comparing whole record tails.
constexpr size_t kCompareBelow = 12;
// Below this many slots a run is ordered by its words with std::sort, above by radix passes.
constexpr size_t kRadixFrom = 384;
// How many slots ahead the word loads prefetch their record.
constexpr size_t kPrefetchAhead = 16;

// How far the ordering has got, told to a progress: the slots in their final place. A stop
// ends the ordering with the order unfinished.
struct Watch {
    scan::Progress& progress;
    int64_t before;       // items the progress was told before the ordering began
    int64_t settled = 0;  // slots in their final place
    bool stopped = false;
    // Slots settled: the progress is told.
    void settle(size_t n) {
        settled += static_cast<int64_t>(n);
        if (!progress.at(before + settled)) stopped = true;
    }
    // Inside a long pass: a look every kPassStretch slots.
    void during_pass(size_t i) {
        if ((i & (kPassStretch - 1)) == 0 && i != 0 && !progress.look_now(before + settled))
            stopped = true;
    }
    static constexpr size_t kPassStretch = size_t{1} << 16;
};

struct Records {
    const char* block;
    size_t granularity;
    Watch* watch;
    const char* at(uint64_t index) const { return block + index * granularity; }
    // Bytes [offset, offset + 8) of a record, high byte first; bytes past the record read 0.
    uint64_t word(uint64_t index, size_t offset) const {
        const char* p = at(index) + offset;
        uint64_t w = 0;
        if (offset + 8 <= granularity) {
            std::memcpy(&w, p, 8);
        } else {
            std::memcpy(&w, p, granularity - offset);
        }
        return __builtin_bswap64(w);
    }
};

bool by_key(const SortSlot& a, const SortSlot& b) {
    return a.key < b.key;
}

void load_words(const Records& r, SortSlot* a, size_t n, size_t offset) {
    for (size_t i = 0; i < n; ++i) {
        if (i + kPrefetchAhead < n) __builtin_prefetch(r.at(a[i + kPrefetchAhead].index) + offset);
        a[i].key = r.word(a[i].index, offset);
    }
}

// Orders a run by whole record tails from `offset` on (insertion sort, for short runs).
void insertion_by_tail(const Records& r, SortSlot* a, size_t n, size_t offset) {
    const size_t length = r.granularity - offset;
    for (size_t i = 1; i < n; ++i) {
        const SortSlot moving = a[i];
        const char* tail = r.at(moving.index) + offset;
        size_t j = i;
        while (j > 0 && std::memcmp(r.at(a[j - 1].index) + offset, tail, length) > 0) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = moving;
    }
}

// Least significant digit first radix sort of the slots by key, 8 bits a pass; passes whose
// digit is the same in every slot are skipped. The result ends in `a`.
void radix_by_key(SortSlot* a, SortSlot* tmp, size_t n, Watch& watch) {
    std::array<std::array<size_t, 256>, 8> counts{};
    for (size_t i = 0; i < n; ++i) {
        watch.during_pass(i);
        const uint64_t k = a[i].key;
        for (int d = 0; d < 8; ++d) ++counts[d][(k >> (8 * d)) & 255];
    }
    if (watch.stopped) return;
    SortSlot* from = a;
    SortSlot* to = tmp;
    for (int d = 0; d < 8; ++d) {
        auto& count = counts[d];
        const uint64_t first_digit = (from[0].key >> (8 * d)) & 255;
        if (count[first_digit] == n) continue;
        size_t sum = 0;
        for (size_t& c : count) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i) {
            watch.during_pass(i);
            to[count[(from[i].key >> (8 * d)) & 255]++] = from[i];
        }
        if (watch.stopped) return;
        std::swap(from, to);
    }
    if (from != a) std::memcpy(a, from, n * sizeof(SortSlot));
}

// Orders a run of slots whose records agree in their first `offset` bytes. The keys hold the
// word at `offset` when `loaded`.
void order_run(const Records& r, SortSlot* a, SortSlot* tmp, size_t n, size_t offset, bool loaded) {
    Watch& watch = *r.watch;
    for (;;) {
        if (watch.stopped) return;
        if (n < 2 || offset >= r.granularity) return watch.settle(n);
        if (n < kCompareBelow) {
            insertion_by_tail(r, a, n, offset);
            return watch.settle(n);
        }
        if (!loaded) load_words(r, a, n, offset);
        if (n < kRadixFrom) {
            std::sort(a, a + n, by_key);
        } else {
            radix_by_key(a, tmp, n, watch);
            if (watch.stopped) return;
        }
        const size_t next = offset + 8;
        if (next >= r.granularity) return watch.settle(n);  // the words covered every byte
        if (a[0].key == a[n - 1].key) {  // one run: go on with the next word, no recursion
            offset = next;
            loaded = false;
            continue;
        }
        for (size_t i = 0; i < n && !watch.stopped;) {
            size_t j = i + 1;
            while (j < n && a[j].key == a[i].key) ++j;
            if (j - i > 1)
                order_run(r, a + i, tmp + i, j - i, next, false);
            else
                watch.settle(1);
            i = j;
        }
        return;
    }
}

// Orders the slots, telling `watch` the slots settled; false when it was stopped.
bool order_watched(const char* block, int64_t elements, int64_t granularity, SortSlot* order,
                   SortSlot* scratch, bool keys_ready, Watch& watch) {
    if (elements < 2 || granularity < 1) return true;
    const Records r{block, static_cast<size_t>(granularity), &watch};
    order_run(r, order, scratch, static_cast<size_t>(elements), 0, keys_ready);
    return !watch.stopped;
}

}  // namespace

void order_records(const char* block, int64_t elements, int64_t granularity, SortSlot* order,
                   SortSlot* scratch, bool keys_ready) {
    Watch nobody{scan::unwatched(), 0};
    order_watched(block, elements, granularity, order, scratch, keys_ready, nobody);
}

// ---- the workspace ----

SortWorkspace::SortWorkspace(int64_t elements) : elements_(std::max<int64_t>(elements, 0)) {
    if (elements_ == 0) return;
    const size_t n = static_cast<size_t>(elements_);
    // One allocation, so all of it goes back together (large blocks are mapped and unmapped).
    memory_ = static_cast<char*>(std::malloc(order_bytes() + record_bytes()));
    if (memory_ == nullptr) return;
    order_ = reinterpret_cast<SortSlot*>(memory_);
    scratch_ = order_ + n;
    records_ = memory_ + order_bytes();
}

SortWorkspace::~SortWorkspace() {
    std::free(memory_);
}

size_t SortWorkspace::record_bytes() const {
    return static_cast<size_t>(elements_) * SORT_SLOT_BYTES;
}

size_t SortWorkspace::order_bytes() const {
    return 2 * static_cast<size_t>(elements_) * sizeof(SortSlot);
}

// ---- records ----

namespace {

// Copies `text` cut or filled with blanks to `width` bytes; returns the end.
char* put(char* at, const std::string& text, int64_t width) {
    const size_t w = static_cast<size_t>(width);
    const size_t m = std::min(text.size(), w);
    std::memcpy(at, text.data(), m);
    std::memset(at + m, ' ', w - m);
    return at + w;
}

char* gap(char* at) {
    at[0] = ' ';
    at[1] = ' ';
    return at + 2;
}

}  // namespace

void build_sort_record(const Lists& s, int16_t column, int64_t k, SortWorkspace& ws) {
    const size_t i = static_cast<size_t>(k);
    const std::string &type = s.FILETY[i], &size = s.FILESI[i], &time = s.FILETM[i],
                      &name = s.FILENA[i];
    char* const record = ws.slot(k);
    char* p = record;
    switch (column) {
        case 2:
            p = put(p, size, SORT_SIZE_BYTES);
            p = put(p, type, SORT_TYPE_BYTES);
            p = gap(gap(p));
            p = gap(put(p, time, SORT_TIME_BYTES));
            p = put(p, name, SORT_NAME_BYTES);
            break;
        case 3:
            p = put(p, time, SORT_TIME_BYTES);
            p = gap(put(p, type, SORT_TYPE_BYTES));
            p = gap(gap(put(p, size, SORT_SIZE_BYTES)));
            p = put(p, name, SORT_NAME_BYTES);
            break;
        case 4:
            p = put(p, name, SORT_NAME_BYTES);
            p = gap(put(p, type, SORT_TYPE_BYTES));
            p = gap(put(p, size, SORT_SIZE_BYTES));
            p = gap(put(p, time, SORT_TIME_BYTES));
            break;
        default:
            p = gap(put(p, type, SORT_TYPE_BYTES));
            p = gap(put(p, size, SORT_SIZE_BYTES));
            p = gap(put(p, time, SORT_TIME_BYTES));
            p = put(p, name, SORT_NAME_BYTES);
            break;
    }
    *p = '\0';
    const size_t length = std::min<size_t>(name.size(), SORT_NAME_BYTES);
    record[SORT_RECORD_BYTES] = static_cast<char>(length >> 8);
    record[SORT_RECORD_BYTES + 1] = static_cast<char>(length & 255);
    uint64_t first = 0;
    std::memcpy(&first, record, 8);
    ws.order()[i] = SortSlot{__builtin_bswap64(first), static_cast<uint64_t>(k)};
}

void record_to_line_layout(int16_t column, const char* record, char* line) {
    // Each layout as (start, length) pieces of the record, in the line's order.
    auto pieces = [&](std::initializer_list<std::pair<size_t, size_t>> list) {
        char* p = line;
        for (const auto& [start, length] : list) {
            std::memcpy(p, record + start, length);
            p += length;
        }
    };
    switch (column) {
        case 2:  // type and its gap, size, the rest
            pieces({{19, 12}, {0, 19}, {31, SORT_RECORD_BYTES - 31}});
            break;
        case 3:  // type, gap, size, gap; time; the rest
            pieces({{23, 33}, {0, 23}, {56, SORT_RECORD_BYTES - 56}});
            break;
        case 4:  // type .. the gap after time; the padded name; the NUL
            pieces({{256, 58}, {0, 256}, {314, 1}});
            break;
        default:
            std::memcpy(line, record, SORT_RECORD_BYTES);
            break;
    }
}

void write_back_sorted(Lists& s, int16_t column, const SortWorkspace& ws,
                       scan::Progress& progress) {
    const size_t n = static_cast<size_t>(ws.elements());
    const SortSlot* order = ws.order();
    char line[SORT_RECORD_BYTES];
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) {
            const char* ahead = ws.slot(static_cast<int64_t>(order[k + kAhead].index));
            for (int64_t b = 0; b < SORT_SLOT_BYTES; b += 64) __builtin_prefetch(ahead + b);
            __builtin_prefetch(ahead + SORT_SLOT_BYTES - 1);
        }
        const char* record = ws.slot(static_cast<int64_t>(order[k].index));
        record_to_line_layout(column, record, line);
        const size_t length =
            (static_cast<size_t>(static_cast<unsigned char>(record[SORT_RECORD_BYTES])) << 8) |
            static_cast<unsigned char>(record[SORT_RECORD_BYTES + 1]);
        s.FILEARRAY[k].assign(line, SORT_RECORD_BYTES);
        s.FILETY[k].assign(line, SORT_TYPE_BYTES);
        s.FILESI[k].assign(line + kSizeColumn.start - 1, SORT_SIZE_BYTES);
        s.FILETM[k].assign(line + kTimeColumn.start - 1, SORT_TIME_BYTES);
        s.FILENA[k].assign(line + kNameColumnStart - 1, length);
        if (!progress.at(2 * static_cast<int64_t>(n) + static_cast<int64_t>(k) + 1)) return;
    }
}

bool order_directory_list(const Lists& s, int16_t column, SortWorkspace& ws,
                          scan::Progress& progress) {
    const int64_t elements = ws.elements();
    for (int64_t k = 0; k < elements; ++k) {
        build_sort_record(s, column, k, ws);
        if (!progress.at(k + 1)) return false;
    }
    Watch watch{progress, elements};
    return order_watched(ws.records(), elements, SORT_SLOT_BYTES, ws.order(), ws.scratch(), true,
                         watch);
}

}  // namespace brimlow
