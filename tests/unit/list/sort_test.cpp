// The directory sort: the reference quicksort and the word sorter against each other and
// against an independent order, the four record layouts, and the list taken apart again.
#include "list/sort.h"
#include "list/sort_reference.h"

#include "tests/unit/scan/stop_at.h"
#include "tests/joined.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "state/state.h"

#if defined(__SANITIZE_ADDRESS__)
// A request the allocator cannot serve returns null, as the C library's does, instead of
// ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace brimlow {
namespace {

using scan_test::StopAt;

// ---- sorters ----

// A block of n records of g bytes: each record shares a common head of `shared` bytes (so
// the sorters must look deep), then bytes drawn from `alphabet` symbols starting at `base`.
std::vector<char> random_block(size_t n, size_t g, size_t shared, int alphabet, int base,
                               uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<char> block(n * g);
    std::uniform_int_distribution<int> symbol(0, alphabet - 1);
    for (size_t k = 0; k < n; ++k)
        for (size_t b = 0; b < g; ++b)
            block[k * g + b] = static_cast<char>(b < shared ? 'x' : base + symbol(rng));
    return block;
}

// The records sorted by an independent route: as strings compared by unsigned bytes.
std::vector<char> sorted_as_strings(const std::vector<char>& block, size_t g) {
    std::vector<std::string> records;
    for (size_t k = 0; k * g < block.size(); ++k) records.emplace_back(&block[k * g], g);
    std::sort(records.begin(), records.end(), [](const std::string& a, const std::string& b) {
        return std::memcmp(a.data(), b.data(), a.size()) < 0;
    });
    std::vector<char> out;
    for (const std::string& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct BlockCase {
    const char* what;
    size_t n, g, shared;
    int alphabet, base;
};

class Sorters : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Sorters, QuicksortAndWordSorterGiveTheSameBytesAsAStringSort) {
    const BlockCase c = GetParam();
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<char> original =
            random_block(c.n, c.g, c.shared, c.alphabet, c.base, seed);
        const std::vector<char> expected = sorted_as_strings(original, c.g);
        std::vector<char> quick = original, words = original;
        QUICKSORT_GRANULARITY(quick.data(), static_cast<int64_t>(c.n), static_cast<int16_t>(c.g));
        sort_records(words.data(), static_cast<int64_t>(c.n), static_cast<int64_t>(c.g));
        EXPECT_TRUE(quick == expected) << c.what << " seed " << seed;
        EXPECT_TRUE(words == expected) << c.what << " seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Sorters,
    ::testing::Values(BlockCase{"empty", 0, 8, 0, 4, 'a'},
                      BlockCase{"one record", 1, 315, 0, 4, 'a'},
                      BlockCase{"two records", 2, 315, 0, 2, 'a'},
                      BlockCase{"all equal", 500, 24, 24, 1, 'a'},
                      BlockCase{"few symbols, many equal records", 2000, 5, 0, 2, 'a'},
                      BlockCase{"records shorter than a word", 700, 3, 0, 5, 'a'},
                      BlockCase{"short run finished by comparison", 9, 40, 10, 3, 'a'},
                      BlockCase{"std::sort runs", 300, 37, 0, 3, 'a'},
                      BlockCase{"radix runs, bytes above 127", 5000, 19, 0, 200, 40},
                      BlockCase{"long shared head, tail not a word multiple", 3000, 317, 300, 3, 0},
                      BlockCase{"record-sized, control bytes", 4000, 317, 0, 32, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Sorters, OrderOfAnAlreadySortedAndAReversedBlock) {
    std::vector<char> block = random_block(3000, 16, 4, 26, 'a', 7);
    const std::vector<char> expected = sorted_as_strings(block, 16);
    std::vector<char> sorted = expected, reversed;
    for (size_t k = 3000; k-- > 0;)
        reversed.insert(reversed.end(), expected.begin() + k * 16, expected.begin() + k * 16 + 16);
    for (std::vector<char>* b : {&sorted, &reversed}) {
        std::vector<char> quick = *b;
        QUICKSORT_GRANULARITY(quick.data(), 3000, 16);
        sort_records(b->data(), 3000, 16);
        EXPECT_TRUE(quick == expected);
        EXPECT_TRUE(*b == expected);
    }
}

// ---- records of the directory list ----

// A state with the given entries as the directory build leaves them.
struct Entry {
    std::string type, size, time, name;
};

State state_of(const std::vector<Entry>& entries) {
    State s;
    for (const Entry& e : entries) {
        s.FILETY.push_back(e.type);
        s.FILESI.push_back(e.size);
        s.FILETM.push_back(e.time);
        s.FILENA.push_back(e.name);
        s.FILEARRAY.push_back(e.type + "  " + e.size + "  " + e.time + "  " + e.name);
    }
    s.POSIX_FILEDIRCOUNT = static_cast<int64_t>(entries.size());
    return s;
}

const std::string kFile = " FILE.....", kDir = " DIRECTORY";
std::string size_text(const std::string& digits) {
    return std::string(19 - digits.size(), '.') + digits;
}
std::string padded(const std::string& name) {
    return name + std::string(256 - name.size(), ' ');
}

TEST(SortRecords, FourLayoutsAndTheWayBackToTheLine) {
    const Entry e{kFile, size_text("1,234"), "1993_06/Jun-03_21:49:08", "a.txt "};
    const State s = state_of({e});
    const std::string sp2 = "  ", nul(1, '\0');
    const std::string expected[5] = {
        "", e.type + sp2 + e.size + sp2 + e.time + sp2 + padded(e.name) + nul,
        e.size + e.type + sp2 + sp2 + e.time + sp2 + padded(e.name) + nul,
        e.time + e.type + sp2 + e.size + sp2 + sp2 + padded(e.name) + nul,
        padded(e.name) + e.type + sp2 + e.size + sp2 + e.time + sp2 + nul};
    for (int16_t column = 1; column <= 4; ++column) {
        SortWorkspace ws(1);
        ASSERT_TRUE(ws.ok());
        build_sort_record(s, column, 0, ws);
        const std::string record(ws.slot(0), SORT_RECORD_BYTES);
        EXPECT_EQ(record, expected[column]) << "key " << column;
        // The name's length beside the record, high byte first.
        EXPECT_EQ(ws.slot(0)[SORT_RECORD_BYTES], 0);
        EXPECT_EQ(ws.slot(0)[SORT_RECORD_BYTES + 1], 6);
        char line[SORT_RECORD_BYTES];
        record_to_line_layout(column, ws.slot(0), line);
        EXPECT_EQ(std::string(line, SORT_RECORD_BYTES), expected[1]) << "key " << column;
    }
}

// The entry lines in the order an independent sort of whole key records gives, for the
// checks below: builds each layout by hand and sorts with std::sort.
std::vector<std::string> expected_lines(const std::vector<Entry>& entries, int column) {
    std::vector<std::pair<std::string, std::string>> keyed;  // (record, list line)
    for (const Entry& e : entries) {
        const std::string name = padded(e.name), nul(1, '\0'), sp2 = "  ";
        const std::string line = e.type + sp2 + e.size + sp2 + e.time + sp2 + name + nul;
        std::string record;
        switch (column) {
            case 1:
                record = line;
                break;
            case 2:
                record = e.size + e.type + sp2 + sp2 + e.time + sp2 + name + nul;
                break;
            case 3:
                record = e.time + e.type + sp2 + e.size + sp2 + sp2 + name + nul;
                break;
            default:
                record = name + e.type + sp2 + e.size + sp2 + e.time + sp2 + nul;
                break;
        }
        record += static_cast<char>(e.name.size() >> 8);
        record += static_cast<char>(e.name.size() & 255);
        keyed.emplace_back(record, line);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::memcmp(a.first.data(), b.first.data(), a.first.size()) < 0;
    });
    std::vector<std::string> lines;
    for (const auto& k : keyed) lines.push_back(k.second);
    return lines;
}

TEST(SortDirectoryList, EveryKeyGivesTheIndependentOrderAndWholeNames) {
    const std::string name255(255, '\xE9');
    const std::vector<Entry> entries = {
        {kDir, size_text("4,096"), "2024_03/Mar-05_10:00:00", "."},
        {kDir, size_text("4,096"), "2024_03/Mar-05_10:00:00", ".."},
        {kFile, size_text("10"), "2020_01/Jan-01_00:00:00", "b"},
        {kFile, size_text("10"), "2019_12/Dec-31_23:59:59", "a"},
        {kFile, size_text("9"), "2021_05/May-05_05:05:05", "B"},
        {kFile, size_text("1,000"), "2021_05/May-05_05:05:05", "tail  "},
        {kFile, size_text("1,000"), "2021_05/May-05_05:05:05", "tail"},
        {kFile, size_text("1,000"), "2021_05/May-05_05:05:05", "tail "},
        {kDir, size_text("4,096"), "2018_02/Feb-02_02:02:02", "zdir"},
        {kFile, size_text("0"), "2022_02/Feb-22_22:22:22", "ctl\x01\x1f\x7f"},
        {kFile, size_text("12,345,678,901"), "2010_10/Oct-10_10:10:10", "\xC3\xA9t\xC3\xA9"},
        {kFile, size_text("5"), "2023_07/Jul-07_07:07:07", name255},
    };
    for (int16_t column = 1; column <= 4; ++column) {
        State s = state_of(entries);
        s.FILEARRAY.push_back("");  // a trailer line stays as it is
        ASSERT_TRUE(sort_directory_list(s, column, static_cast<int64_t>(entries.size())));
        const std::vector<std::string> lines = expected_lines(entries, column);
        for (size_t k = 0; k < entries.size(); ++k) {
            const std::string& line = s.FILEARRAY[k];
            EXPECT_EQ(line, lines[k]) << "key " << column << " line " << k;
            ASSERT_EQ(line.size(), 315u);
            EXPECT_EQ(s.FILETY[k], line.substr(0, 10));
            EXPECT_EQ(s.FILESI[k], line.substr(12, 19));
            EXPECT_EQ(s.FILETM[k], line.substr(33, 23));
            // The name comes back whole, trailing blanks included, and belongs to its line.
            const auto original = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                return e.name == s.FILENA[k];
            });
            ASSERT_NE(original, entries.end()) << "key " << column << " line " << k;
            EXPECT_EQ(line.substr(58, 256), padded(original->name));
            EXPECT_EQ(s.FILESI[k], original->size);
            EXPECT_EQ(s.FILETM[k], original->time);
        }
        EXPECT_EQ(s.FILEARRAY.back(), "");
    }
}

TEST(SortDirectoryList, NamesThatDifferByTrailingBlanksComeShorterFirst) {
    const std::vector<Entry> entries = {
        {kFile, size_text("1"), "2021_05/May-05_05:05:05", "x  "},
        {kFile, size_text("1"), "2021_05/May-05_05:05:05", "x"},
        {kFile, size_text("1"), "2021_05/May-05_05:05:05", "x "},
    };
    State s = state_of(entries);
    ASSERT_TRUE(sort_directory_list(s, 4, 3));
    EXPECT_EQ(s.FILENA, (std::vector<std::string>{"x", "x ", "x  "}));
}

// The workspace for a list of 2^40 entries (384 TB) cannot be had: the list stays as it was,
// and the same list sorts once the workspace fits.
TEST(SortDirectoryList, WithoutItsMemoryTheListStaysAsItWas) {
    const std::vector<Entry> entries = {
        {kFile, size_text("3"), "2021_05/May-05_05:05:05", "c"},
        {kFile, size_text("1"), "2021_05/May-05_05:05:05", "a"},
        {kFile, size_text("2"), "2021_05/May-05_05:05:05", "b"},
    };
    State s = state_of(entries);
    const std::vector<std::string> lines = s.FILEARRAY, names = s.FILENA;
    EXPECT_FALSE(sort_directory_list(s, 4, int64_t{1} << 40));
    EXPECT_EQ(s.FILEARRAY, lines);
    EXPECT_EQ(s.FILENA, names);
    ASSERT_TRUE(sort_directory_list(s, 4, 3));
    EXPECT_EQ(s.FILENA, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SortDirectoryList, FewerThanTwoEntriesChangeNothing) {
    State s = state_of({{kFile, size_text("1"), "2021_05/May-05_05:05:05", "only"}});
    const std::vector<std::string> before = s.FILEARRAY;
    EXPECT_FALSE(sort_directory_list(s, 4, 1));
    EXPECT_FALSE(sort_directory_list(s, 4, 0));
    EXPECT_EQ(s.FILEARRAY, before);
}

// The records built and ordered can be stopped anywhere, inside a long radix pass too; the
// list is never touched before the write-back, which tells the last items.
TEST(SortDirectoryList, StoppedWhileBuildingOrOrderingLeavesTheList) {
    std::vector<Entry> entries;
    for (int64_t i = 0; i < 70000; ++i)
        entries.push_back({kFile, size_text(std::to_string((i * 7919) % 100000)),
                           "2021_05/May-05_05:05:05",
                           testing::joined("n", std::to_string((i * 104729) % 70000))});
    const int64_t n = static_cast<int64_t>(entries.size());
    State s = state_of(entries);
    const std::vector<std::string> before = s.FILEARRAY;
    // Stops in the build, at its end, at the first slot settled and at the last.
    for (int64_t at : {int64_t{1}, n, n + 1, 2 * n}) {
        SortWorkspace ws(n);
        ASSERT_TRUE(ws.ok());
        StopAt stop(at);
        EXPECT_FALSE(order_directory_list(s, 2, ws, stop)) << at;
        EXPECT_EQ(s.FILEARRAY, before) << at;
    }
    // And inside the first radix pass, which looks before any slot settles: the second look
    // told n (the first is the build's last record).
    class InsideThePass final : public scan::Progress {
        bool look(int64_t done) override {
            next_look_ = done + 1;
            return !(done == n_ && ++looks_at_n_ == 2);
        }
        int64_t n_, looks_at_n_ = 0;

      public:
        explicit InsideThePass(int64_t n) : n_(n) {}
        bool stopped() const { return looks_at_n_ >= 2; }
    } inside(n);
    SortWorkspace stopped_ws(n);
    EXPECT_FALSE(order_directory_list(s, 2, stopped_ws, inside));
    EXPECT_TRUE(inside.stopped());
    EXPECT_EQ(s.FILEARRAY, before);
    SortWorkspace ws(n);
    StopAt watch;
    ASSERT_TRUE(order_directory_list(s, 2, ws, watch));
    write_back_sorted(s, 2, ws, watch);
    EXPECT_EQ(watch.told(), 3 * n);
    for (size_t k = 1; k < watch.looks.size(); ++k) ASSERT_LT(watch.looks[k - 1], watch.looks[k]);
    EXPECT_EQ(s.FILEARRAY.front().substr(0, 58), expected_lines(entries, 2).front().substr(0, 58));
}

}  // namespace
}  // namespace brimlow
