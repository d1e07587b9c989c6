#pragma once
// A record's fields as one text, for the store: a JSON array of strings, so that a stored row
// reads plainly in any SQLite browser (json_extract(fields, '$[0]')). A field added to a record
// goes at the end; a row stored before it reads back with that field empty.

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

std::string encodeFields(const std::vector<std::string>& fields);
// The fields of an encoded text; what cannot be read ends the list.
std::vector<std::string> decodeFields(std::string_view text);

}  // namespace tessary
