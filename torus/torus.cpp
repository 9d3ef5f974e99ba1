// Torus: the 629 x 629 surface points of one frame, eight at a time.
//
// Both surface angles take the same 629 values, so one table of their sines and cosines serves
// the outer and the inner loop (1,258 calls of the maths library per frame, none per point).
//
// The straightforward loop tests each point against the depth buffer in turn: a point replaces
// what its cell shows when it is nearer (its D greater) than everything before it. So a cell
// ends up showing the point of greatest D, and among points of equal D the first in loop order.
// That outcome does not depend on the order in which the points are looked at once each point
// carries its place in the loop, which is what this routine uses:
// - For each outer step the points of all 629 inner steps are computed as vectors: the cell
//   each falls on (or a spare cell past the buffer when it falls outside 0 < row < rows,
//   0 < column < columns) and a 64-bit key: D's bits (a positive float, so its bits order like
//   the float), then the point's place in the loop counted backwards, then its shade index.
// - Each point then keeps the greater of its key and its cell's key. Consecutive points mostly
//   fall on the same cell, so the points are taken eight apart (0, 8, 16, ..., then 1, 9, ...)
//   to keep one cell's updates from waiting on each other.
// - At the end each cell with a key gets the ramp character of its shade index.
//
// Exactness: every operation of the vector code is the same IEEE single-precision operation, on
// the same operands and in the same order, as the written formula (products shared by several
// terms, such as si x h, are computed once; they round the same every time). This file is
// compiled with -ffp-contract=off, so no multiply and add are fused into one rounding.
#include "torus/torus.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "torus/torus_detail.h"

