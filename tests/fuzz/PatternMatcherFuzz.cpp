// PatternMatcher on any pattern and subject. Line 1: flags ("i" ignore case, "m" multiline,
// "g" global); line 2: the pattern; line 3: a replacement text; the rest: the subject.

#include "Fuzz.h"
#include "net/PatternMatcher.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::text(data, size);
  const std::string_view flags = fuzz::takeLine(rest), pattern = fuzz::takeLine(rest),
                         replacement = fuzz::takeLine(rest), subject = rest;
  const bool global = flags.find('g') != std::string_view::npos;
  PatternMatcher m;
  if (!m.run(pattern, subject, flags.find('i') != std::string_view::npos, flags.find('m') != std::string_view::npos,
             global)) {
    FUZZ_CHECK(m.count() == 0);
    return 0;
  }
  FUZZ_CHECK(global || m.count() <= 1);
  // Matches in order, an empty one moving on by a character; positions count characters, which
  // only a UTF-8 subject (every reply, once decoded) has one to a match.
  const bool utf8 = isValidUtf8(subject);
  long previous = -1;
  for (int i = 0; i < m.count(); ++i) {
    FUZZ_CHECK(m.matchPosition(i) > previous || (!utf8 && m.matchPosition(i) == previous));
    previous = m.matchPosition(i);
    FUZZ_CHECK(subject.find(m.matchText(i)) != std::string_view::npos);
    for (int j = 0; j < 12; ++j) FUZZ_CHECK(subject.find(m.groupText(i, j)) != std::string_view::npos);
  }
  FUZZ_CHECK(m.matchText(m.count()).empty() && m.matchPosition(-1) == -1 && m.groupText(0, -1).empty());
  const std::string replaced = m.replace(replacement);
  if (m.count() == 0) FUZZ_CHECK(replaced == subject);
  return 0;
}
