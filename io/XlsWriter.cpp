#include "io/XlsWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "text/TextServices.h"

namespace tessary {

namespace {

// ---- BIFF8 records ----

constexpr std::size_t kRecordData = 8224;             // the most one record carries after its header
constexpr std::uint16_t kTextXf = 16;                 // the cell format "@": after 15 style formats and the default
constexpr std::uint64_t kLargestStream = 0x7FFFFFFF;  // offsets in the workbook are 31-bit
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

void put8(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
}
void put16(std::string& b, unsigned v) {
  put8(b, v);
  put8(b, v >> 8);
}
void put32(std::string& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// The character at s[i] and its length in bytes; a byte that starts no valid sequence is
// U+FFFD, one byte long.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80                   ? 1
                    : (c >= 0xC2 && c <= 0xDF) ? 2
                    : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4
                                               : 0;
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  bool valid = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; valid && k < len; ++k) {
    auto t = static_cast<unsigned char>(s[i + k]);
    valid = (t & 0xC0) == 0x80;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  if (valid &&
      ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
    valid = false;
  if (!valid) return {U'\uFFFD', 1};
  return {cp, len};
}

// UTF-8 to UTF-16.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, len] = decodeAt(s, i);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

bool fitsOneByte(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

void putUnits(std::string& b, const std::u16string& s, std::size_t from, std::size_t count, bool oneByte) {
  for (std::size_t i = from; i < from + count; ++i) oneByte ? put8(b, s[i]) : put16(b, s[i]);
}

// The workbook stream, counted or written. Counting first tells where each sheet will begin.
class Output {
 public:
  explicit Output(std::FILE* file = nullptr) : file_(file) {}
  ~Output() { flush(); }
  void record(std::uint16_t type, std::string_view data) {
    std::string header;
    put16(header, type);
    put16(header, static_cast<unsigned>(data.size()));
    write(header);
    write(data);
  }
  void write(std::string_view bytes) {
    position_ += bytes.size();
    if (!file_) return;
    buffer_.append(bytes);
    if (buffer_.size() >= (1u << 16)) flush();
  }
  void flush() {
    if (file_ && !buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      failed_ = true;
    buffer_.clear();
  }
  std::uint64_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

// Cell texts numbered for the shared-string table in the order they first come. A repeated
// text shares its number while the texts remembered stay few; past that, each use gets a
// number of its own, so memory stays bounded whatever the list's length. Every pass over the
// rows starts afresh and so numbers them alike.
class TextNumbers {
 public:
  struct Number {
    std::uint32_t number;
    bool added;  // a new text: the table takes it
  };
  Number number(std::string_view text) {
    ++uses_;
    if (text.size() <= kRememberedLength) {
      std::string key(text);
      if (auto it = seen_.find(key); it != seen_.end()) return {it->second, false};
      if (seen_.size() < kRemembered) seen_.emplace(std::move(key), next_);
    }
    return {next_++, true};
  }
  std::uint32_t count() const { return next_; }
  std::uint32_t uses() const { return uses_; }

 private:
  static constexpr std::size_t kRememberedLength = 256, kRemembered = 1 << 16;
  std::unordered_map<std::string, std::uint32_t> seen_;
  std::uint32_t next_ = 0, uses_ = 0;
};

// As Excel does: about 128 index entries, at least 8 texts apart.
std::size_t textsPerBucket(std::uint32_t count) {
  return std::max<std::size_t>(8, (count + 127) / 128);
}

// The shared-string table (SST, then CONTINUE records), written text by text. A string's
// header never splits; its characters may continue in a CONTINUE record, which then opens
// with the string's encoding byte again. Every perBucket-th string's place is noted for the
// index (EXTSST) that follows the table; perBucket 0 notes none.
class SharedStrings {
 public:
  SharedStrings(Output& out, std::uint32_t uses, std::uint32_t count, std::size_t perBucket)
      : out_(out), perBucket_(perBucket) {
    put32(data_, uses);
    put32(data_, count);
    put16(index_, static_cast<unsigned>(perBucket));
  }

  void add(std::string_view text) {
    const std::u16string s = utf16(text);
    const bool oneByte = fitsOneByte(s);
    const std::size_t unit = oneByte ? 1 : 2;
    if (data_.size() + 3 + unit > kRecordData) flush();
    if (perBucket_ && n_ % perBucket_ == 0) {
      put32(index_, static_cast<std::uint32_t>(out_.position() + 4 + data_.size()));
      put16(index_, static_cast<unsigned>(4 + data_.size()));
      put16(index_, 0);
    }
    ++n_;
    put16(data_, static_cast<unsigned>(s.size()));
    put8(data_, oneByte ? 0 : 1);
    for (std::size_t at = 0; at < s.size();) {
      std::size_t count = std::min((kRecordData - data_.size()) / unit, s.size() - at);
      // A surrogate pair stays in one record.
      if (count > 0 && at + count < s.size() && s[at + count - 1] >= 0xD800 && s[at + count - 1] <= 0xDBFF) --count;
      if (count == 0) {
        flush();
        put8(data_, oneByte ? 0 : 1);
        continue;
      }
      putUnits(data_, s, at, count, oneByte);
      at += count;
    }
  }
  // Writes the table's last record.
  void end() { flush(); }
  void writeIndex() { out_.record(0x00FF, index_); }
  // The bytes of the index of a table of `count` texts.
  static std::uint64_t indexBytes(std::uint32_t count) {
    const std::size_t perBucket = textsPerBucket(count);
    return 4 + 2 + 8 * ((count + perBucket - 1) / perBucket);
  }

 private:
  void flush() {
    out_.record(type_, data_);
    data_.clear();
    type_ = 0x003C;
  }

  Output& out_;
  const std::size_t perBucket_;
  std::string data_;
  std::string index_;
  std::uint16_t type_ = 0x00FC;  // SST, then CONTINUE
  std::size_t n_ = 0;
};

void writeBof(Output& out, unsigned kind) {
  std::string b;
  put16(b, 0x0600);  // BIFF8
  put16(b, kind);    // 0x0005 workbook globals, 0x0010 worksheet
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 6);
  out.record(0x0809, b);
}

void writeEof(Output& out) {
  out.record(0x000A, {});
}

// Name texts in FONT and BOUNDSHEET: a one-byte length, then the characters.
void putShortText(std::string& b, const std::u16string& s) {
  const bool oneByte = fitsOneByte(s);
  put8(b, static_cast<unsigned>(s.size()));
  put8(b, oneByte ? 0 : 1);
  putUnits(b, s, 0, s.size(), oneByte);
}

std::string formatRecord(unsigned numberFormat, bool style, unsigned usedAttributes) {
  std::string b;
  put16(b, 0);                        // font 0
  put16(b, numberFormat);             // 0 General, 49 "@"
  put16(b, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell's parent is style 0
  put8(b, 0x20);                      // aligned to the bottom
  put8(b, 0);
  put8(b, 0);
  put8(b, usedAttributes);
  put32(b, 0);  // no borders
  put32(b, 0);
  put16(b, 0x20C0);  // pattern colours: window text on window background
  return b;
}

std::string sheetName(std::size_t n) {
  return "Sheet" + std::to_string(n + 1);
}

// The workbook globals before the shared strings: code page, window, fonts, formats, sheets.
void writeGlobalsHead(Output& out, const std::vector<std::uint32_t>& sheetOffsets) {
  writeBof(out, 0x0005);
  std::string b;
  put16(b, 1200);  // CODEPAGE: UTF-16
  out.record(0x0042, b);

  b.clear();  // WINDOW1
  for (unsigned v : {0x01E0u, 0x005Au, 0x3FCFu, 0x2A4Eu, 0x0038u, 0u, 0u, 1u, 0x0258u}) put16(b, v);
  out.record(0x003D, b);

  // Fonts 0 to 3 (there is no font 4): 宋体, 11 points.
  b.clear();
  put16(b, 220);
  put16(b, 0);
  put16(b, 0x7FFF);
  put16(b, 400);
  put16(b, 0);
  put8(b, 0);
  put8(b, 0);
  put8(b, 134);  // GB2312
  put8(b, 0);
  putShortText(b, u"宋体");
  for (int i = 0; i < 4; ++i) out.record(0x0031, b);

  // 15 style formats, the default cell format, and the text cell format.
  out.record(0x00E0, formatRecord(0, true, 0));
  for (int i = 1; i < 15; ++i) out.record(0x00E0, formatRecord(0, true, 0xF4));
  out.record(0x00E0, formatRecord(0, false, 0));
  out.record(0x00E0, formatRecord(49, false, 0x04));

  b.clear();  // STYLE: the built-in "Normal" on format 0
  put16(b, 0x8000);
  put8(b, 0);
  put8(b, 0xFF);
  out.record(0x0293, b);

  for (std::size_t n = 0; n < sheetOffsets.size(); ++n) {
    b.clear();  // BOUNDSHEET: where the sheet's BOF stands, visible worksheet, its name
    put32(b, sheetOffsets[n]);
    put8(b, 0);
    put8(b, 0);
    const std::string name = sheetName(n);
    putShortText(b, std::u16string(name.begin(), name.end()));
    out.record(0x0085, b);
  }
}

void writeSheetHead(Output& out, std::size_t columns, std::size_t sheetRows) {
  writeBof(out, 0x0010);
  std::string b;
  for (std::size_t c = 0; c < columns; ++c) {
    b.clear();  // COLINFO: width in 1/256 of a character; empty cells typed later stay text too
    put16(b, static_cast<unsigned>(c));
    put16(b, static_cast<unsigned>(c));
    put16(b, (c == 0 ? 8 : 28) * 256);
    put16(b, kTextXf);
    put16(b, 0);
    put16(b, 0);
    out.record(0x007D, b);
  }
  b.clear();  // DIMENSIONS
  put32(b, 0);
  put32(b, static_cast<std::uint32_t>(sheetRows));
  put16(b, 0);
  put16(b, static_cast<unsigned>(columns));
  put16(b, 0);
  out.record(0x0200, b);
}

void writeSheetTail(Output& out, bool selected) {
  std::string b;  // WINDOW2: grid lines, headers; the first sheet is the one shown
  put16(b, selected ? 0x06B6 : 0x00B6);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0x40);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  put32(b, 0);
  out.record(0x023E, b);
  writeEof(out);
}

// A ROW record and the row's cells; a text cell names its shared string by number.
void writeRow(Output& out, std::size_t r, std::span<const std::string_view> cells,
              const std::function<std::uint32_t(std::string_view)>& numberOf) {
  std::string b;
  put16(b, static_cast<unsigned>(r));
  put16(b, 0);
  put16(b, static_cast<unsigned>(cells.size()));
  put16(b, 0x00FF);
  put32(b, 0);
  put32(b, 0x000F0100);
  out.record(0x0208, b);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    b.clear();
    put16(b, static_cast<unsigned>(r));
    put16(b, static_cast<unsigned>(c));
    put16(b, kTextXf);
    if (cells[c].empty()) {
      out.record(0x0201, b);  // BLANK: no text, still the text format
    } else {
      put32(b, numberOf(cells[c]));
      out.record(0x00FD, b);  // LABELSST
    }
  }
}

// Goes over the cells in the order the workbook holds them: each sheet's titles, then its
// rows, every text cut to what a cell takes. take(sheet, row on the sheet, cells).
using TakeRow = std::function<void(std::size_t, std::size_t, std::span<const std::string_view>)>;
void walk(const std::vector<std::string>& titles, const RowSource& rows, CutRows* cut, const TakeRow& take) {
  constexpr std::size_t perSheet = kXlsSheetRows - 1;  // below the titles
  bool titleCut = false;
  std::vector<std::string_view> titleCells, cells;
  for (const std::string& title : titles) titleCells.push_back(excelCellText(title, titleCut));
  take(0, 0, titleCells);
  std::size_t n = 0;
  rows([&](const Row& row) {
    if (n > 0 && n % perSheet == 0) take(n / perSheet, 0, titleCells);
    cells.clear();
    bool cutHere = false;
    for (const std::string& cell : row) cells.push_back(excelCellText(cell, cutHere));
    if (cutHere && cut) cut->add(n + 1);
    take(n / perSheet, 1 + n % perSheet, cells);
    ++n;
  });
}

// What the first pass over the rows learns, so that the globals, which name where each sheet
// begins, can be written before the sheets.
struct Layout {
  std::size_t columns = 0;
  std::size_t tooWide = kNoRow;  // the first row wider than a sheet (0: the titles)
  std::uint32_t texts = 0, uses = 0;
  std::vector<std::size_t> sheetRows;  // titles included
  std::vector<std::uint32_t> sheetOffsets;
  std::uint64_t streamSize = 0;
};

Layout plan(const std::vector<std::string>& titles, const RowSource& rows, CutRows& cut) {
  Layout layout;
  layout.columns = titles.size();
  Output table, sheetRows;
  std::vector<std::uint64_t> rowBytes;
  TextNumbers numbers;
  SharedStrings strings(table, 0, 0, 0);
  std::size_t listRow = 0;  // from 1 below the titles, as the list counts
  walk(titles, rows, &cut, [&](std::size_t sheet, std::size_t r, std::span<const std::string_view> cells) {
    if (r > 0) ++listRow;
    if (layout.tooWide != kNoRow) return;  // refused: the rest need not be planned
    if (cells.size() > kXlsColumns) {
      layout.tooWide = listRow;
      layout.columns = cells.size();
      return;
    }
    if (sheet == layout.sheetRows.size()) {
      layout.sheetRows.push_back(0);
      rowBytes.push_back(0);
    }
    ++layout.sheetRows[sheet];
    layout.columns = std::max(layout.columns, cells.size());
    for (std::string_view cell : cells)
      if (!cell.empty() && numbers.number(cell).added) strings.add(cell);
    const std::uint64_t before = sheetRows.position();
    writeRow(sheetRows, r, cells, [](std::string_view) { return 0u; });
    rowBytes[sheet] += sheetRows.position() - before;
  });
  strings.end();
  layout.texts = numbers.count();
  layout.uses = numbers.uses();

  Output globals;
  writeGlobalsHead(globals, std::vector<std::uint32_t>(layout.sheetRows.size(), 0));
  writeEof(globals);
  std::uint64_t at = globals.position() + table.position() + SharedStrings::indexBytes(layout.texts);
  for (std::size_t sheet = 0; sheet < layout.sheetRows.size(); ++sheet) {
    layout.sheetOffsets.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(at, kLargestStream)));
    Output frame;
    writeSheetHead(frame, layout.columns, layout.sheetRows[sheet]);
    writeSheetTail(frame, sheet == 0);
    at += frame.position() + rowBytes[sheet];
  }
  layout.streamSize = at;
  return layout;
}

// The workbook stream as planned: the globals with the shared strings, then the sheets.
void writeStream(Output& out, const Layout& layout, const std::vector<std::string>& titles, const RowSource& rows) {
  writeGlobalsHead(out, layout.sheetOffsets);
  {
    TextNumbers numbers;
    SharedStrings strings(out, layout.uses, layout.texts, textsPerBucket(layout.texts));
    walk(titles, rows, nullptr, [&](std::size_t, std::size_t, std::span<const std::string_view> cells) {
      for (std::string_view cell : cells)
        if (!cell.empty() && numbers.number(cell).added) strings.add(cell);
    });
    strings.end();
    strings.writeIndex();
  }
  writeEof(out);

  TextNumbers numbers;
  std::size_t current = 0;
  walk(titles, rows, nullptr, [&](std::size_t sheet, std::size_t r, std::span<const std::string_view> cells) {
    if (sheet >= layout.sheetRows.size()) return;  // the rows changed since the plan: the size check tells
    if (r == 0) {
      if (sheet > 0) writeSheetTail(out, current == 0);
      writeSheetHead(out, layout.columns, layout.sheetRows[sheet]);
      current = sheet;
    }
    writeRow(out, r, cells, [&](std::string_view text) { return numbers.number(text).number; });
  });
  writeSheetTail(out, current == 0);
}

// ---- the compound file around the stream ----

constexpr std::size_t kSector = 512;
constexpr std::uint32_t kFree = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD,
                        kDifatSector = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderDifat = 109, kPerSector = kSector / 4;

std::string directoryEntry(std::u16string_view name, unsigned type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t size) {
  std::string e;
  for (char16_t c : name) put16(e, c);
  e.resize(64, '\0');
  put16(e, name.empty() ? 0 : static_cast<unsigned>((name.size() + 1) * 2));
  put8(e, type);
  put8(e, name.empty() ? 0 : 1);  // black
  put32(e, kNoStream);
  put32(e, kNoStream);
  put32(e, child);
  e.resize(116, '\0');  // class id, state bits and times stay zero
  put32(e, start);
  put32(e, size);
  put32(e, 0);
  return e;
}

// Lays the stream's sectors out, then the directory, the FAT and, for large files, the
// sectors that list FAT sectors beyond the header's 109. Returns the header.
std::string writeContainer(Output& out, std::uint64_t streamSize) {
  // Streams under 4096 bytes would belong in the mini stream; padding keeps them regular.
  const std::uint64_t stored = std::max<std::uint64_t>(streamSize, 4096);
  out.write(std::string((kSector - stored % kSector) % kSector + (stored - streamSize), '\0'));
  const std::size_t streamSectors = static_cast<std::size_t>((stored + kSector - 1) / kSector);
  const std::size_t directory = streamSectors;
  std::size_t fatSectors = 1, difatSectors = 0;
  while (fatSectors * kPerSector < streamSectors + 1 + fatSectors + difatSectors) {
    ++fatSectors;
    difatSectors = fatSectors > kHeaderDifat ? (fatSectors - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
  }
  const std::size_t firstFat = directory + 1, firstDifat = firstFat + fatSectors;

  std::string sector;
  sector += directoryEntry(u"Root Entry", 5, 1, kEndOfChain, 0);
  sector += directoryEntry(u"Workbook", 2, kNoStream, 0, static_cast<std::uint32_t>(stored));
  sector += directoryEntry({}, 0, kNoStream, 0, 0);
  sector += directoryEntry({}, 0, kNoStream, 0, 0);
  out.write(sector);

  std::string fat;
  for (std::size_t s = 0; s < fatSectors * kPerSector; ++s) {
    std::uint32_t next = kFree;
    if (s + 1 < streamSectors)
      next = static_cast<std::uint32_t>(s + 1);
    else if (s + 1 == streamSectors || s == directory)
      next = kEndOfChain;
    else if (s >= firstFat && s < firstDifat)
      next = kFatSector;
    else if (s >= firstDifat && s < firstDifat + difatSectors)
      next = kDifatSector;
    put32(fat, next);
    if (fat.size() >= (1u << 16)) {
      out.write(fat);
      fat.clear();
    }
  }
  out.write(fat);

  for (std::size_t d = 0; d < difatSectors; ++d) {
    std::string list;
    for (std::size_t k = 0; k < kPerSector - 1; ++k) {
      std::size_t fatNumber = kHeaderDifat + d * (kPerSector - 1) + k;
      put32(list, fatNumber < fatSectors ? static_cast<std::uint32_t>(firstFat + fatNumber) : kFree);
    }
    put32(list, d + 1 < difatSectors ? static_cast<std::uint32_t>(firstDifat + d + 1) : kEndOfChain);
    out.write(list);
  }

  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.resize(24, '\0');
  put16(header, 0x003E);  // version 3: 512-byte sectors
  put16(header, 0x0003);
  put16(header, 0xFFFE);  // little-endian
  put16(header, 9);
  put16(header, 6);
  header.resize(44, '\0');
  put32(header, static_cast<std::uint32_t>(fatSectors));
  put32(header, static_cast<std::uint32_t>(directory));
  put32(header, 0);
  put32(header, 4096);
  put32(header, kEndOfChain);  // no mini stream
  put32(header, 0);
  put32(header, difatSectors ? static_cast<std::uint32_t>(firstDifat) : kEndOfChain);
  put32(header, static_cast<std::uint32_t>(difatSectors));
  for (std::size_t k = 0; k < kHeaderDifat; ++k)
    put32(header, k < fatSectors ? static_cast<std::uint32_t>(firstFat + k) : kFree);
  return header;
}
}  // namespace

void CutRows::add(std::size_t row) {
  if (!first.empty() && first.back() == row) return;
  ++count;
  if (first.size() < 5) first.push_back(row);
}

std::string tooManyColumns(std::size_t row, std::size_t columns, std::size_t limit, std::string_view format) {
  return (row == 0 ? std::string("标题行") : "第" + std::to_string(row) + "行") + "有" + std::to_string(columns) +
         "列，超过" + std::string(format) + "工作表的上限（" + std::to_string(limit) + "列）";
}

std::string_view excelCellText(std::string_view utf8, bool& cut) {
  // A UTF-8 text has at least as many bytes as UTF-16 units: only long texts need counting.
  if (utf8.size() <= kXlsCellCharacters) return utf8;
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    auto [cp, length] = decodeAt(utf8, i);
    const std::size_t take = cp >= 0x10000 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
    if (units + take > kXlsCellCharacters) {
      cut = true;
      return utf8.substr(0, i);
    }
    units += take;
    i += length;
  }
  return utf8;
}

std::string writeXls(std::FILE* file, const std::vector<std::string>& titles, const RowSource& rows, CutRows& cut) {
  const Layout layout = plan(titles, rows, cut);
  if (layout.tooWide != kNoRow) return tooManyColumns(layout.tooWide, layout.columns, kXlsColumns, ".xls");
  if (layout.streamSize > kLargestStream) return "工作簿超过.xls格式2 GB的上限，请保存为.xlsx";

  errno = 0;
  std::string header;
  // Room for the header, written last; the stream's own positions count from after it.
  bool failed = std::fwrite(std::string(kSector, '\0').data(), 1, kSector, file) != kSector;
  if (!failed) {
    Output out(file);
    writeStream(out, layout, titles, rows);
    if (out.position() != layout.streamSize) return "列表在写出时发生了变化";
    header = writeContainer(out, layout.streamSize);
    out.flush();
    failed = out.failed();
  }
  if (!failed)
    failed = std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file) != header.size() ||
             std::fflush(file) != 0;
  if (failed) return std::string(kCannotSaveWorkbook) + "（" + systemErrorText(errno ? errno : EIO) + "）";
  return {};
}

}  // namespace tessary
