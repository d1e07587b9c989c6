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
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > kImportLimitBytes)
    return refused("文件“" + path + "”有" + std::to_string((size + (1u << 20) - 1) >> 20) + " MB，超过输入框能容纳的" +
                   std::to_string(kImportLimitBytes >> 20) +
                   " MB；这样大的文件请用命令行转换：tessary-cli convert（联网）或 tessary-cli transform（离线），"
                   "它们边读边写，不限大小");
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
