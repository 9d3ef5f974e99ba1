// The torus frame computed the straightforward way, from the formulas as written: both loops
// carry their angle in single precision (0.01f added per step) and take its sine and cosine at
// every step; every point is projected, tested and shaded one at a time. Include it only in
// files compiled with -ffp-contract=off.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace torus_test {

inline void torus_reference(char* buffer, int32_t rows, int32_t columns, float A, float B,
                            int32_t rowOffset, int32_t columnOffset, int32_t columnScale,
                            int32_t rowScale) {
    const char* ramp = ".,-~:;=!|s+x*#$@";
    const float cA = std::cos(A), sA = std::sin(A), cB = std::cos(B), sB = std::sin(B);
    std::vector<float> depth(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0.0f);
    float j = 0;
    for (int jn = 0; jn < 629; ++jn, j += 0.01f) {
        const float cj = std::cos(j), sj = std::sin(j);
        const float h = cj + 1.8f;
        float i = 0;
        for (int in = 0; in < 629; ++in, i += 0.01f) {
            const float ci = std::cos(i), si = std::sin(i);
            const float D = 1 / (si * h * sA + sj * cA + 5);
            const float t = si * h * cA - sj * sA;
            const int row = static_cast<int>(rowOffset + rowScale * D * (ci * h * sB + t * cB));
            const int column =
                static_cast<int>(columnOffset + columnScale * D * (ci * h * cB - t * sB));
            if (row <= 0 || row >= rows || column <= 0 || column >= columns) continue;
            const size_t cell = static_cast<size_t>(row) * columns + column;
            if (!(D > depth[cell])) continue;
            depth[cell] = D;
            int L = static_cast<int>(
                8 * ((sj * sA - si * cj * cA) * cB - sj * cA - ci * cj * sB - si * cj * sA));
            if (L < 0) L = 0;
            buffer[cell] = ramp[L % 16];
        }
    }
}

}  // namespace torus_test
