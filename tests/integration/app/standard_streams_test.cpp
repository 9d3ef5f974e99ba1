// The program's standard streams on the headless back end: started with descriptors 0, 1 and 2
// closed, it finds them on /dev/null and runs as ever.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 21;
constexpr const char* kConfig = "\n100\n20\n";

std::string descriptor_target(pid_t pid, int fd) {
    char target[PATH_MAX] = "";
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "(closed)";
}

// A small tree: a folder of files, and one with a folder in it.
void small_tree(Fixture& fx) {
    fx.config(kConfig);
    for (int i = 0; i < 30; ++i) fx.file("a/file" + std::to_string(i), 10);
    fx.file("b/c/deep.txt", 3);
}

TEST(StandardStreams, AllThreeClosedAreFoundOnDevNull) {
    Fixture fx;
    small_tree(fx);
    const HeadlessResult plain = fx.run("wait 3\ndump\n");
    std::vector<std::string> targets;
    RunOptions options;
    options.close_standard = true;
    options.at_pause = [&](pid_t pid) {
        for (int fd = 0; fd <= 2; ++fd) targets.push_back(descriptor_target(pid, fd));
    };
    const HeadlessResult closed = fx.run("wait 3\npause\ndump\n", options);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(targets, std::vector<std::string>(3, "/dev/null"));
    ASSERT_FALSE(plain.frames(kRows).empty());
    ASSERT_FALSE(closed.frames(kRows).empty());
    EXPECT_EQ(closed.frames(kRows).back(), plain.frames(kRows).back());
}

}  // namespace
}  // namespace brimlow::testing
