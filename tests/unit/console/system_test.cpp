#include "console/system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/font.h"

namespace console {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brimlow-sys-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path dir_;
};

TEST_F(TempDir, BinaryReadsPastTheEndAreZeros) {
    const int32_t f = OpenBinary(write("b.bin", "ABCDE"));
    ASSERT_GT(f, 2);
    EXPECT_EQ(FileLength(f), 5);
    char buf[8];
    EXPECT_EQ(ReadAt(f, 3, buf, 8), 2);
    EXPECT_EQ(std::string(buf, 8), std::string("DE\0\0\0\0\0\0", 8));
    EXPECT_EQ(ReadAt(f, 100, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    // Truncated while open: the number stays valid and reads zeros.
    fs::resize_file(dir_ / "b.bin", 0);
    buf[0] = 'x';
    EXPECT_EQ(ReadAt(f, 0, buf, 2), 0);
    EXPECT_EQ(buf[0], '\0');
    CloseFile(f);
    EXPECT_EQ(OpenBinary(dir_.string()), 0);  // a directory is not a file
    EXPECT_EQ(OpenBinary((dir_ / "missing").string()), 0);
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(OpenBinary((dir_ / "pipe").string()), 0);  // refused at once, never waits
}

TEST_F(TempDir, LineInputDropsLineEnds) {
    LineFile f;
    ASSERT_TRUE(f.open(write("l.txt", "V\r\n120\n\nlast")));
    std::string line;
    std::vector<std::string> lines;
    while (f.read_line(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"V", "120", "", "last"}));
    EXPECT_TRUE(FileExists((dir_ / "l.txt").string()));
    EXPECT_FALSE(FileExists(dir_.string()));
}

TEST_F(TempDir, FoldersAtLaunch) {
    const std::string before = CurrentDir();
    launch_folders(dir_.string(), "/tmp");
    EXPECT_EQ(CurrentDir(), fs::canonical(dir_).string());
    EXPECT_EQ(StartDir(), "/tmp");
    EXPECT_FALSE(ChangeDir((dir_ / "nope").string()));
    ASSERT_TRUE(ChangeDir(before));
}

long resident_pages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
}

TEST(Memory, AReservationCostsNothingUntilWritten) {
    const int64_t five_gb = int64_t{5} << 30;
    const long before = resident_pages();
    char* pool = MemNew(five_gb);
    ASSERT_NE(pool, nullptr);
    EXPECT_LT(resident_pages() - before, 256);  // well under a megabyte
    pool[five_gb - 1] = 1;                      // the far end is usable
    pool[0] = 2;
    EXPECT_EQ(pool[five_gb - 1] + pool[0], 3);
    MemFree(pool, five_gb);
}

TEST(Memory, AFailedReservationEndsTheProgramWithAStatus) {
    try {
        MemNew(int64_t{1} << 62);
        FAIL() << "a 4 EB reservation succeeded";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_THROW(MemNew(0), ProgramExit);
}

TEST_F(TempDir, FontsThatAreMissingEmptyOrNotFontsDoNotLoad) {
    EXPECT_FALSE(Font::load((dir_ / "missing.ttf").string(), 16));
    EXPECT_FALSE(Font::load(write("empty.ttf", ""), 16));
    EXPECT_FALSE(Font::load(write("text.ttf", "this is not a font at all"), 16));
    auto vga = Font::load("/usr/share/fonts/pc/Px_IBM_VGA8.ttf", 32);
    ASSERT_TRUE(vga);
    EXPECT_EQ(vga->width(), 16);
    EXPECT_EQ(vga->height(), 32);
    // Every byte has a glyph: the full block is solid, the blank empty.
    const uint8_t* block = vga->glyph(219);
    EXPECT_TRUE(std::all_of(block, block + 16 * 32, [](uint8_t c) { return c == 255; }));
    const uint8_t* blank = vga->glyph(' ');
    EXPECT_TRUE(std::all_of(blank, blank + 16 * 32, [](uint8_t c) { return c == 0; }));
}

TEST(Font, BuiltinFontHasEveryGlyph) {
    const Font& f = Font::builtin();
    EXPECT_EQ(f.width(), 8);
    EXPECT_EQ(f.height(), 16);
    for (int ch : {1, 2, 65, 176, 219, 254}) {
        const uint8_t* g = f.glyph(static_cast<uint8_t>(ch));
        EXPECT_TRUE(std::any_of(g, g + 128, [](uint8_t c) { return c != 0; })) << ch;
    }
}

}  // namespace
}  // namespace console
