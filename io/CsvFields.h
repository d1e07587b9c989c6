#pragma once
// The fields of one line of a CSV file (a list of coordinates with columns beside them), as
// spreadsheets write them: cut at commas; a field in double quotes (blanks may stand before the
// opening quote) holds commas and doubled quotes.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// Replaces `fields` with those of `line`. They point into the line, or into `unquoted` where
// quotes were undone (a deque, so that earlier fields never move); the caller empties it.
void splitCsvFields(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& unquoted);

}  // namespace tessary
