// tessary-cli transform: coordinates converted offline, with the published formulas, between
// WGS-84, GCJ-02, BD-09 and Baidu's map x,y. No key, no network. A stream: any number of lines
// in constant memory (a workbook, which holds at most a million rows a sheet, is the exception).

#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/RunCommand.h"
#include "geo/CellCoordinates.h"
#include "geo/Transform.h"
#include "io/CsvFields.h"
#include "io/OutputFormat.h"
#include "io/PointWriter.h"
#include "io/TextInput.h"
#include "io/WorkbookExport.h"
#include "text/TextServices.h"

namespace tessary::cli {
namespace {

constexpr const char* kNotCoordinate = "不是坐标";
constexpr const char* kOutOfRange = "坐标超出范围";
constexpr const char* kErrorTitle = "错误";

struct Options {
  CoordSystem from = CoordSystem::Wgs84;
  CoordSystem to = CoordSystem::Gcj02;
  std::string input, output;
  bool latFirst = false;
};

// One block of input read into fields and points, the points already converted.
struct Batch {
  // A record: a line, or several where a quoted field holds line ends.
  struct Line {
    std::size_t firstField, fieldCount;
    const char* error;  // null: a coordinate, at points[point]
    std::size_t point;
    std::size_t lines;  // the lines of the input it spans
  };
  // Whole records as UTF-8; empty at the input's end. Held apart so that the views into it stay
  // valid when the batch moves between the threads (a short string would move its letters).
  std::unique_ptr<std::string> bytes = std::make_unique<std::string>();
  std::deque<std::string> unquoted;  // fields whose quotes were undone
  std::vector<std::string_view> fields;
  std::vector<Line> lines;
  std::vector<LngLat> points;
};

// Fills `batch` (a used one keeps its memory) with the next block of the input.
Batch prepare(Batch batch, TextInput& input, const Options& options) {
  if (!input.next(*batch.bytes)) batch.bytes->clear();
  batch.unquoted.clear();
  batch.fields.clear();
  batch.lines.clear();
  batch.points.clear();
  const std::size_t lngField = options.latFirst ? 1 : 0, latField = 1 - lngField;
  std::vector<std::string_view> lineFields;
  for (std::string_view rest = *batch.bytes; !rest.empty();) {
    // "\r\n", "\n" and "\r" end a line, as in every list the program reads, unless a quoted
    // field holds it.
    std::size_t lines = 1;
    rest.remove_prefix(splitCsvRecord(rest, lineFields, batch.unquoted, lines));
    Batch::Line parsed{batch.fields.size(), lineFields.size(), nullptr, 0, lines};
    batch.fields.insert(batch.fields.end(), lineFields.begin(), lineFields.end());
    std::optional<double> lng, lat;
    if (lineFields.size() >= 2) {
      lng = decimalNumber(lineFields[lngField]);
      lat = decimalNumber(lineFields[latField]);
    }
    if (!lng || !lat) {
      parsed.error = kNotCoordinate;
    } else if (!validCoordinate({*lng, *lat}, options.from)) {
      parsed.error = kOutOfRange;
    } else {
      parsed.point = batch.points.size();
      batch.points.push_back({*lng, *lat});
    }
    batch.lines.push_back(parsed);
  }
  transform(batch.points, options.from, options.to);
  return batch;
}

// Where the rows go: the format's writer, CSV on standard output, or a workbook written at the end.
class Output {
 public:
  Output(const Options& options) : options_(options), format_(outputFormatFor(options.output)) {}

  bool open(std::string& error) {
    const std::string& path = options_.output;
    if (path.empty() || path == "-") return true;
    if (format_.wgs84Only && options_.to != CoordSystem::Wgs84) {
      error = onlyWgs84(format_, coordSystemLabel(options_.to)) + "；请用 --to wgs84";
      return false;
    }
    if (!format_.open) return true;  // a workbook
    file_ = format_.open(path, error);
    return file_ != nullptr;
  }

  // The first line decides the titles: the header when there is one, else the coordinate's names.
  void start(std::optional<std::vector<std::string_view>> header) {
    std::size_t lng = options_.latFirst ? 1 : 0, lat = 1 - lng;
    PointColumns columns;
    columns.lngColumn = lng;
    columns.latColumn = lat;
    columns.coordinateSystem = coordSystemLabel(options_.to);
    if (header) {
      columns.titles.assign(header->begin(), header->end());
    } else {
      bool map = options_.to == CoordSystem::Bd09Mc;
      columns.titles.resize(2);
      columns.titles[lng] = map ? "x" : "lng";
      columns.titles[lat] = map ? "y" : "lat";
      columns.csvTitleRow = false;  // the output keeps the input's layout
    }
    columns.csvByteOrderMark = file_ != nullptr;
    if (file_)
      file_->begin(columns);
    else if (!workbook())
      writer_ = makePointWriter(PointFormat::Csv, stdout, std::move(columns));
    else
      titles_ = columns.titles;
    started_ = true;
  }

  // Whether a line of so many cells fits the output (a workbook's sheet, a .dbf), the error's
  // own column among them.
  bool fits(std::size_t cells, bool error) const { return cells + (error ? 1 : 0) <= format_.columns; }
  const OutputFormat& format() const { return format_; }

  void row(std::span<const std::string_view> cells, const std::optional<Point>& point, std::string_view error) {
    if (file_) return file_->row(cells, point, error);
    if (writer_) return writer_->row(cells, point, error);
    rows_.emplace_back(cells.begin(), cells.end());
    if (!error.empty()) errors_.emplace_back(rows_.size() - 1, error);
  }

