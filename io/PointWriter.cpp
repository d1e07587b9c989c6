#include "io/PointWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "geo/CellCoordinates.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

// Collects output and hands it to the stream in large pieces.
class Buffered : public PointWriter {
 public:
  Buffered(std::FILE* out, PointColumns columns) : out_(out), columns_(std::move(columns)) { text_.reserve(kFlushAt); }

  bool finish() override {
    flush();
    errno = 0;
    if (ok_ && (std::fflush(out_) != 0 || std::ferror(out_))) failed();
    return ok_;
  }

 protected:
  void maybeFlush() {
    if (text_.size() >= kFlushAt) flush();
  }
  void number(double v) {
    char buffer[kNumberTextSize];
    text_ += shortestNumberText(v, buffer);
  }
  void coordinates(const Point& point) {
    number(point[0]);
    text_ += ',';
    number(point[1]);
  }
  // What GeoJSON and KML carry as properties, by name: every cell but the point's own (all of
  // them when the row has no point), then the error.
  template <typename Visit>
  void properties(std::span<const std::string_view> cells, bool hasPoint, std::string_view error, Visit visit) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (hasPoint && (i == columns_.lngColumn || i == columns_.latColumn)) continue;
      bool titled = i < columns_.titles.size() && !columns_.titles[i].empty();
      visit(titled ? columns_.titles[i] : "field_" + std::to_string(i + 1), cells[i]);
    }
    if (!error.empty()) visit("error", error);
  }

  std::FILE* out_;
  PointColumns columns_;
  std::string text_;

 private:
  static constexpr std::size_t kFlushAt = 1 << 18;
  void flush() {
    errno = 0;
    // Once a write has failed (a full disk) the rest is not tried: the file is given up.
    if (ok_ && !text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) failed();
    text_.clear();
  }
  void failed() {
    ok_ = false;
    writeError_ = errno ? errno : EIO;
  }
  bool ok_ = true;
};

// One decimal number, or two joined by "," (a coordinate): "-33.86", "-33.86,151.2". No
// spreadsheet runs such a cell as a formula, and an apostrophe would spoil the number for every
// program that reads the file.
bool isNumbers(std::string_view text) {
  auto number = [&text] {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    std::size_t digits = 0, point = 0;
    while (!text.empty() && ((text.front() >= '0' && text.front() <= '9') || (text.front() == '.' && !point))) {
      (text.front() == '.' ? point : digits) += 1;
      text.remove_prefix(1);
    }
    return digits > 0;
  };
  if (!number()) return false;
  if (text.empty()) return true;
  if (text.front() != ',') return false;
  text.remove_prefix(1);
  return number() && text.empty();
}

class CsvWriter : public Buffered {
 public:
  CsvWriter(std::FILE* out, PointColumns columns) : Buffered(out, std::move(columns)) {
    if (columns_.csvByteOrderMark) text_ += "\xEF\xBB\xBF";
    if (!columns_.csvTitleRow) return;
    std::vector<std::string_view> titles(columns_.titles.begin(), columns_.titles.end());
    line(titles, {});
  }
  void row(std::span<const std::string_view> cells, const std::optional<Point>&, std::string_view error) override {
    line(cells, error);
    maybeFlush();
  }

 private:
  void line(std::span<const std::string_view> cells, std::string_view error) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) text_ += ',';
      field(cells[i]);
    }
    if (!error.empty()) {
      text_ += ',';
      field(error);
    }
    text_ += "\r\n";
  }
  void field(std::string_view text) {
    const bool formula = columns_.csvFormulaGuard && !text.empty() &&
                         std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
                         !isNumbers(text);
    auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(text.begin(), text.end(), special)) {
      if (formula) text_ += '\'';
      text_ += text;
      return;
    }
    text_ += '"';
    if (formula) text_ += '\'';
    for (char c : text) {
      if (c == '"') text_ += '"';
      text_ += c;
    }
    text_ += '"';
  }
};

class GeoJsonWriter : public Buffered {
 public:
  GeoJsonWriter(std::FILE* out, PointColumns columns) : Buffered(out, std::move(columns)) {
    text_ += "{\"type\":\"FeatureCollection\"";
    if (!columns_.coordinateSystem.empty()) {
      text_ += ",\"coordinateSystem\":";
      string(columns_.coordinateSystem);
    }
    text_ += ",\"features\":[";
  }
  void row(std::span<const std::string_view> cells, const std::optional<Point>& point,
           std::string_view error) override {
    text_ += first_ ? "\n" : ",\n";
    first_ = false;
    text_ += "{\"type\":\"Feature\",\"geometry\":";
    if (point) {
      text_ += "{\"type\":\"Point\",\"coordinates\":[";
      coordinates(*point);
      text_ += "]}";
    } else {
      text_ += "null";
    }
    text_ += ",\"properties\":{";
    bool firstProperty = true;
    properties(cells, point.has_value(), error, [&](std::string_view name, std::string_view value) {
      if (!firstProperty) text_ += ',';
      firstProperty = false;
      string(name);
      text_ += ':';
      string(value);
    });
    text_ += "}}";
    maybeFlush();
  }
  bool finish() override {
    text_ += "\n]}\n";
    return Buffered::finish();
  }

