#pragma once
// The fields of one line of a CSV file (a list of coordinates with columns beside them), as
// spreadsheets write them: cut at commas; a field in double quotes (blanks may stand before the
// opening quote) holds commas and doubled quotes. A quoted field may also hold line ends (a cell
// of several lines), so that a record goes on over as many lines as its quotes span.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// Replaces `fields` with those of `line`. They point into the line, or into `unquoted` where
// quotes were undone (a deque, so that earlier fields never move); the caller empties it.
void splitCsvFields(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& unquoted);

// The first record of `text` split as splitCsvFields does; a line end inside a quoted field is
// part of the field. Returns the bytes the record takes, its line end ("\r\n", "\n" or "\r")
// included; `lines` gets the lines it spans (1 but for a quoted field over several).
std::size_t splitCsvRecord(std::string_view text, std::vector<std::string_view>& fields,
                           std::deque<std::string>& unquoted, std::size_t& lines);

// Where records end, followed a byte at a time across the blocks of a stream, as
// splitCsvRecord reads them: a quote opens a field only at its start.
class CsvRecordEnds {
 public:
  // Whether `c` is a line end that ends a record.
  bool ends(char c) {
    switch (state_) {
      case State::FieldStart:
        if (c == '"')
          state_ = State::Quoted;
        else if (c != ' ' && c != '\t' && c != ',' && c != '\n' && c != '\r')
          state_ = State::Plain;
        break;
      case State::Plain:
        if (c == ',' || c == '\n' || c == '\r') state_ = State::FieldStart;
        break;
      case State::Quoted:
        if (c == '"') state_ = State::QuoteInQuoted;
        return false;             // a line end here is the field's
      case State::QuoteInQuoted:  // a doubled quote, or the field's end
        state_ = c == '"' ? State::Quoted : c == ',' || c == '\n' || c == '\r' ? State::FieldStart : State::Plain;
        break;
    }
    return c == '\n' || c == '\r';
  }

 private:
  enum class State : unsigned char { FieldStart, Plain, Quoted, QuoteInQuoted };
  State state_ = State::FieldStart;
};

}  // namespace tessary
