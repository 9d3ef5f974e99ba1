// Listing one directory into fixed-size directory records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scan/reference.h"
#include "scan/scan.h"
#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::ctime_stamp;
using scan_test::local_time;
using scan_test::Pool;
using scan_test::TempTree;
using scan_test::Zone;

// One directory record, decoded from its packed 289 bytes: kind in byte 0, size in bytes 1 to 8,
// the 24-character time stamp in bytes 9 to 32, and the name with its NUL in bytes 33 to 288.
struct Record {
    int kind;
    int64_t size;
    std::string stamp;
    std::string name;
};

// Trusts `count`: it reads that many whole records from the start of the pool, so the caller must
// pass only what the routine reported as stored.
std::vector<Record> records(Pool& pool, int64_t count) {
    std::vector<Record> out;
    for (int64_t i = 0; i < count; ++i) {
        const char* r = pool.data() + i * scan::DIR_RECORD_BYTES;
        Record rec;
        rec.kind = static_cast<unsigned char>(r[0]);
        // The size starts at an odd offset, so it is copied out bytewise; reading it through an
        // int64_t pointer would be a misaligned access.
        std::memcpy(&rec.size, r + 1, 8);
        rec.stamp.assign(r + 9, 24);
        // The bound of 256 keeps the search for the NUL inside this record even when the name
        // field has none.
        rec.name.assign(r + 33, strnlen(r + 33, 256));
        out.push_back(rec);
    }
    return out;
}

// What one call gave. The tests expect result 0 when every record fit, 1 when one did not, and -1
// when the path could not be listed as a directory.
struct Listing {
    int32_t result;
    int64_t count;
    int64_t used;
    std::vector<Record> records;
};

Listing list(const std::string& path, Pool& pool) {
    Listing l;
    l.count = 99;  // the routine must reset both itself
    l.used = 12345;
    l.result = MINGW_OpenReadCloseDIR(path.c_str(), l.count, pool.data(), pool.capacity(), l.used);
    // Decoding must follow the call, since it relies on the count the routine wrote; a leftover 99
    // would read 28,611 bytes, past the end of the small pools.
    l.records = records(pool, l.count);
    return l;
}

TEST(Listing, EmptyDirectoryGivesDotAndDotDot) {
    Zone zone("Europe/Berlin");
    TempTree tree;
    tree.dir("empty");
    Pool pool(1 << 16);
    const Listing l = list(tree.path("empty"), pool);
    // Fatal on a mismatch, because the loop below indexes two records without a further check.
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.used, 2 * 289);
    // The system promises no order for "." and "..", so the expected order is read from the
    // directory itself.
    const std::vector<std::string> order = tree.stream_order("empty");
    const struct stat self = tree.status("empty");
    const struct stat parent = tree.status("");
    for (int i = 0; i < 2; ++i) {
        const Record& r = l.records[static_cast<size_t>(i)];
        EXPECT_EQ(r.name, order[static_cast<size_t>(i)]);
        EXPECT_EQ(r.kind, 1);
        const struct stat& st = r.name == "." ? self : parent;
        EXPECT_EQ(r.size, st.st_size);
        EXPECT_EQ(r.stamp, ctime_stamp(st.st_mtim.tv_sec));
    }
    EXPECT_TRUE(pool.guard_intact());
}

