// What the processor offers beyond the baseline, for the few loops that have
// a faster path. Every fast path gives the same bits as its plain loop.
#pragma once

namespace pc {

bool CpuHasSsse3();
bool CpuHasAvx2();
// AVX-512 F, BW and VBMI (64-byte byte shuffles across two registers).
bool CpuHasAvx512Vbmi();

}  // namespace pc
