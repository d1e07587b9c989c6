#pragma once
// A list's rows as the store keeps them: consecutive rows packed into blocks of about a page, one
// record each, so that writing or reading a thousand rows is a few records, not a thousand. A
// row is its state and its fields; a field equal to the one above it in the same column (a state
// text, a city, a keyword) takes one byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runs/RunStore.h"

namespace tessary {

// What a block holds at most, so that its record fits a page of the file (4,096 bytes); a single
// row larger than that has a block of its own.
inline constexpr std::size_t kRowBlockBytes = 3800;

struct RowBlock {
  std::size_t first = 0;  // the position of its first row
  std::size_t count = 0;
  std::string data;  // encodeRows()
  // How many rows are in each ItemState.
  std::size_t states[5] = {};
};

// The rows [first, ...) of `rows`, cut into blocks of at most kRowBlockBytes. Their identities
// are not kept: the store keeps them apart, where it checks them.
std::vector<RowBlock> packRows(std::size_t first, const std::vector<StoredRow>& rows);
// The rows of a block, numbered from `first`. Throws sqlite::SqliteError (SQLITE_CORRUPT) when
// the bytes are no block.
std::vector<StoredRow> unpackRows(std::string_view data, std::size_t first);

}  // namespace tessary
