// decodeEscapes on any text: it never grows the text, keeps text without a backslash as it is,
// and turns UTF-8 into UTF-8 (lone surrogates included).

#include "Fuzz.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::text(data, size);
  const std::string out = decodeEscapes(in);
  FUZZ_CHECK(out.size() <= in.size());
  if (in.find('\\') == std::string_view::npos) FUZZ_CHECK(out == in);
  if (isValidUtf8(in)) FUZZ_CHECK(isValidUtf8(out));
  return 0;
}
