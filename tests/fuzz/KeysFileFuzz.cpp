// keys.ini as any bytes. Line 1: a key text (UTF-8) the window writes; the rest: the file. The
// file is read without fault; the key written reads back as it was typed (less line breaks and NULs,
// and "?" for characters GBK lacks); the other section's key and both rates stay as they were.
// A file that is no text (NUL bytes, UTF-16) is refused for writing and left as it was.

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Fuzz.h"
#include "io/KeysFile.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::text(data, size);
  std::string typed(fuzz::takeLine(rest));
  const std::string path = fuzz::writeScratch("keys.ini", rest);

  const std::string baidu = readKeyText(path, KeySection::Baidu);
  FUZZ_CHECK(isValidUtf8(baidu) && isValidUtf8(readKeyText(path, KeySection::Tencent)));
  const auto baiduRate = readRate(path, KeySection::Baidu), tencentRate = readRate(path, KeySection::Tencent);

  if (!keysFileProblem(path).empty()) {
    FUZZ_CHECK(!writeKeyText(path, KeySection::Tencent, typed));
    std::ifstream file(path, std::ios::binary);
    FUZZ_CHECK(std::string(std::istreambuf_iterator<char>(file), {}) == rest);
    return 0;
  }
  FUZZ_CHECK(writeKeyText(path, KeySection::Tencent, typed));
  std::string local = utf8ToLocal(typed);
  local.erase(std::remove_if(local.begin(), local.end(), [](char c) { return c == '\r' || c == '\0'; }), local.end());
  FUZZ_CHECK(readKeyText(path, KeySection::Tencent) == localToUtf8(local));
  FUZZ_CHECK(readKeyText(path, KeySection::Baidu) == baidu);
  FUZZ_CHECK(readRate(path, KeySection::Baidu) == baiduRate && readRate(path, KeySection::Tencent) == tencentRate);
  return 0;
}