 private:
  void string(std::string_view s) {
    text_ += '"';
    for (char c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (u < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
        text_ += escaped;
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }
  bool first_ = true;
};

class KmlWriter : public Buffered {
 public:
  KmlWriter(std::FILE* out, PointColumns columns) : Buffered(out, std::move(columns)) {
    text_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    if (!columns_.coordinateSystem.empty()) {
      text_ += "<description>";
      escaped("坐标系：" + columns_.coordinateSystem);
      text_ += "</description>\n";
    }
  }
  void row(std::span<const std::string_view> cells, const std::optional<Point>& point,
           std::string_view error) override {
    text_ += "<Placemark><ExtendedData>";
    properties(cells, point.has_value(), error, [&](std::string_view name, std::string_view value) {
      text_ += "<Data name=\"";
      escaped(name);
      text_ += "\"><value>";
      escaped(value);
      text_ += "</value></Data>";
    });
    text_ += "</ExtendedData>";
    if (point) {
      text_ += "<Point><coordinates>";
      coordinates(*point);
      text_ += "</coordinates></Point>";
    }
    text_ += "</Placemark>\n";
    maybeFlush();
  }
  bool finish() override {
    text_ += "</Document>\n</kml>\n";
    return Buffered::finish();
  }

 private:
  // XML 1.0 cannot carry control characters other than tab and line ends, even escaped.
  void escaped(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&': text_ += "&amp;"; break;
        case '<': text_ += "&lt;"; break;
        case '>': text_ += "&gt;"; break;
        case '"': text_ += "&quot;"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            text_ += "\xEF\xBF\xBD";
          else
            text_ += c;
      }
    }
  }
};

}  // namespace

bool isWriteFailure(int error) {
  return error == ENOSPC || error == EFBIG || error == EIO
#ifdef EDQUOT
         || error == EDQUOT
#endif
      ;
}

std::unique_ptr<PointWriter> makePointWriter(PointFormat format, std::FILE* out, PointColumns columns) {
  switch (format) {
    case PointFormat::Csv: return std::make_unique<CsvWriter>(out, std::move(columns));
    case PointFormat::GeoJson: return std::make_unique<GeoJsonWriter>(out, std::move(columns));
    case PointFormat::Kml: return std::make_unique<KmlWriter>(out, std::move(columns));
  }
  return nullptr;
}

namespace {

std::atomic<unsigned> g_temporaries{0};

// A hidden name beside the target, unique to this process; short whatever the target's name,
// which may already be as long as names can be.
std::string temporaryName(const std::filesystem::path& target) {
  const std::string name = ".tessary-" + std::to_string(getpid()) + "-" + std::to_string(++g_temporaries) + ".tmp";
  return (target.parent_path() / name).string();
}

std::string cannotWrite(const std::string& path, int error) {
  return "无法写入“" + path + "”（" + systemErrorText(error) + "）";
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, std::string& error) : path_(path) {
  std::filesystem::path target(path);
  std::error_code ec;
  if (target.filename().empty() || std::filesystem::is_directory(target, ec)) {
    error = "无法写入“" + path + "”：这是一个文件夹";
    return;
  }
#ifdef O_TMPFILE
  // Unnamed until commit(); the writer's name for it is the descriptor's entry in /proc.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  if (int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); fd >= 0) {
    temporary_ = "/proc/self/fd/" + std::to_string(fd);
    if (::access(temporary_.c_str(), F_OK) == 0) file_ = ::fdopen(fd, "w+b");
    if (file_) {
      unnamed_ = true;
      return;
    }
    ::close(fd);
  }
#endif
  for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
    temporary_ = temporaryName(target);
    errno = 0;
    file_ = std::fopen(temporary_.c_str(), "wbx");
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) error = cannotWrite(path, errno ? errno : EEXIST);
}

ReplacingFile::~ReplacingFile() {
  if (!file_) return;
  std::fclose(file_);
  if (!unnamed_) std::remove(temporary_.c_str());
}

bool ReplacingFile::commit(std::string& error) {
  std::FILE* file = file_;
  file_ = nullptr;
  int failure = 0;
  // On the disk before it takes the name, so that a crash of the machine cannot leave an empty
  // file in place of the old one.
  if (!file || std::fflush(file) != 0 || ::fsync(fileno(file)) != 0) failure = errno ? errno : EIO;
  // The file it replaces keeps its mode: one the user kept private (0600) stays private. A
  // file system without modes has nothing to keep.
  struct stat replaced {};
  if (!failure && ::stat(path_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
    ::fchmod(fileno(file), replaced.st_mode & 07777);
  std::string named = temporary_;
  // An unnamed file takes a name of its own first: a link cannot replace a file, a rename can.
  while (!failure && unnamed_) {
    named = temporaryName(path_);
    if (::linkat(AT_FDCWD, temporary_.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST) failure = errno;
  }
  if (file && std::fclose(file) != 0 && !failure) failure = errno ? errno : EIO;
  if (failure) {
    if (!unnamed_ || named != temporary_) std::remove(named.c_str());
    error = cannotWrite(path_, failure);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(named, path_, ec);
  if (ec) {
    std::remove(named.c_str());
    error = "无法保存为“" + path_ + "”（" + systemErrorText(ec) + "）";
    return false;
  }
  return true;
}

}  // namespace tessary
