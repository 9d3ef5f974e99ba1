// UCASE_XMM_inplace_NULL2SPC over the hex view's 640,000-byte read-ahead block, against memcpy
// of a block of the same size in the same run. The routine picks its AVX2 loop where the
// processor has one; the SSE2 loop that every x86-64 processor runs is measured on its own too.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/match/summary.h"
#include "match/match.h"
#include "match/ucase_detail.h"

namespace {

constexpr int64_t kBlock = 640'000;

std::vector<char> random_block() {
    std::vector<char> block(kBlock);
    std::mt19937 rng(5);
    for (char& c : block) c = static_cast<char>(rng());
    return block;
}

void BM_Ucase(benchmark::State& state) {
    std::vector<char> block = random_block();
    for (auto _ : state) {
        UCASE_XMM_inplace_NULL2SPC(block.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_Ucase_Sse2Loop(benchmark::State& state) {
    std::vector<char> block = random_block();
    for (auto _ : state) {
        match_detail::ucase_blocks_sse2(reinterpret_cast<unsigned char*>(block.data()),
                                        kBlock / 16);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<char> from = random_block();
    std::vector<char> to(kBlock);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBlock);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_Ucase)->UseRealTime();
BENCHMARK(BM_Ucase_Sse2Loop)->UseRealTime();
BENCHMARK(BM_Memcpy)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench_match::run(argc, argv, [](const bench_match::Results& r) {
        const double ours = bench_match::figure(r, "BM_Ucase/", "bytes_per_second");
        const double sse2 = bench_match::figure(r, "BM_Ucase_Sse2Loop", "bytes_per_second");
        const double copy = bench_match::figure(r, "BM_Memcpy", "bytes_per_second");
        if (ours > 0 && copy > 0) {
            std::printf(
                "UCASE_XMM_inplace_NULL2SPC: %.2f GB/s; memcpy: %.2f GB/s; ratio %.2fx "
                "memcpy (target: at least 0.5x)\n",
                ours / 1e9, copy / 1e9, ours / copy);
            std::printf("  (loop in use: %s; the SSE2 loop alone: %.2f GB/s, %.2fx memcpy)\n",
                        match_detail::cpu_has_avx2() ? "AVX2" : "SSE2", sse2 / 1e9, sse2 / copy);
        }
    });
}
