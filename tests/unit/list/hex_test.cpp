// The hex view's lines, read from real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "list/hex.h"
#include "list/view.h"
#include "state/state.h"

namespace brimlow {
namespace {

namespace fs = std::filesystem;

class HexLines : public ::testing::Test {
protected:
    HexLines() {
        dir_ = fs::temp_directory_path() / ("brimlow-hex-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    ~HexLines() override {
        if (s.FFF != 0) close(s.FFF);
        fs::remove_all(dir_);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
    static std::string counting(size_t n) {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i & 255);
        return bytes;
    }
    fs::path dir_;
    State s;
};

TEST_F(HexLines, LineCountsFollowTheLength) {
    for (auto [length, lines] : {std::pair<int64_t, int64_t>{0, 1}, {1, 1}, {64, 1}, {65, 2},
                                 {128, 2}, {129, 3}, {int64_t{5} << 30, int64_t{5} << 24}})
        EXPECT_EQ(hex_line_count(length), lines) << length;
}

TEST_F(HexLines, TheFormattedLineOfAKnownFile) {
    std::string bytes = "AB" + std::string(1, '\0') + "a\x01\xFF";
    bytes += std::string(64 - bytes.size(), 'z') + "second";
    ASSERT_TRUE(open_hex_file(s, write("known.bin", bytes)));
    EXPECT_EQ(s.GETITINVARIABLE, 70);
    EXPECT_EQ(s.GETNUMOFHEXLINES, 2);
    std::string hex = "4142006101FF";
    for (int i = 0; i < 58; ++i) hex += "7A";
    EXPECT_EQ(GETHEXLINE(s, 1), "AB a\x01\xFF" + std::string(58, 'z') + " " + hex + " " +
                                    "0000000000000000");
    // The last line: its missing bytes as blanks and zeros.
    const std::string second = GETHEXLINE(s, 2);
    ASSERT_EQ(second.size(), 210u);
    EXPECT_EQ(second.substr(0, 64), "second" + std::string(58, ' '));
    EXPECT_EQ(second.substr(65, 128), "7365636F6E64" + std::string(116, '0'));
    EXPECT_EQ(second.substr(194), "0000000000000040");
    EXPECT_EQ(GETHEXLINE(s, 3).substr(194), "0000000000000080");
}

TEST_F(HexLines, AnEmptyFileHasOneLineOfZeros) {
    ASSERT_TRUE(open_hex_file(s, write("empty", "")));
    EXPECT_EQ(s.GETNUMOFHEXLINES, 1);
    EXPECT_EQ(GETHEXLINE(s, 1),
              std::string(64, ' ') + " " + std::string(128, '0') + " " + std::string(16, '0'));
}

TEST_F(HexLines, AFileTruncatedOrDeletedWhileShownReadsAsZeros) {
    const std::string path = write("shrinks", counting(640));
    ASSERT_TRUE(open_hex_file(s, path));
    fs::resize_file(path, 10);
    EXPECT_EQ(GETHEXLINE(s, 2).substr(65, 128), std::string(128, '0'));
    fs::remove(path);
    EXPECT_EQ(GETHEXLINE(s, 1).substr(65, 20), "00010203040506070809");
}

TEST_F(HexLines, OpeningASecondFileClosesTheFirstAndOnlyRegularFilesOpen) {
    auto open_files = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = open_files();
    ASSERT_TRUE(open_hex_file(s, write("one", "1")));
    ASSERT_TRUE(open_hex_file(s, write("two", "2")));
    EXPECT_EQ(open_files(), before + 1);  // the first was closed
    EXPECT_GT(s.FFF, 2);
    ASSERT_EQ(mkfifo((dir_ / "fifo.mp3").c_str(), 0600), 0);
    EXPECT_FALSE(open_hex_file(s, (dir_ / "fifo.mp3").string()));  // refused, never waits
    EXPECT_EQ(s.FFF, 0);
    EXPECT_FALSE(open_hex_file(s, dir_.string()));
    EXPECT_FALSE(open_hex_file(s, (dir_ / "missing").string()));
}

TEST_F(HexLines, TheCachedReaderServesFourThousandLinesPerRead) {
    // 10,001 records; record r (1-based) starts with the letters of its number.
    std::string bytes(10001 * 64, 'x');
    for (int r = 1; r <= 10001; ++r) {
        std::string tag = "r";  // appended: GCC 12 misreads "r" + std::to_string(r) (-Wrestrict)
        tag += std::to_string(r);
        tag += '\0';
        bytes.replace(static_cast<size_t>(r - 1) * 64, tag.size(), tag);
    }
    const std::string path = write("records", bytes);
    ASSERT_TRUE(open_hex_file(s, path));
    EXPECT_EQ(GETHEXLINECACHED(s, 1).substr(0, 4), "R1 X");  // upper-cased, NUL as a blank
    // Records rewritten on disk after the first read: lines up to 4000 still come from the
    // block, line 4001 reads again (and sees the new bytes).
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        for (int r : {4000, 4001}) {
            f.seekp(static_cast<std::streamoff>(r - 1) * 64);
            f << "changed";
        }
    }
    for (int64_t n = 2; n <= 4000; ++n) ASSERT_EQ(GETHEXLINECACHED(s, n).size(), 64u);
    EXPECT_EQ(GETHEXLINECACHED(s, 4000).substr(0, 6), "R4000 ");
    EXPECT_EQ(GETHEXLINECACHED(s, 4001).substr(0, 7), "CHANGED");
    EXPECT_EQ(GETHEXLINECACHED(s, 10001).substr(0, 7), "R10001 ");
    EXPECT_EQ(GETHEXLINECACHED(s, 1).substr(0, 3), "R1 ");  // line 1 starts afresh
}

// The hex view's lines and their count are the open file's, whatever the tree list holds.
TEST_F(HexLines, TheHexViewShowsTheOpenFilesLines) {
    ASSERT_TRUE(open_hex_file(s, write("v", counting(100))));
    s.mode = ViewMode(Mode::Hex);
    s.FILECOUNT_TREE = 7;
    EXPECT_TRUE(in_hex_view(s));
    EXPECT_EQ(line_count_in_view(s), 2);
    EXPECT_EQ(s.hex_number_width, 1);
    EXPECT_EQ(line_in_view(s, 2).substr(194), "0000000000000040");
}

}  // namespace
}  // namespace brimlow