namespace torus_detail {

namespace {

constexpr int kLanes = 8;
constexpr int kPadded = (kSteps + kLanes - 1) / kLanes * kLanes;
// A point's place in the loop, outer step x 629 + inner step, fits in 19 bits; counted down
// from this so that an earlier point has the greater key among equal depths.
constexpr int32_t kLastPlace = (1 << 20) - 1;

// Vectors of N lanes: 8 for AVX2, 4 for the 128-bit registers every x86-64 processor has.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    using F = float __attribute__((vector_size(16)));
    using I = int32_t __attribute__((vector_size(16)));
    using U = uint32_t __attribute__((vector_size(16)));
    using U64 = uint64_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
    using F = float __attribute__((vector_size(32)));
    using I = int32_t __attribute__((vector_size(32)));
    using U = uint32_t __attribute__((vector_size(32)));
    using U64 = uint64_t __attribute__((vector_size(64)));
};

// Sines and cosines of the angles 0, 0.01, 0.02, ... (0.01f added per step, in single
// precision); the lanes past the last step hold 0.
struct AngleTable {
    alignas(32) float sine[kPadded] = {};
    alignas(32) float cosine[kPadded] = {};
};

// What every point of one outer step shares: the rotation's sines and cosines, the outer
// angle's, h = cj + 1.8, the two products of sj that several terms use, the scales and offsets
// converted to float as the formulas convert them, the buffer's shape and the step's first
// place in the loop.
struct OuterStep {
    float sA, cA, sB, cB;
    float sj, cj, h;
    float sj_cA, sj_sA;
    float rowOffset, columnOffset, columnScale, rowScale;
    int32_t rows, columns;
    int32_t first_place;
};

// The points of one outer step: the cell each falls on (rows x columns for one outside the
// buffer) and its key.
struct Points {
    alignas(64) uint64_t cell[kPadded];
    alignas(64) uint64_t key[kPadded];
};

// The formulas, N inner steps at a time. Inlined into each loop below, so that each is compiled
// for its own instruction set.
template <int N>
[[gnu::always_inline]] inline void compute_points(const AngleTable& t, const OuterStep& step,
                                                  Points& p) {
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;
    using U64 = typename Lanes<N>::U64;
    // Local copies: the stores into p could otherwise alias them and force reloads.
    const OuterStep o = step;
    // Truncation is defined for values in [-1, 2^31): anything below -1 truncates to a row or
    // column below 1 anyway, anything at or above 2^31 - 128 lies past any buffer.
    const F low = F{} - 1.0f;
    const F high = F{} + 2147483520.0f;
    const U64 width = U64{} + static_cast<uint64_t>(o.columns);
    I lane;  // 0, 1, ..., N - 1
    for (int i = 0; i < N; ++i) lane[i] = i;
    for (int k = 0; k < kPadded; k += N) {
        F si, ci;
        std::memcpy(&si, t.sine + k, sizeof si);
        std::memcpy(&ci, t.cosine + k, sizeof ci);
        const F si_h = si * o.h;
        const F ci_h = ci * o.h;
        // D = 1 / (si h sA + sj cA + 5); t = si h cA - sj sA
        const F D = 1.0f / (si_h * o.sA + o.sj_cA + 5.0f);
        const F tt = si_h * o.cA - o.sj_sA;
        // row = rowOffset + rowScale D (ci h sB + t cB); column = columnOffset +
        // columnScale D (ci h cB - t sB)
        F row = o.rowOffset + o.rowScale * D * (ci_h * o.sB + tt * o.cB);
        F column = o.columnOffset + o.columnScale * D * (ci_h * o.cB - tt * o.sB);
        row = row < low ? low : row;
        row = row > high ? high : row;
        column = column < low ? low : column;
        column = column > high ? high : column;
        const I row_i = __builtin_convertvector(row, I);
        const I column_i = __builtin_convertvector(column, I);
        const I inside = (row_i > 0) & (row_i < o.rows) & (column_i > 0) & (column_i < o.columns);
        // Outside: row `rows`, column 0, the spare cell. Both are then non-negative 32-bit
        // numbers, and the cell their 64-bit product and sum.
        const U row_u = __builtin_convertvector(inside ? row_i : o.rows + I{}, U);
        const U column_u = __builtin_convertvector(inside ? column_i : I{}, U);
        const U64 cell_or_spare =
            __builtin_convertvector(row_u, U64) * width + __builtin_convertvector(column_u, U64);
        // L = 8 ((sj sA - si cj cA) cB - sj cA - ci cj sB - si cj sA)
        const F si_cj = si * o.cj;
        const F ci_cj = ci * o.cj;
        const F L =
            8.0f * ((o.sj_sA - si_cj * o.cA) * o.cB - o.sj_cA - ci_cj * o.sB - si_cj * o.sA);
        I shade = __builtin_convertvector(L, I);
        shade = shade < 0 ? I{} : shade;
        shade &= 15;
        const I order_and_shade = ((kLastPlace - (o.first_place + k + lane)) << 4) | shade;
        U depth_bits;
        std::memcpy(&depth_bits, &D, sizeof D);
        const U64 key = (__builtin_convertvector(depth_bits, U64) << 32) |
                        __builtin_convertvector(order_and_shade, U64);
        std::memcpy(p.cell + k, &cell_or_spare, sizeof cell_or_spare);
        std::memcpy(p.key + k, &key, sizeof key);
    }
}

void points_baseline(const AngleTable& t, const OuterStep& o, Points& p) {
    compute_points<4>(t, o, p);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void points_avx2(const AngleTable& t, const OuterStep& o,
                                                 Points& p) {
    compute_points<8>(t, o, p);
}
#endif

// Each point of one outer step keeps the greater of its key and its cell's.
void place_points(const Points& p, uint64_t* keys) {
    for (int first = 0; first < kLanes; ++first) {
        for (int k = first; k < kSteps; k += kLanes) {
            uint64_t& cell = keys[p.cell[k]];
            const uint64_t key = p.key[k];
            cell = key > cell ? key : cell;
        }
    }
}

}  // namespace

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

void torus_frame(char* buffer, int32_t rows, int32_t columns, float angleA, float angleB,
                 int32_t rowOffset, int32_t columnOffset, int32_t columnScale, int32_t rowScale,
                 Loop loop) {
    if (rows <= 0 || columns <= 0) return;
    void (*points)(const AngleTable&, const OuterStep&, Points&) = points_baseline;
#if defined(__x86_64__) || defined(__i386__)
    if (loop == Loop::Avx2 || (loop == Loop::Automatic && cpu_has_avx2())) points = points_avx2;
#else
    (void)loop;
#endif

    AngleTable table;
    float angle = 0;
    for (int k = 0; k < kSteps; ++k) {
        table.sine[k] = std::sin(angle);
        table.cosine[k] = std::cos(angle);
        angle += 0.01f;
    }
    OuterStep o{};
    o.sA = std::sin(angleA);
    o.cA = std::cos(angleA);
    o.sB = std::sin(angleB);
    o.cB = std::cos(angleB);
    o.rowOffset = static_cast<float>(rowOffset);
    o.columnOffset = static_cast<float>(columnOffset);
    o.columnScale = static_cast<float>(columnScale);
    o.rowScale = static_cast<float>(rowScale);
    o.rows = rows;
    o.columns = columns;

    // The depth buffer: per cell the key of the point it shows (0: none yet), and one spare
    // cell that takes every point outside the buffer.
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    std::vector<uint64_t> keys(cells + 1, 0);
    Points p;
    for (int j = 0; j < kSteps; ++j) {
        o.sj = table.sine[j];
        o.cj = table.cosine[j];
        o.h = o.cj + 1.8f;
        o.sj_cA = o.sj * o.cA;
        o.sj_sA = o.sj * o.sA;
        o.first_place = j * kSteps;
        points(table, o, p);
        place_points(p, keys.data());
    }
    for (size_t cell = 0; cell < cells; ++cell) {
        if (keys[cell] != 0) buffer[cell] = kRamp[keys[cell] & 15];
    }
}

}  // namespace torus_detail

void Torus(char* buffer, int32_t rows, int32_t columns, float angleA, float angleB,
           int32_t rowOffset, int32_t columnOffset, int32_t columnScale, int32_t rowScale) {
    torus_detail::torus_frame(buffer, rows, columns, angleA, angleB, rowOffset, columnOffset,
                              columnScale, rowScale, torus_detail::Loop::Automatic);
}
