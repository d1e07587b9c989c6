#pragma once
// The program's text services, for every layer: escapes, charsets (GBK and UTF-8, a reply's
// declared charset), URL encoding, blanks and letter case, the walk over input lines, the time
// stamp of requests, and the pause that keeps a window's messages running.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessary {

// JSON/JS string escapes (\uXXXX with surrogate pairs, \" \\ \/ \' \b \f \n \r \t) decoded;
// everything else, malformed escapes included, left as it stands.
std::string decodeEscapes(std::string_view text);
// Local text (code page 936, GBK) to UTF-8 and back; bytes that cannot be converted become
// U+FFFD or "?" rather than failing.
std::string localToUtf8(std::string_view local);
std::string utf8ToLocal(std::string_view utf8);
// Bytes in charset `from` to UTF-8; false when iconv does not know the charset.
bool decodeCharset(std::string_view bytes, const std::string& from, std::string& utf8);
bool isValidUtf8(std::string_view text);
// One code point appended to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// A text file's bytes as UTF-8, for every file the program reads lists from: a UTF-8
// byte-order mark is dropped, valid UTF-8 stays as it is, anything else is local text (GBK).
// Plain ASCII reads the same either way.
std::string textFileToUtf8(std::string bytes);
// A reply body as UTF-8: a page declaring its charset in a meta tag is decoded from it
// (gbk and gb2312 as code page 936); an undeclared body is UTF-8, or GBK when it is not
// valid UTF-8.
std::string pageToUtf8(std::string bytes);
// Letters, digits and "-_.~" kept; every other byte as "%XX", upper-case.
std::string urlEncode(std::string_view text);
// Blanks trimmed from both ends: space, tab, form feed, vertical tab, carriage return, line
// feed, and the full-width blank (U+3000) that text pasted from Chinese documents carries.
std::string_view trimBlanks(std::string_view text);
// ASCII letters compared without regard to case; every other byte as it is.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool endsWithIgnoringCase(std::string_view text, std::string_view tail);
// Every line of a box or file that is not blank, trimmed, in order; "\r\n", "\n" and "\r" end
// lines.
void forEachInputLine(std::string_view text, const std::function<void(std::string_view)>& take);
// Unix time in seconds, decimal.
std::string timeStamp();
// Why a file operation failed, in words for the program's users: Chinese for the common system
// errors (a read-only disk, a full disk, no permission, ...), the system's own text only for
// an error the table does not know.
std::string systemErrorText(int error);
std::string systemErrorText(const std::error_code& error);

}  // namespace tessary
