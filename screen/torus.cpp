// Torus: the 629 x 629 surface points of one frame, eight at a time.
//
// Both surface angles take the same 629 values, so one table of their sines and cosines serves
// the outer and the inner loop (1,258 calls of the maths library per frame, none per point).
// For each outer step the points of all 629 inner steps are computed as vectors into small
// arrays (row, column, depth, shade), and then placed one by one in the order of the inner loop,
// so the depth test sees the points in exactly the order of the straightforward double loop.
//
// Exactness: every operation of the vector code is the same IEEE single-precision operation, on
// the same operands and in the same order, as the written formula (products shared by several
// terms, such as si x h, are computed once; they round the same every time). This file is
// compiled with -ffp-contract=off, so no multiply and add are fused into one rounding.
#include "screen/torus.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "screen/torus_detail.h"

namespace torus_detail {

namespace {

constexpr int kLanes = 8;
constexpr int kPadded = (kSteps + kLanes - 1) / kLanes * kLanes;

using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
using U8x8 = uint8_t __attribute__((vector_size(8)));

// Sines and cosines of the angles 0, 0.01, 0.02, ... (0.01f added per step, in single
// precision); the lanes past the last step hold 0.
struct AngleTable {
    alignas(32) float sine[kPadded] = {};
    alignas(32) float cosine[kPadded] = {};
};

// What every point of one outer step shares: the rotation's sines and cosines, the outer
// angle's, h = cj + 1.8, the two products of sj that several terms use, and the scales and
// offsets converted to float as the formulas convert them.
struct OuterStep {
    float sA, cA, sB, cB;
    float sj, cj, h;
    float sj_cA, sj_sA;
    float rowOffset, columnOffset, columnScale, rowScale;
};

// The points of one outer step: cell row and column (clamped so that the conversion is always
// defined; a clamped value lies outside the buffer either way), depth and shade index.
struct Points {
    alignas(32) int32_t row[kPadded];
    alignas(32) int32_t column[kPadded];
    alignas(32) float depth[kPadded];
    alignas(32) uint8_t shade[kPadded];
};

// The formulas, eight inner steps at a time. Inlined into each loop below, so that each is
// compiled for its own instruction set.
[[gnu::always_inline]] inline void compute_points(const AngleTable& t, const OuterStep& o,
                                                  Points& p) {
    // Truncation is defined for values in [-1, 2^31): anything below -1 truncates to a row or
    // column below 1 anyway, anything at or above 2^31 - 128 lies past any buffer.
    const F8 low = F8{} - 1.0f;
    const F8 high = F8{} + 2147483520.0f;
    for (int k = 0; k < kPadded; k += kLanes) {
        F8 si, ci;
        std::memcpy(&si, t.sine + k, sizeof si);
        std::memcpy(&ci, t.cosine + k, sizeof ci);
        const F8 si_h = si * o.h;
        const F8 ci_h = ci * o.h;
        // D = 1 / (si h sA + sj cA + 5); t = si h cA - sj sA
        const F8 D = 1.0f / (si_h * o.sA + o.sj_cA + 5.0f);
        const F8 tt = si_h * o.cA - o.sj_sA;
        // row = rowOffset + rowScale D (ci h sB + t cB); column = columnOffset +
        // columnScale D (ci h cB - t sB)
        F8 row = o.rowOffset + o.rowScale * D * (ci_h * o.sB + tt * o.cB);
        F8 column = o.columnOffset + o.columnScale * D * (ci_h * o.cB - tt * o.sB);
        row = row < low ? low : row;
        row = row > high ? high : row;
        column = column < low ? low : column;
        column = column > high ? high : column;
        // L = 8 ((sj sA - si cj cA) cB - sj cA - ci cj sB - si cj sA)
        const F8 si_cj = si * o.cj;
        const F8 ci_cj = ci * o.cj;
        const F8 L =
            8.0f * ((o.sj_sA - si_cj * o.cA) * o.cB - o.sj_cA - ci_cj * o.sB - si_cj * o.sA);
        I8 shade = __builtin_convertvector(L, I8);
        shade = shade < 0 ? I8{} : shade;
        shade &= 15;
        const I8 row_i = __builtin_convertvector(row, I8);
        const I8 column_i = __builtin_convertvector(column, I8);
        const U8x8 shade_8 = __builtin_convertvector(shade, U8x8);
        std::memcpy(p.row + k, &row_i, sizeof row_i);
        std::memcpy(p.column + k, &column_i, sizeof column_i);
        std::memcpy(p.depth + k, &D, sizeof D);
        std::memcpy(p.shade + k, &shade_8, sizeof shade_8);
    }
}

void points_baseline(const AngleTable& t, const OuterStep& o, Points& p) {
    compute_points(t, o, p);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void points_avx2(const AngleTable& t, const OuterStep& o,
                                                 Points& p) {
    compute_points(t, o, p);
}
#endif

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

    const size_t width = static_cast<size_t>(columns);
    std::vector<float> depth(static_cast<size_t>(rows) * width, 0.0f);
    Points p;
    for (int j = 0; j < kSteps; ++j) {
        o.sj = table.sine[j];
        o.cj = table.cosine[j];
        o.h = o.cj + 1.8f;
        o.sj_cA = o.sj * o.cA;
        o.sj_sA = o.sj * o.sA;
        points(table, o, p);
        // In the order of the inner loop: a later point wins a cell only when it is nearer.
        for (int k = 0; k < kSteps; ++k) {
            const int32_t r = p.row[k], c = p.column[k];
            if (r <= 0 || r >= rows || c <= 0 || c >= columns) continue;
            const size_t cell = static_cast<size_t>(r) * width + static_cast<size_t>(c);
            if (p.depth[k] > depth[cell]) {
                depth[cell] = p.depth[k];
                buffer[cell] = kRamp[p.shade[k]];
            }
        }
    }
}

}  // namespace torus_detail

void Torus(char* buffer, int32_t rows, int32_t columns, float angleA, float angleB,
           int32_t rowOffset, int32_t columnOffset, int32_t columnScale, int32_t rowScale) {
    torus_detail::torus_frame(buffer, rows, columns, angleA, angleB, rowOffset, columnOffset,
                              columnScale, rowScale, torus_detail::Loop::Automatic);
}
