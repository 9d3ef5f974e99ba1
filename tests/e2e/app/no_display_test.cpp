// The program where no window can be opened and standard input is no terminal to draw on: a
// message on standard error and exit status 1, not an abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

TEST(NoDisplay, SaysWhyAndEndsWithStatusOne) {
    const std::string command = std::string("cd / && env -u DISPLAY '") + BRIMLOW_EXE +
                                "' 2>&1 >/dev/null </dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), buffer.size(), p) != nullptr) said += buffer.data();
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said,
              "brimlow: cannot open the X display (is DISPLAY set?); brimlow --terminal draws on "
              "a terminal instead\n");
}

}  // namespace
