// Built with -mavx2 -mfma; reached only through gcj02Offsets on processors that have both.
//
// The formula needs the sines of pi*t, 2pi*t, 6pi*t, pi*t/3, pi*t/12 and pi*t/30 for the
// longitude and latitude differences t. Four of them follow from sin and cos of pi*t/12 by the
// double, triple and quadruple angle formulas, so each coordinate costs two vector sine calls
// instead of six; the identities lose at most a few ulps, far below a micro-degree.

#include <immintrin.h>
#include <sleef.h>

#include <cmath>
#include <numbers>

#include "geo/Gcj02Offsets.h"

namespace tessary {

namespace {

constexpr double kA = 6378245.0;
constexpr double kEe = 0.00669342162296594323;

struct Sines {
  __m256d s1;   // sin(pi t)
  __m256d s2;   // sin(2 pi t)
  __m256d s6;   // sin(6 pi t)
  __m256d s3;   // sin(pi t / 3)
  __m256d s12;  // sin(pi t / 12)
  __m256d s30;  // sin(pi t / 30)
};

inline __m256d set(double v) { return _mm256_set1_pd(v); }

Sines sines(__m256d t) {
  const __m256d one = set(1), two = set(2), three = set(3), four = set(4);
  Sleef___m256d_2 q = Sleef_sincospid4_u05avx2(_mm256_div_pd(t, set(12)));  // pi t / 12
  __m256d s = q.x, c = q.y;
  __m256d sHalf = _mm256_mul_pd(two, _mm256_mul_pd(s, c));                  // pi t / 6
  __m256d cHalf = _mm256_fnmadd_pd(two, _mm256_mul_pd(s, s), one);
  __m256d sThird = _mm256_mul_pd(two, _mm256_mul_pd(sHalf, cHalf));         // pi t / 3
  __m256d cThird = _mm256_fnmadd_pd(two, _mm256_mul_pd(sHalf, sHalf), one);
  // sin 3a = sin a (3 - 4 sin^2 a), cos 3a = cos a (4 cos^2 a - 3)
  __m256d s1 = _mm256_mul_pd(sThird, _mm256_fnmadd_pd(four, _mm256_mul_pd(sThird, sThird), three));
  __m256d c1 = _mm256_mul_pd(cThird, _mm256_fmsub_pd(four, _mm256_mul_pd(cThird, cThird), three));
  __m256d s2 = _mm256_mul_pd(two, _mm256_mul_pd(s1, c1));
  __m256d s6 = _mm256_mul_pd(s2, _mm256_fnmadd_pd(four, _mm256_mul_pd(s2, s2), three));
  __m256d s30 = Sleef_sinpid4_u05avx2(_mm256_div_pd(t, set(30)));
  return {s1, s2, s6, sThird, s, s30};
}

// a * 2/3 + b * 2/3, as the published formula groups its terms
inline __m256d twoThirds(__m256d a, __m256d b) { return _mm256_mul_pd(_mm256_add_pd(a, b), set(2.0 / 3.0)); }

void offsets4(__m256d lng, __m256d lat, __m256d& dLng, __m256d& dLat) {
  __m256d x = _mm256_sub_pd(lng, set(105)), y = _mm256_sub_pd(lat, set(35));
  Sines sx = sines(x), sy = sines(y);
  __m256d xy = _mm256_mul_pd(x, y);
  __m256d rootX = _mm256_sqrt_pd(_mm256_andnot_pd(set(-0.0), x));
  __m256d common = twoThirds(_mm256_mul_pd(set(20), sx.s6), _mm256_mul_pd(set(20), sx.s2));

  __m256d rLat = _mm256_add_pd(set(-100), _mm256_add_pd(_mm256_mul_pd(set(2), x), _mm256_mul_pd(set(3), y)));
  rLat = _mm256_add_pd(rLat, _mm256_add_pd(_mm256_mul_pd(set(0.2), _mm256_mul_pd(y, y)), _mm256_mul_pd(set(0.1), xy)));
  rLat = _mm256_add_pd(rLat, _mm256_mul_pd(set(0.2), rootX));
  rLat = _mm256_add_pd(rLat, common);
  rLat = _mm256_add_pd(rLat, twoThirds(_mm256_mul_pd(set(20), sy.s1), _mm256_mul_pd(set(40), sy.s3)));
  rLat = _mm256_add_pd(rLat, twoThirds(_mm256_mul_pd(set(160), sy.s12), _mm256_mul_pd(set(320), sy.s30)));

  __m256d rLng = _mm256_add_pd(set(300), _mm256_add_pd(x, _mm256_mul_pd(set(2), y)));
  rLng = _mm256_add_pd(rLng, _mm256_add_pd(_mm256_mul_pd(set(0.1), _mm256_mul_pd(x, x)), _mm256_mul_pd(set(0.1), xy)));
  rLng = _mm256_add_pd(rLng, _mm256_mul_pd(set(0.1), rootX));
  rLng = _mm256_add_pd(rLng, common);
  rLng = _mm256_add_pd(rLng, twoThirds(_mm256_mul_pd(set(20), sx.s1), _mm256_mul_pd(set(40), sx.s3)));
  rLng = _mm256_add_pd(rLng, twoThirds(_mm256_mul_pd(set(150), sx.s12), _mm256_mul_pd(set(300), sx.s30)));

  Sleef___m256d_2 sc = Sleef_sincospid4_u05avx2(_mm256_div_pd(lat, set(180)));
  __m256d magic = _mm256_fnmadd_pd(set(kEe), _mm256_mul_pd(sc.x, sc.x), set(1));
  __m256d sqrtMagic = _mm256_sqrt_pd(magic);
  const double pi = std::numbers::pi;
  // dLat = r * 180 / (a (1 - ee) / (magic sqrtMagic) pi); dLng = r * 180 / (a / sqrtMagic cos pi)
  __m256d latScale = _mm256_div_pd(set(180), _mm256_mul_pd(_mm256_div_pd(set(kA * (1 - kEe)),
                                                                          _mm256_mul_pd(magic, sqrtMagic)),
                                                            set(pi)));
  __m256d lngScale =
      _mm256_div_pd(set(180), _mm256_mul_pd(_mm256_mul_pd(_mm256_div_pd(set(kA), sqrtMagic), sc.y), set(pi)));
  dLat = _mm256_mul_pd(rLat, latScale);
  dLng = _mm256_mul_pd(rLng, lngScale);
}

}  // namespace

void gcj02OffsetsAvx2(const LngLat* wgs, LngLat* offsets, std::size_t count) {
  static_assert(sizeof(LngLat) == 2 * sizeof(double));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Two registers of interleaved pairs to one of longitudes and one of latitudes (in the
    // order 0, 2, 1, 3), and back the same way.
    __m256d a = _mm256_loadu_pd(&wgs[i].lng), b = _mm256_loadu_pd(&wgs[i + 2].lng);
    __m256d dLng, dLat;
    offsets4(_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b), dLng, dLat);
    _mm256_storeu_pd(&offsets[i].lng, _mm256_unpacklo_pd(dLng, dLat));
    _mm256_storeu_pd(&offsets[i + 2].lng, _mm256_unpackhi_pd(dLng, dLat));
  }
  for (; i < count; ++i) offsets[i] = gcj02Offset(wgs[i]);
}

}  // namespace tessary
