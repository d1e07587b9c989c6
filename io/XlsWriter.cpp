#include "io/XlsWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace tessary {

namespace {

// ---- BIFF8 records ----

constexpr std::size_t kRecordData = 8224;             // the most one record carries after its header
constexpr std::uint16_t kTextXf = 16;                 // the cell format "@": after 15 style formats and the default
constexpr std::uint64_t kLargestStream = 0x7FFFFFFF;  // offsets in the workbook are 31-bit
constexpr std::size_t kMaxColumns = 256;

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

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80                   ? 1
              : (c >= 0xC2 && c <= 0xDF) ? 2
              : (c >= 0xE0 && c <= 0xEF) ? 3
              : (c >= 0xF0 && c <= 0xF4) ? 4
                                         : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool valid = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; valid && k < len; ++k) {
      auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      valid = (t & 0xC0) == 0x80;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (valid &&
        ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      valid = false;
    if (!valid) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += static_cast<std::size_t>(len);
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

// Every distinct non-empty text once, in order of first use; cells refer to it by number.
struct SharedStrings {
  std::vector<std::string_view> texts;
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  std::uint32_t uses = 0;

  void add(std::string_view text) {
    if (text.empty()) return;
    ++uses;
    if (numbers.emplace(text, static_cast<std::uint32_t>(texts.size())).second) texts.push_back(text);
  }
};

// SST and the EXTSST index over it. A string's header never splits; its characters may
// continue in a CONTINUE record, which then opens with the string's encoding byte again.
void writeSharedStrings(Output& out, const SharedStrings& sst) {
  const std::size_t perBucket = std::max<std::size_t>(8, (sst.texts.size() + 127) / 128);
  std::string index;
  put16(index, static_cast<unsigned>(perBucket));

  std::string data;
  std::uint16_t type = 0x00FC;  // SST, then CONTINUE
  auto flush = [&] {
    out.record(type, data);
    data.clear();
    type = 0x003C;
  };
  put32(data, sst.uses);
  put32(data, static_cast<std::uint32_t>(sst.texts.size()));
  for (std::size_t n = 0; n < sst.texts.size(); ++n) {
    const std::u16string s = utf16(sst.texts[n]);
    const bool oneByte = fitsOneByte(s);
    const std::size_t unit = oneByte ? 1 : 2;
    if (data.size() + 3 + unit > kRecordData) flush();
    if (n % perBucket == 0) {
      put32(index, static_cast<std::uint32_t>(out.position() + 4 + data.size()));
      put16(index, static_cast<unsigned>(4 + data.size()));
      put16(index, 0);
    }
    put16(data, static_cast<unsigned>(s.size()));
    put8(data, oneByte ? 0 : 1);
    for (std::size_t at = 0; at < s.size();) {
      std::size_t count = std::min((kRecordData - data.size()) / unit, s.size() - at);
      // A surrogate pair stays in one record.
      if (count > 0 && at + count < s.size() && s[at + count - 1] >= 0xD800 && s[at + count - 1] <= 0xDBFF) --count;
      if (count == 0) {
        flush();
        put8(data, oneByte ? 0 : 1);
        continue;
      }
      putUnits(data, s, at, count, oneByte);
      at += count;
    }
  }
  flush();
  out.record(0x00FF, index);  // EXTSST
}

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

void writeGlobals(Output& out, const SharedStrings& sst, const std::vector<std::uint32_t>& sheetOffsets) {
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
  writeSharedStrings(out, sst);
  out.record(0x000A, {});
}

struct SheetPart {
  const std::vector<std::string>& titles;
  const std::vector<Row>& rows;
  std::size_t first, end;  // the list rows this sheet holds
  std::size_t columns;
  bool selected;
};

void writeSheet(Output& out, const SharedStrings& sst, const SheetPart& part) {
  writeBof(out, 0x0010);
  std::string b;
  for (std::size_t c = 0; c < part.columns; ++c) {
    b.clear();  // COLINFO: width in 1/256 of a character; empty cells typed later stay text too
    put16(b, static_cast<unsigned>(c));
    put16(b, static_cast<unsigned>(c));
    put16(b, (c == 0 ? 8 : 28) * 256);
    put16(b, kTextXf);
    put16(b, 0);
    put16(b, 0);
    out.record(0x007D, b);
  }
  const std::size_t sheetRows = 1 + part.end - part.first;
  b.clear();  // DIMENSIONS
  put32(b, 0);
  put32(b, static_cast<std::uint32_t>(sheetRows));
  put16(b, 0);
  put16(b, static_cast<unsigned>(part.columns));
  put16(b, 0);
  out.record(0x0200, b);

  for (std::size_t r = 0; r < sheetRows; ++r) {
    const std::vector<std::string>& cells = r == 0 ? part.titles : part.rows[part.first + r - 1];
    b.clear();  // ROW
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
        put32(b, sst.numbers.at(cells[c]));
        out.record(0x00FD, b);  // LABELSST
      }
    }
  }

  b.clear();  // WINDOW2: grid lines, headers; the first sheet is the one shown
  put16(b, part.selected ? 0x06B6 : 0x00B6);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0x40);
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  put32(b, 0);
  out.record(0x023E, b);
  out.record(0x000A, {});
}

