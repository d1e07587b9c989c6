#include "io/CoordinateImport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "io/TextInput.h"
#include "text/TextServices.h"

namespace tessary {

namespace {
ImportResult refused(const std::string& why) {
  return {false, {}, why + "，输入框内容未改变。"};
}
}  // namespace

ImportResult importCoordinateFile(const std::string& path) {
  std::error_code ec;
  // (An empty name would be standard input to TextInput.)
  if (path.empty() || std::filesystem::is_directory(path, ec))
    return refused("无法读取文件“" + path + "”（" + systemErrorText(path.empty() ? ENOENT : EISDIR) + "）");
  // A file that is no text (a picture, a workbook) is refused, as the command line refuses it.
  std::string error;
  std::unique_ptr<TextInput> input = TextInput::open(path, error, kCoordinateLine);
  if (!input) return refused(error);
  ImportResult result{true, {}, {}};
  std::string block;
  while (input->next(block)) result.text += block;
  if (input->failed()) return refused(input->error());
  return result;
}

}  // namespace tessary
