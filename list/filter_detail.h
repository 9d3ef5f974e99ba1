// The hex filter's substring scan has a loop per instruction set (AVX-512BW, AVX2, portable),
// chosen once from the processor. Tests pin each loop in turn to hold all of them against the
// record-by-record procedure, whichever one this processor would pick.
#pragma once

namespace brimlow::filter_detail {

enum class ScanLoop { Best, Avx2, Portable };
// The loop used from now on (Best: the fastest the processor has).
void use_scan_loop(ScanLoop loop);

}  // namespace brimlow::filter_detail
