// Exact search over every 64-byte record of a 256 MiB buffer, as the filter of the hex view does:
// Vardex_Doublet and glibc memmem on the same records in the same run, then the filter's own
// record test EXACTANDWILDCARDUNDERONEROOF (which also pays for the record's copy with its
// NUL), once as a search and once as a wildcard match. All searches must count the same records.
//
// The buffer holds upper-case text (letters, digits, blanks, punctuation, as a treated block of a
// text file would) with the needle planted in about one record in a thousand.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/match/summary.h"
#include "match/search_exact.h"
#include "match/match.h"

namespace {

constexpr size_t kBuffer = size_t{256} << 20;
constexpr size_t kRecord = 64;
// 268,435,456 / 64 gives 4,194,304 records with no remainder, so no search runs on a short last
// record.
constexpr size_t kRecords = kBuffer / kRecord;

// The static is filled on the first call and shared by all benchmarks, so each one searches the
// same bytes.
const std::vector<char>& buffer() {
    static const std::vector<char> built = [] {
        static const char kText[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ    .,;:0123456789";
        std::vector<char> b(kBuffer);
        // A fixed start gives the same text in every run. It must not be zero: xorshift would stay
        // at zero and fill the buffer with 'A'.
        uint64_t x = 88172645463325252ULL;  // xorshift64
        for (char& c : b) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = kText[x % (sizeof kText - 1)];
        }
        // The offset r % 59 is at most 58, so the five letters end by byte 63 and never spill into
        // the next record. For r = 997 the offset is 53, bytes 53 to 57. This plants 4,207
        // records; random text may add a few more.
        for (size_t r = 0; r < kRecords; r += 997) {
            std::memcpy(b.data() + r * kRecord + (r % 59), "HELLO", 5);
        }
        return b;
    }();
    return built;
}

// Records counted in one pass, keyed by kind and needle, such as "vardex HELLO". main builds the
// same keys to compare the counts, so the prefixes must agree in both places.
std::map<std::string, int64_t> g_found;

// Taking the test as a template parameter lets the compiler inline the lambda into the loop.
template <typename Test>
void over_records(benchmark::State& state, const std::string& name, Test test) {
    const char* data = buffer().data();
    int64_t found = 0;
    for (auto _ : state) {
        // Reset on every pass, so the count kept afterwards is that of one pass, however many
        // iterations the framework chooses.
        found = 0;
        for (size_t r = 0; r < kRecords; ++r) found += test(data + r * kRecord);
        benchmark::DoNotOptimize(found);
    }
    g_found[name] = found;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRecords));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBuffer));
    state.counters["found"] = static_cast<double>(found);
}

// "QZ" is not planted: it occurs only by chance, in roughly one record in twenty, so hits are far
// more frequent than for "HELLO".
const std::array<std::string, 2> kNeedles = {"HELLO", "QZ"};

void BM_Vardex(benchmark::State& state) {
    const std::string& needle = kNeedles[static_cast<size_t>(state.range(0))];
    over_records(state, "vardex " + needle, [&needle](const char* record) {
        return Vardex_Doublet(record, needle.data(), kRecord,
                              static_cast<uint32_t>(needle.size())) != nullptr;
    });
}

void BM_Memmem(benchmark::State& state) {
    const std::string& needle = kNeedles[static_cast<size_t>(state.range(0))];
    over_records(state, "memmem " + needle, [&needle](const char* record) {
        return memmem(record, kRecord, needle.data(), needle.size()) != nullptr;
    });
}

void BM_ExactAndWildcard_Search(benchmark::State& state) {
    const std::string& needle = kNeedles[static_cast<size_t>(state.range(0))];
    // The string's size includes the added NUL, six for "HELLO". It is built before the loop, so
    // its allocation is not timed.
    const std::string n = needle + '\0';
    over_records(state, "exact " + needle, [&n](const char* record) {
        // Records lie back to back without a terminator, so each is copied to gain its NUL. This
        // happens inside the test and is therefore timed.
        char with_nul[kRecord + 1];
        std::memcpy(with_nul, record, kRecord);
        with_nul[kRecord] = '\0';
        return brimlow::EXACTANDWILDCARDUNDERONEROOF(0, n, std::string_view(with_nul, kRecord + 1));
    });
}

void BM_ExactAndWildcard_Wildcard(benchmark::State& state) {
    const std::string& needle = kNeedles[static_cast<size_t>(state.range(0))];
    // Stars on both sides make the pattern match wherever the needle occurs, as in "*HELLO*", so
    // its count can be compared with the plain searches.
    std::string n = "*";
    n += needle;
    n += "*";
    n.push_back('\0');
    over_records(state, "wildcard " + needle, [&n](const char* record) {
        char with_nul[kRecord + 1];
        std::memcpy(with_nul, record, kRecord);
        with_nul[kRecord] = '\0';
        return brimlow::EXACTANDWILDCARDUNDERONEROOF(1, n, std::string_view(with_nul, kRecord + 1));
    });
}

// Arg is an index into kNeedles; a further needle needs a further Arg on all four registrations.
BENCHMARK(BM_Vardex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memmem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExactAndWildcard_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExactAndWildcard_Wildcard)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::printf("%zu records of %zu bytes (%zu MiB)\n", kRecords, kRecord, kBuffer >> 20);
    // Builds the text before the benchmarks start.
    buffer();
    return bench_match::run(argc, argv, [](const bench_match::Results& r) {
        for (size_t k = 0; k < kNeedles.size(); ++k) {
            char arg[24];
            // Gives "/0" or "/1", the suffix the framework adds to a benchmark's name for its Arg.
            std::snprintf(arg, sizeof arg, "/%zu", k);
            const double vardex =
                bench_match::figure(r, std::string("BM_Vardex") + arg, "items_per_second");
            const double mm =
                bench_match::figure(r, std::string("BM_Memmem") + arg, "items_per_second");
            const double exact = bench_match::figure(
                r, std::string("BM_ExactAndWildcard_Search") + arg, "items_per_second");
            const double wild = bench_match::figure(
                r, std::string("BM_ExactAndWildcard_Wildcard") + arg, "items_per_second");
            std::printf("needle %-6s Vardex_Doublet %.1f M records/s, memmem %.1f M records/s",
                        kNeedles[k].c_str(), vardex / 1e6, mm / 1e6);
            if (vardex > 0 && mm > 0) std::printf(" (%.2fx memmem)", vardex / mm);
            std::printf("; EXACTANDWILDCARDUNDERONEROOF search %.1f M/s, '*%s*' %.1f M/s\n",
                        exact / 1e6, kNeedles[k].c_str(), wild / 1e6);
            int64_t first = -1;
            for (const char* kind : {"vardex ", "memmem ", "exact ", "wildcard "}) {
                auto it = g_found.find(kind + kNeedles[k]);
                // A benchmark left out of the run has no entry; find, unlike [], does not create a
                // zero count that would look like a mismatch.
                if (it == g_found.end()) continue;
                if (first >= 0 && it->second != first) {
                    std::printf("MISMATCH for %s: %s counted %lld, first count %lld\n",
                                kNeedles[k].c_str(), kind, static_cast<long long>(it->second),
                                static_cast<long long>(first));
                }
                first = it->second;
            }
        }
    });
}
