#pragma once
// The GCJ-02 offsets of many WGS-84 points at once: the hot loop of the offline transforms.
// Uses vector sine and cosine (SLEEF) where the processor has AVX2 and FMA, else gcj02Offset.

#include <cstddef>

#include "geo/Transform.h"

namespace tessary {

void gcj02Offsets(const LngLat* wgs, LngLat* offsets, std::size_t count);

// The AVX2 kernel itself; only call it where the processor has AVX2 and FMA.
void gcj02OffsetsAvx2(const LngLat* wgs, LngLat* offsets, std::size_t count);

}  // namespace tessary
