// brimlow-monkey: random input for the whole program over a hostile tree.
//
//   brimlow-monkey run --headless BIN [--seeds A-B | --seconds S [--first-seed N]]
//                      [--steps MIN-MAX] [--save DIR] [--shrink-seconds S] [--bound S]
//                      [--hang S] [--script-timeout S] [--verbose]
//   brimlow-monkey replay --headless BIN [--bound S] [--hang S] [--script-timeout S] FILE...
//   brimlow-monkey gen SEED [--steps MIN-MAX]
//   brimlow-monkey kinds
//
// --bound is the longest stretch without a frame or a sleep a pass may take ("slow-pass",
// 10 s), --hang the driver's watchdog ("hang", 3 x the bound), --script-timeout the wall time
// of a whole script ("timeout", 900 s).
//
// `run` makes the hostile tree, generates a script per seed, runs and checks it (runner.h),
// shrinks every failing script to a short one and saves both under --save; it prints the
// scripts, steps, passes and frames it ran, how many runs a quit or a close ended and how many
// long commands were stopped with Esc, and exits 1 if any script failed. `replay` runs
// saved scripts (the regression tests) and exits 1 if any fails. `gen` prints a script.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/monkey/fixture.h"
#include "tests/monkey/generator.h"
#include "tests/monkey/runner.h"