// The whole workbook stream; sheetOffsets are written into the globals and then set to where
// each sheet really began.
void writeWorkbookStream(Output& out, const SharedStrings& sst, const std::vector<SheetPart>& sheets,
                         std::vector<std::uint32_t>& sheetOffsets) {
  writeGlobals(out, sst, sheetOffsets);
  for (std::size_t n = 0; n < sheets.size(); ++n) {
    sheetOffsets[n] = static_cast<std::uint32_t>(out.position());
    writeSheet(out, sst, sheets[n]);
  }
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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool fitsExcelCell(std::string_view utf8) {
  // Only long texts are worth decoding: a UTF-8 text has at least as many bytes as units.
  return utf8.size() <= kXlsCellCharacters || utf16(utf8).size() <= kXlsCellCharacters;
}

std::string writeXls(const std::string& path, const std::vector<std::string>& titles, const std::vector<Row>& rows) {
  SharedStrings sst;
  std::size_t columns = titles.size();
  std::vector<SheetPart> sheets;
  const std::size_t perSheet = kXlsSheetRows - 1;  // below the titles
  for (std::size_t first = 0; first == 0 || first < rows.size(); first += perSheet) {
    for (const std::string& title : titles) sst.add(title);
    const std::size_t end = std::min(rows.size(), first + perSheet);
    for (std::size_t r = first; r < end; ++r) {
      columns = std::max(columns, rows[r].size());
      for (const std::string& cell : rows[r]) sst.add(cell);
    }
    sheets.push_back({titles, rows, first, end, columns, sheets.empty()});
  }
  if (columns > kMaxColumns) return "列数超过.xls工作表的上限（256列）";
  for (std::string_view text : sst.texts)
    if (!fitsExcelCell(text)) return "有单元格的文字超过Excel单元格的长度上限";
  for (SheetPart& sheet : sheets) sheet.columns = columns;

  std::vector<std::uint32_t> sheetOffsets(sheets.size(), 0);
  std::uint64_t streamSize = 0;
  {
    Output counter;
    writeWorkbookStream(counter, sst, sheets, sheetOffsets);
    streamSize = counter.position();
  }
  if (streamSize > kLargestStream) return "工作簿超过.xls格式2 GB的上限，请保存为.xlsx";

  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno ? errno : EIO);
  std::string header;
  // Room for the header, written last; the stream's own positions count from after it.
  bool failed = std::fwrite(std::string(kSector, '\0').data(), 1, kSector, file.get()) != kSector;
  if (!failed) {
    Output out(file.get());
    writeWorkbookStream(out, sst, sheets, sheetOffsets);
    header = writeContainer(out, streamSize);
    out.flush();
    failed = out.failed();
  }
  if (!failed)
    failed = std::fseek(file.get(), 0, SEEK_SET) != 0 ||
             std::fwrite(header.data(), 1, header.size(), file.get()) != header.size();
  const int writeError = errno;
  if (std::fclose(file.release()) != 0) failed = true;
  if (failed) return std::strerror(errno ? errno : (writeError ? writeError : EIO));
  return {};
}

}  // namespace tessary
