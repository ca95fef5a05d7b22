// What the processor offers beyond the baseline, found once.
#include "pc/cpu_features.h"

namespace pc {

#if defined(__x86_64__) || defined(__i386__)
// Each query asks the compiler's runtime on its first call and keeps the answer in a
// function-local static; on processors other than x86 the answers are constant false.
bool CpuHasSsse3() {
  // The comma operator runs the initialisation before the feature test, so this also works during
  // static initialisation.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
  return has;
}
bool CpuHasAvx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return has;
}
bool CpuHasAvx512Vbmi() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") != 0 &&
                                                     __builtin_cpu_supports("avx512bw") != 0 &&
                                                     __builtin_cpu_supports("avx512vbmi") != 0);
  return has;
}
#else
bool CpuHasSsse3() {
  return false;
}
bool CpuHasAvx2() {
  return false;
}
bool CpuHasAvx512Vbmi() {
  return false;
}
#endif

}  // namespace pc