namespace {

using Clock = std::chrono::steady_clock;

void on_signal(int) { monkey::interrupt_scripts(); }

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string dir_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct Totals {
    int64_t scripts = 0, steps = 0, passes = 0, frames = 0, failed = 0, quit = 0, closed = 0, stops = 0;
};

void count(Totals& t, const monkey::Outcome& o) {
    ++t.scripts;
    t.steps += o.steps_checked;
    t.passes += o.passes;
    t.frames += o.frames;
    if (!o.fault.empty()) ++t.failed;
    if (o.ended_by_program && !o.closed) ++t.quit;
    if (o.closed) ++t.closed;
    t.stops += o.stops;
}

// Drops steps, then lines, while the script still fails with the same fault: halves first,
// then ever smaller chunks, then single lines. Bounded in time.
monkey::Script shrink(monkey::HostileTree& tree, monkey::Script script, const std::string& fault,
                      const monkey::RunnerOptions& options, double seconds, int& runs) {
    const auto started = Clock::now();
    auto still_fails = [&](const monkey::Script& s) {
        ++runs;
        return monkey::run_script(tree, s, options).fault == fault;
    };
    // Steps after the one that failed cannot matter for most faults; try cutting them first.
    for (size_t chunk = script.steps.size() / 2; chunk >= 1 && since(started) < seconds;) {
        bool removed = false;
        for (size_t at = 0; at + chunk <= script.steps.size() && since(started) < seconds;) {
            monkey::Script trial = script;
            trial.steps.erase(trial.steps.begin() + static_cast<long>(at),
                              trial.steps.begin() + static_cast<long>(at + chunk));
            if (!trial.steps.empty() && still_fails(trial)) {
                script = trial;
                removed = true;
            } else {
                at += chunk;
            }
        }
        if (!removed) chunk /= 2;
        else chunk = std::min(chunk, script.steps.size() / 2);
        if (chunk == 0) break;
    }
    for (size_t s = 0; s < script.steps.size() && since(started) < seconds; ++s) {
        for (size_t l = 0; l < script.steps[s].size() && since(started) < seconds;) {
            monkey::Script trial = script;
            trial.steps[s].erase(trial.steps[s].begin() + static_cast<long>(l));
            if (still_fails(trial)) script = trial;
            else ++l;
        }
    }
    return script;
}

void save_failure(const std::string& dir, const monkey::Script& full, const monkey::Script& small,
                  const monkey::Outcome& o) {
    if (dir.empty()) return;
    mkdir(dir.c_str(), 0755);
    const std::string base = dir + "/seed-" + std::to_string(full.seed);
    std::ofstream(base + ".txt", std::ios::binary) << full.text();
    std::ostringstream head;
    head << "# fault: " << o.fault << " (found by seed " << full.seed << ")\n";
    std::istringstream detail(o.detail);
    std::string l;
    for (int n = 0; std::getline(detail, l) && n < 8; ++n) head << "#   " << l.substr(0, 200) << "\n";
    std::ofstream(base + ".min.txt", std::ios::binary) << head.str() << small.text();
    std::ofstream(base + ".log", std::ios::binary)
        << "fault: " << o.fault << " after step " << o.step << "\n"
        << o.detail << "\n--- driver stderr ---\n"
        << o.driver_stderr;
}

int usage() {
    std::cerr << "usage: brimlow-monkey run --headless BIN [--seeds A-B | --seconds S "
                 "[--first-seed N]] [--steps MIN-MAX] [--save DIR] [--shrink-seconds S] "
                 "[--bound S] [--hang S] [--script-timeout S] [--verbose]\n"
                 "       brimlow-monkey replay --headless BIN [--bound S] [--hang S] "
                 "[--script-timeout S] FILE...\n"
                 "       brimlow-monkey gen SEED [--steps MIN-MAX]\n"
                 "       brimlow-monkey kinds\n";
    return 2;
}

bool parse_range(const std::string& text, int64_t& a, int64_t& b) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    try {
        a = std::stoll(text.substr(0, dash));
        b = std::stoll(text.substr(dash + 1));
    } catch (...) {
        return false;
    }
    return a <= b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    monkey::RunnerOptions options;
    monkey::GeneratorOptions gen;
    std::string save;
    int64_t first = 1, last = 0;
    bool by_seeds = false, verbose = false;
    double seconds = 0, shrink_seconds = 300;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        int64_t a, b;
        if (arg == "--headless") options.headless = value();
        else if (arg == "--seeds") {
            if (!parse_range(value(), first, last)) return usage();
            by_seeds = true;
        } else if (arg == "--seconds") seconds = std::atof(value().c_str());
        else if (arg == "--first-seed") first = std::atoll(value().c_str());
        else if (arg == "--steps") {
            if (!parse_range(value(), a, b)) return usage();
            gen.min_steps = static_cast<int>(a);
            gen.max_steps = static_cast<int>(b);
        } else if (arg == "--save") save = value();
        else if (arg == "--shrink-seconds") shrink_seconds = std::atof(value().c_str());
        else if (arg == "--bound") options.stretch_bound = std::atof(value().c_str());
        else if (arg == "--hang") options.hang_bound = std::atof(value().c_str());
        else if (arg == "--script-timeout") options.script_timeout = std::atof(value().c_str());
        else if (arg == "--verbose") verbose = true;
        else if (!arg.empty() && arg[0] != '-') files.push_back(arg);
        else return usage();
    }

    if (mode == "kinds") {
        for (const monkey::FaultKind& k : monkey::fault_kinds())
            std::cout << k.name << "\t" << k.meaning << "\n";
        return 0;
    }
    if (mode == "gen") {
        if (files.empty()) return usage();
        monkey::HostileTree tree(".");
        gen.start_dirs = tree.start_dirs();
        std::cout << monkey::generate(std::stoull(files[0]), gen).text();
        return 0;
    }
    if (options.headless.empty() || (mode != "run" && mode != "replay")) return usage();

    monkey::HostileTree tree(dir_of(options.headless));
    gen.start_dirs = tree.start_dirs();
    if (!tree.has_device()) std::cout << "monkey: no device node (needs root); the tree goes without\n";
    // Ctrl+C or a kill ends the running script and still removes the tree.
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    tree.start_churn();
    const auto started = Clock::now();
    Totals totals;
    int shrink_runs = 0;

    if (mode == "replay") {
        for (const std::string& file : files) {
            if (monkey::interrupted()) break;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const monkey::Script script = monkey::parse(text.str());
            monkey::Outcome o = monkey::run_script(tree, script, options);
            if (!script.expect.empty() && o.fault == script.expect) {
                // A known fault whose mend has not landed yet.
                std::cout << "known " << file << ": " << o.fault << " (expected until mended)\n";
                o.fault.clear();
            } else if (!script.expect.empty() && o.fault.empty()) {
                std::cout << "MENDED " << file << ": passes now; remove its \"#! expect\" line\n";
            }
            count(totals, o);
            std::cout << (o.fault.empty() ? "pass  " : "FAIL  ") << file << " (" << o.passes
                      << " passes, longest stretch " << o.longest_stretch << " s)";
            if (!o.fault.empty()) std::cout << ": " << o.fault << " after step " << o.step << "\n" << o.detail;
            std::cout << "\n";
        }
    } else {
        if (!by_seeds && seconds <= 0) return usage();
        for (int64_t seed = first; by_seeds ? seed <= last : since(started) < seconds; ++seed) {
            const monkey::Script script = monkey::generate(static_cast<uint64_t>(seed), gen);
            const monkey::Outcome o = monkey::run_script(tree, script, options);
            if (monkey::interrupted()) break;
            count(totals, o);
            if (verbose)
                std::cout << "monkey: seed " << seed << ": " << o.steps_checked << "/"
                          << script.steps.size() << " steps, " << o.passes << " passes, "
                          << o.wall_seconds << " s, longest stretch " << o.longest_stretch << " s"
                          << (o.closed ? ", closed" : o.ended_by_program ? ", ended" : "")
                          << (o.stops > 0 ? ", " + std::to_string(o.stops) + " stopped" : "")
                          << (o.fault.empty() ? "" : ", " + o.fault)
                          << (o.ended_by_program ? "\n  " + o.last_status_row : "") << std::endl;
            if (o.fault.empty()) continue;
            std::cout << "monkey: seed " << seed << ": " << o.fault << " after step " << o.step << "\n"
                      << o.detail << "\n";
            const monkey::Script small = shrink(tree, script, o.fault, options, shrink_seconds, shrink_runs);
            std::cout << "monkey: seed " << seed << " shrunk from " << script.steps.size() << " to "
                      << small.steps.size() << " steps:\n" << small.text() << std::endl;
            save_failure(save, script, small, o);
        }
    }
    tree.stop_churn();
    std::printf("monkey: %lld scripts, %lld steps, %lld passes, %lld frames, %lld ended by a quit, "
                "%lld by a close, %lld commands stopped with Esc, %lld failed, %.0f s (%d shrinking "
                "runs)\n",
                static_cast<long long>(totals.scripts), static_cast<long long>(totals.steps),
                static_cast<long long>(totals.passes), static_cast<long long>(totals.frames),
                static_cast<long long>(totals.quit), static_cast<long long>(totals.closed),
                static_cast<long long>(totals.stops), static_cast<long long>(totals.failed),
                since(started), shrink_runs);
    return totals.failed == 0 ? 0 : 1;
}
