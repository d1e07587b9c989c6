// The GBK/UTF-8 conversions on any bytes: every reader of files and replies ends in valid
// UTF-8, UTF-8 files keep their bytes, and text that came from GBK goes back to GBK and reads
// the same again (keys.ini is written that way).

#include "Fuzz.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::text(data, size);

  const std::string fromLocal = localToUtf8(bytes);
  FUZZ_CHECK(isValidUtf8(fromLocal));
  if (fromLocal.find("\xEF\xBF\xBD") == std::string::npos) FUZZ_CHECK(localToUtf8(utf8ToLocal(fromLocal)) == fromLocal);

  const std::string file = textFileToUtf8(std::string(bytes));
  FUZZ_CHECK(isValidUtf8(file));
  std::string_view withoutMark = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  if (isValidUtf8(withoutMark)) FUZZ_CHECK(file == withoutMark);

  FUZZ_CHECK(isValidUtf8(pageToUtf8(std::string(bytes))));
  return 0;
}