TEST(Listing, KindsLinksAndSkippedEntries) {
    Zone zone("America/New_York");
    TempTree tree;
    tree.dir("d");
    const int64_t june3 = local_time(1993, 6, 3, 21, 49, 8);
    tree.file("d/a.txt", 1234, june3);
    tree.dir("d/sub");
    // Set after sub is created, and nothing is put into sub later, since a new entry would move
    // its modification time.
    tree.set_mtime("d/sub", local_time(2024, 12, 30, 23, 59, 59));
    // Lies outside "d", so its size and time can reach the listing only through the link to_file.
    tree.file("target", 77777, local_time(2001, 2, 9, 1, 2, 3));
    tree.link("d/to_file", "../target");
    tree.link("d/to_dir", "sub");
    tree.link("d/dangling", "nowhere");
    tree.fifo("d/pipe");
    tree.socket("d/sock");
    (void)tree.device("d/null");  // where the system allows device nodes
    const std::string long_name(255, 'x');
    tree.file("d/" + long_name, 3);

    Pool pool(1 << 16);
    const Listing l = list(tree.path("d"), pool);
    EXPECT_EQ(l.result, 0);

    // Stream order, with the entries that get no record left out.
    std::vector<std::string> expected_order;
    for (const std::string& name : tree.stream_order("d"))
        if (name != "dangling" && name != "pipe" && name != "sock" && name != "null")
            expected_order.push_back(name);
    std::vector<std::string> order;
    std::map<std::string, Record> by_name;
    for (const Record& r : l.records) {
        order.push_back(r.name);
        by_name[r.name] = r;
    }
    EXPECT_EQ(order, expected_order);
    // The seven are ".", "..", a.txt, sub, to_file, to_dir and the 255-byte name.
    EXPECT_EQ(l.count, 7);
    EXPECT_EQ(l.used, 7 * 289);

    // Looking up a missing name with [] inserts a zeroed record, so a lost entry shows up here as
    // kind 0.
    EXPECT_EQ(by_name["a.txt"].kind, 2);
    EXPECT_EQ(by_name["a.txt"].size, 1234);
    EXPECT_EQ(by_name["a.txt"].stamp, "Thu Jun  3 21:49:08 1993");
    EXPECT_EQ(by_name["sub"].kind, 1);
    EXPECT_EQ(by_name["sub"].stamp, "Mon Dec 30 23:59:59 2024");
    // Links are judged by their targets: kind, size and time.
    EXPECT_EQ(by_name["to_file"].kind, 2);
    EXPECT_EQ(by_name["to_file"].size, 77777);
    EXPECT_EQ(by_name["to_file"].stamp, "Fri Feb  9 01:02:03 2001");
    EXPECT_EQ(by_name["to_dir"].kind, 1);
    EXPECT_EQ(by_name["to_dir"].stamp, by_name["sub"].stamp);
    EXPECT_EQ(by_name[".."].kind, 1);

    // A 255-byte name is whole, its NUL in the record's last byte.
    ASSERT_EQ(by_name.count(long_name), 1u);
    for (int64_t i = 0; i < l.count; ++i) {
        const char* r = pool.data() + i * 289;
        if (std::string(r + 33, strnlen(r + 33, 256)) == long_name) {
            EXPECT_EQ(r[288], '\0');
        }
    }
    EXPECT_TRUE(pool.guard_intact());
}

// A record is kept only if it ends before the pool's last byte. With 290 bytes the first ends at
// 289 and stays, while the second would need 578. After an overflow the count tells what was kept,
// but used is 0.
TEST(Listing, OverflowKeepsWhatFitWithOneByteToSpare) {
    TempTree tree;
    tree.file("one", 1);  // three entries: ".", "..", "one"
    struct Case {
        int64_t capacity;
        int64_t count;
        int64_t used;
        int32_t result;
    };
    const Case cases[] = {
        {289 * 3, 2, 0, 1},        // the third record would fill the pool exactly
        {289 * 3 + 1, 3, 867, 0},  // one byte to spare
        {289 * 4, 3, 867, 0},     {289, 0, 0, 1}, {290, 1, 0, 1}, {0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // A new pool of exactly this capacity for each case puts the guard right behind the last
        // usable byte.
        Pool pool(c.capacity);
        const Listing l = list(tree.root(), pool);
        EXPECT_EQ(l.count, c.count) << c.capacity;
        EXPECT_EQ(l.used, c.used) << c.capacity;
        EXPECT_EQ(l.result, c.result) << c.capacity;
        EXPECT_TRUE(pool.guard_intact()) << c.capacity;
    }
}

TEST(Listing, PathThatIsNoDirectoryGivesNothing) {
    TempTree tree;
    tree.file("plain", 10);
    // An ordinary read-only open of a FIFO waits for a writer, and none ever comes here.
    tree.fifo("pipe");  // must not block
    for (const std::string& path :
         {tree.path("missing"), tree.path("plain"), tree.path("pipe"), std::string()}) {
        Pool pool(4096);
        const Listing l = list(path, pool);
        EXPECT_EQ(l.count, 0) << path;
        EXPECT_EQ(l.used, 0) << path;
        EXPECT_EQ(l.result, -1) << path;
    }
}

TEST(Listing, NamesAreStoredAsTheirBytes) {
    TempTree tree;
    const std::vector<std::string> names = {"new\nline",  "tab\there", "esc\x1b[31m", "ff\xff\xfe",
                                            "trailing  ", " lead",     "caf\xc3\xa9"};
    for (const std::string& name : names) tree.file(name, 1);
    Pool pool(1 << 16);
    const Listing l = list(tree.root(), pool);
    std::vector<std::string> stored;
    for (const Record& r : l.records)
        if (r.name != "." && r.name != "..") stored.push_back(r.name);
    // Both lists are sorted because the stream order is unspecified; the comparison then checks
    // that no byte was escaped, trimmed or re-encoded.
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

}  // namespace
