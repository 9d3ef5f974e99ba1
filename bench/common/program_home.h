// What the benchmarks that run the program as a whole process share: a shell command's output,
// a sleep, and the program's folder made from a build's bin folder.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

inline void sleep_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// What a shell command wrote to its standard output.
inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        while (fgets(buffer.data(), buffer.size(), p) != nullptr) out += buffer.data();
        pclose(p);
    }
    return out;
}

// The program's folder at `at`: a copy of the program of the build folder `bin`, links to its
// fonts, and a Brimlow.ini of a screen of 186 x 49 cells.
inline std::filesystem::path make_program_home(const std::filesystem::path& bin,
                                               const std::filesystem::path& at) {
    namespace fs = std::filesystem;
    fs::create_directories(at);
    fs::copy_file(bin / "brimlow", at / "brimlow", fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(bin))
        if (e.path().extension() == ".ttf" && !fs::exists(at / e.path().filename()))
            fs::create_symlink(e.path(), at / e.path().filename());
    std::ofstream(at / "Brimlow.ini") << "\n186\n48\n\n";
    return at;
}

}  // namespace bench
