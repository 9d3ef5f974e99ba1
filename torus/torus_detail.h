// The loops behind Torus, visible so that tests and the benchmark can hold each against a
// frame computed point by point, whichever one the processor would pick.
#pragma once

#include <cstdint>

namespace torus_detail {

// Which loop computes the surface points: the AVX2 one where the processor has it (Automatic),
// or the one every x86-64 processor runs (Baseline, SSE2). Avx2 may only be asked for when
// cpu_has_avx2().
enum class Loop { Automatic, Baseline, Avx2 };

bool cpu_has_avx2();

// Torus with the loop chosen by the caller.
void torus_frame(char* buffer, int32_t rows, int32_t columns, float angleA, float angleB,
                 int32_t rowOffset, int32_t columnOffset, int32_t columnScale, int32_t rowScale,
                 Loop loop);

// The shading ramp, darkest first.
inline constexpr char kRamp[] = ".,-~:;=!|s+x*#$@";
// Surface points per angle.
inline constexpr int kSteps = 629;

}  // namespace torus_detail
