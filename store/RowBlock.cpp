#include "store/RowBlock.h"

#include <type_traits>

#include "store/Sqlite.h"

namespace tessary {

namespace {

constexpr std::size_t kStates = std::extent_v<decltype(RowBlock::states)>;

void putNumber(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

[[noreturn]] void unreadable() {
  throw sqlite::SqliteError(SQLITE_CORRUPT, "SQLite: a block of rows cannot be read");
}

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool done() const { return at_ == data_.size(); }
  std::size_t number() {
    std::size_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == data_.size()) unreadable();
      const auto byte = static_cast<unsigned char>(data_[at_++]);
      n |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return n;
    }
    unreadable();
  }
  std::string_view bytes(std::size_t n) {
    if (n > data_.size() - at_) unreadable();
    std::string_view out = data_.substr(at_, n);
    at_ += n;
    return out;
  }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

// A row: its state, its number of fields, then each field as 0 (the same as the row above's in
// that column) or its length + 1 and its bytes.
void putRow(std::string& out, const StoredRow& row, const StoredRow* above) {
  putNumber(out, static_cast<std::size_t>(row.state));
  putNumber(out, row.fields.size());
  for (std::size_t i = 0; i < row.fields.size(); ++i) {
    const std::string& field = row.fields[i];
    if (above && i < above->fields.size() && above->fields[i] == field) {
      putNumber(out, 0);
    } else {
      putNumber(out, field.size() + 1);
      out += field;
    }
  }
}

}  // namespace

std::vector<RowBlock> packRows(std::size_t first, const std::vector<StoredRow>& rows) {
  std::vector<RowBlock> blocks;
  std::string row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool fresh = blocks.empty() || blocks.back().count == 0;
    row.clear();
    putRow(row, rows[i], fresh ? nullptr : &rows[i - 1]);
    if (!fresh && blocks.back().data.size() + row.size() > kRowBlockBytes) {
      blocks.push_back({first + i, 0, {}, {}});
      row.clear();
      putRow(row, rows[i], nullptr);
    }
    if (blocks.empty()) blocks.push_back({first + i, 0, {}, {}});
    RowBlock& block = blocks.back();
    block.data += row;
    ++block.count;
    const auto state = static_cast<std::size_t>(rows[i].state);
    if (state < kStates) ++block.states[state];
  }
  return blocks;
}

std::vector<StoredRow> unpackRows(std::string_view data, std::size_t first) {
  std::vector<StoredRow> rows;
  Reader in(data);
  while (!in.done()) {
    StoredRow row;
    row.position = first + rows.size();
    const std::size_t state = in.number();
    if (state >= kStates) unreadable();
    row.state = static_cast<ItemState>(state);
    const std::size_t fields = in.number();
    if (fields > data.size()) unreadable();
    row.fields.reserve(fields);
    for (std::size_t i = 0; i < fields; ++i) {
      const std::size_t length = in.number();
      if (length > 0) {
        row.fields.emplace_back(in.bytes(length - 1));
      } else if (!rows.empty() && i < rows.back().fields.size()) {
        row.fields.push_back(rows.back().fields[i]);
      } else {
        unreadable();
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tessary
