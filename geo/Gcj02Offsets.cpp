#include "geo/Gcj02Offsets.h"

namespace tessary {

void gcj02Offsets(const LngLat* wgs, LngLat* offsets, std::size_t count) {
#if defined(__x86_64__)
  static const bool vector = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (vector) return gcj02OffsetsAvx2(wgs, offsets, count);
#endif
  for (std::size_t i = 0; i < count; ++i) offsets[i] = gcj02Offset(wgs[i]);
}

}  // namespace tessary