  // False with the reason; true, perhaps with what the user should know (a text cut to fit).
  bool finish(std::string& message) {
    if (!started_) start(std::nullopt);  // an empty input still makes a well-formed file
    if (workbook()) {
      // A sheet has room to give the errors a column of their own, after the widest row.
      if (!errors_.empty()) {
        std::size_t width = titles_.size();
        for (const Row& row : rows_) width = std::max(width, row.size());
        titles_.resize(width);
        titles_.push_back(kErrorTitle);
        for (auto& [index, error] : errors_) {
          rows_[index].resize(width);
          rows_[index].push_back(error);
        }
      }
      ExportResult result = writeWorkbook(options_.output, titles_, rows_);
      message = result.message;
      return result.ok;
    }
    if (file_) {
      ExportResult result = file_->commit();
      message = result.message;
      return result.ok;
    }
    if (!writer_->finish()) {
      message = cannotWriteStandardOutput(writer_->writeError());
      return false;
    }
    return true;
  }

 private:
  bool workbook() const { return !format_.open && !options_.output.empty() && options_.output != "-"; }

  const Options& options_;
  const OutputFormat& format_;
  std::unique_ptr<PointFile> file_;
  std::unique_ptr<PointWriter> writer_;
  bool started_ = false;
  std::vector<std::string> titles_;
  std::vector<Row> rows_;
  std::vector<std::pair<std::size_t, std::string>> errors_;  // row index, error
};

int transformMain(const Options& options) {
  Console console;
  std::string error;
  std::unique_ptr<TextInput> in = TextInput::open(options.input, error, kCoordinateRecord);
  if (!in) {
    console.line(error);
    return 2;
  }
  Output output(options);
  if (!output.open(error)) {
    console.line(error);
    return 2;
  }

  std::optional<Interrupts> interrupts(std::in_place);
  // Two stages on two cores: while one block is written, the next is read and converted.
  auto readAndPrepare = [&](Batch batch) { return prepare(std::move(batch), *in, options); };
  std::future<Batch> next = std::async(std::launch::async, readAndPrepare, Batch{});
  Batch spare;
  std::vector<std::string_view> cells;
  std::size_t nextLine = 1, lineNumber = 0, bad = 0;  // lineNumber: where the record begins
  bool started = false;
  std::string refused;  // a line the output cannot take: nothing is written
  const std::size_t lngField = options.latFirst ? 1 : 0, latField = 1 - lngField;
  while (!Interrupts::interrupted() && refused.empty()) {
    Batch batch = next.get();
    if (batch.bytes->empty()) break;
    next = std::async(std::launch::async, readAndPrepare, std::move(spare));
    for (const Batch::Line& line : batch.lines) {
      lineNumber = nextLine;
      nextLine += line.lines;
      std::span<const std::string_view> lineCells(batch.fields.data() + line.firstField, line.fieldCount);
      if (line.fieldCount == 1 && trimBlanks(lineCells[0]).empty()) continue;  // blank line
      const bool header = !started && line.error == kNotCoordinate;
      if (!output.fits(line.fieldCount, line.error && !header)) {
        refused = "导出失败：" + tooWideRow(output.format(), lineNumber, line.fieldCount);
        break;
      }
      if (!started) {
        started = true;
        if (line.error == kNotCoordinate) {
          output.start(std::vector<std::string_view>(lineCells.begin(), lineCells.end()));
          continue;
        }
        output.start(std::nullopt);
      }
      if (line.error) {
        ++bad;
        console.line("第" + std::to_string(lineNumber) + "行：" + line.error);
        output.row(lineCells, std::nullopt, line.error);
        continue;
      }
      const LngLat& q = batch.points[line.point];
      char lngText[kNumberTextSize], latText[kNumberTextSize];
      cells.assign(lineCells.begin(), lineCells.end());
      cells[lngField] = shortestNumberText(q.lng, lngText);
      cells[latField] = shortestNumberText(q.lat, latText);
      output.row(cells, Point{q.lng, q.lat}, {});
    }
    spare = std::move(batch);
  }
  if (next.valid()) next.wait();
  const bool stopped = Interrupts::interrupted();
  interrupts.reset();
  if (stopped) {
    console.line("已停止：没有写出结果");
    return 1;
  }
  // An input that broke off or was refused midway (a NUL byte, a line too long) is no list to
  // convert: nothing is written.
  if (in->failed()) {
    console.line(in->error());
    return 2;
  }
  if (!refused.empty()) {
    console.line(refused);
    return 1;
  }
  const bool written = output.finish(error);
  if (!error.empty()) console.line(error);
  if (!written) return 1;
  return bad ? 1 : 0;
}

class Transform : public Command {
 public:
  Transform()
      : Command("transform", "coordinates converted offline with the published formulas (no key, no network)") {}

  void addOptions(CLI::App& app) override {
    auto system = [&app](const char* name, CoordSystem& into, const char* what) {
      app.add_option_function<std::string>(
             name, [&into](const std::string& value) { into = *coordSystemFromName(value); }, what)
          ->required()
          ->check(CLI::IsMember({"wgs84", "gcj02", "bd09", "bd09mc"}));
    };
    system("--from", options_.from, "the input's system");
    system("--to", options_.to, "the output's system");
    addInputOption(app, options_.input);
    addOutputOption(app, options_.output, outputNames());
    app.add_flag("--lat-first", options_.latFirst, "points are lat,lng (as the Tencent page writes them)");
  }

  int execute() override { return transformMain(options_); }

 private:
  Options options_;
};

}  // namespace

std::unique_ptr<Command> makeTransform() {
  return std::make_unique<Transform>();
}

}  // namespace tessary::cli
