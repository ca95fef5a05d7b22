// What the processor offers beyond the baseline, for the few loops that have
// a faster path. Every fast path gives the same bits as its plain loop.
#pragma once

namespace platform {

bool CpuHasSsse3();
bool CpuHasAvx2();

}  // namespace platform
