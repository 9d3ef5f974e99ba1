// The program's folder as the window tests of e2e_app make it, from the build's program and
// fonts (BRIMLOW_EXE, BRIMLOW_BIN_DIR, which that target defines).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace e2e {

// A copy of the program, links to the build's fonts, and a Brimlow.ini of `ini` (none when
// empty).
inline void make_program_folder(const std::filesystem::path& home, const std::string& ini) {
    namespace fs = std::filesystem;
    fs::create_directories(home);
    fs::copy_file(BRIMLOW_EXE, home / "brimlow");
    for (const auto& e : fs::directory_iterator(BRIMLOW_BIN_DIR))
        if (e.path().extension() == ".ttf") fs::create_symlink(e.path(), home / e.path().filename());
    if (!ini.empty()) std::ofstream(home / "Brimlow.ini") << ini;
}

}  // namespace e2e
