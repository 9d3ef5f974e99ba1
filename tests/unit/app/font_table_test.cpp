// The font table against the places that repeat it: the build's list of the files it installs
// (cmake/fonts.cmake) and the tables of the README and docs/fonts.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/fonts.h"

namespace brimlow {
namespace {

using Row = std::tuple<std::string, std::string, int64_t>;  // key, file, size

std::string source_text(const std::string& relative) {
    std::ifstream in(std::string(BRIMLOW_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Row> table_rows() {
    std::vector<Row> rows;
    for (const FontRow& row : kFontTable) rows.emplace_back(row.key, row.file, row.size);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows of a Markdown font table: "| key | `file` | size | ...", key "(default)" for "".
std::vector<Row> markdown_rows(const std::string& text) {
    static const std::regex row(R"(^\| ([^|]+?) \| `([^`]+)` \| (\d+) \|)");
    std::vector<Row> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        const std::string key = m[1] == "(default)" ? "" : m[1].str();
        rows.emplace_back(key, m[2], std::stoll(m[3]));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(FontTable, KeysAreDistinctAndTheDefaultComesFirst) {
    std::set<std::string> keys;
    for (const FontRow& row : kFontTable) EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_STREQ(kFontTable[0].key, "");
    // A key picks its row in either case, whole; any key no row has picks the default.
    for (const FontRow& row : kFontTable) {
        std::string lower = row.key;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(&font_row_for_key(row.key), &row) << row.key;
        EXPECT_EQ(&font_row_for_key(lower), &row) << row.key;
    }
    EXPECT_EQ(&font_row_for_key("x"), &kFontTable[0]);
    EXPECT_EQ(&font_row_for_key("TT"), &kFontTable[0]);
    EXPECT_EQ(&font_row_for_key(std::string("T\0", 2)), &kFontTable[0]);
}

TEST(FontTable, TheBuildInstallsEveryFileItNames) {
    const std::string cmake = source_text("cmake/fonts.cmake");
    const size_t begin = cmake.find("set(BRIMLOW_FONT_MAP");
    ASSERT_NE(begin, std::string::npos);
    const size_t end = cmake.find(')', begin);
    std::istringstream words(cmake.substr(begin, end - begin));
    std::string word;
    words >> word;  // set(BRIMLOW_FONT_MAP
    std::vector<std::string> installed;
    for (std::string name, source; words >> name >> source;) installed.push_back(name);
    std::sort(installed.begin(), installed.end());
    std::vector<std::string> files;
    for (const FontRow& row : kFontTable) files.push_back(row.file);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    EXPECT_EQ(installed, files);
}

TEST(FontTable, TheReadmeAndTheFontNotesShowIt) {
    for (const char* document : {"README.md", "docs/fonts.md"}) {
        SCOPED_TRACE(document);
        EXPECT_EQ(markdown_rows(source_text(document)), table_rows());
    }
}

}  // namespace
}  // namespace brimlow
