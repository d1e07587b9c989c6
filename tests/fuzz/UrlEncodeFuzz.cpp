// urlEncode on any bytes: the result holds only unreserved characters and "%XX" with
// upper-case digits, and decodes back to the input.

#include "Fuzz.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";
  const std::string_view in = fuzz::text(data, size);
  const std::string out = urlEncode(in);
  std::string decoded;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '%') {
      FUZZ_CHECK(kUnreserved.find(out[i]) != std::string_view::npos);
      decoded += out[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < out.size());
    const std::size_t high = kHex.find(out[i + 1]), low = kHex.find(out[i + 2]);
    FUZZ_CHECK(high != std::string_view::npos && low != std::string_view::npos);
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  FUZZ_CHECK(decoded == in);
  return 0;
}
