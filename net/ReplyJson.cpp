#include "net/ReplyJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/TextServices.h"

namespace tessary {

namespace {

std::optional<unsigned> hexUnit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
  if (error != std::errc() || end != text.data() + at + 4) return std::nullopt;
  return value;
}

// A name cut in the middle of a character pair leaves half of it ("\ud83d" alone), which the
// JSON reader refuses with the whole reply: the half becomes U+FFFD, the reply is read.
std::string withLoneSurrogatesReplaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    const std::optional<unsigned> unit = hexUnit(text, i + 2);
    bool lone = false;
    if (unit && *unit >= 0xD800 && *unit <= 0xDBFF) {
      const bool lowFollows = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                              hexUnit(text, i + 8).value_or(0) >= 0xDC00 && hexUnit(text, i + 8).value_or(0) <= 0xDFFF;
      if (lowFollows) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
      lone = true;
    } else if (unit && *unit >= 0xDC00 && *unit <= 0xDFFF) {
      lone = true;
    }
    if (lone) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += "\\u";
      ++i;
    }
  }
  return out;
}

// Builds the reply's tree, keeping each number with a fraction or an exponent as the text the
// reply wrote it in.
class ReplyTree : public nlohmann::json_sax<ReplyJson> {
 public:
  explicit ReplyTree(ReplyJson& root) : root_(root) {}

  bool null() override { return add(nullptr) != nullptr; }
  bool boolean(bool value) override { return add(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return add(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return add(value) != nullptr; }
  bool number_float(number_float_t, const string_t& written) override { return add(written) != nullptr; }
  bool string(string_t& value) override { return add(std::move(value)) != nullptr; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(ReplyJson::object()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(ReplyJson::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value placed in the object or array open now (the tree's root when none is). Those open
  // are not changed while a member of theirs is: their places stay put.
  ReplyJson* add(ReplyJson value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    ReplyJson& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    ReplyJson& member = parent[key_];
    member = std::move(value);
    return &member;
  }
  bool open(ReplyJson value) {
    ReplyJson* placed = add(std::move(value));
    open_.push_back(placed);
    return placed != nullptr;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  ReplyJson& root_;
  std::vector<ReplyJson*> open_;
  std::string key_;
};

std::optional<ReplyJson> parsed(std::string_view text) {
  ReplyJson reply;
  ReplyTree tree(reply);
  if (!ReplyJson::sax_parse(text, &tree)) return std::nullopt;
  return reply;
}

std::optional<ReplyJson> parsedObject(std::string_view text) {
  std::optional<ReplyJson> reply = parsed(text);
  if (!reply && text.find("\\u") != std::string_view::npos) reply = parsed(withLoneSurrogatesReplaced(text));
  if (!reply || !reply->is_object()) return std::nullopt;
  return reply;
}

}  // namespace

std::optional<ReplyJson> replyObject(std::string_view body) {
  const std::string_view text = trimBlanks(body);
  if (text.starts_with('{')) return parsedObject(text);
  // "name && name({...})" or "name({...});": the object a callback is called with.
  const std::size_t open = text.find('{');
  const std::size_t close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  if (!trimBlanks(text.substr(0, open)).ends_with('(')) return std::nullopt;
  std::string_view after = trimBlanks(text.substr(close + 1));
  if (after.ends_with(';')) after = trimBlanks(after.substr(0, after.size() - 1));
  if (after != ")") return std::nullopt;
  return parsedObject(text.substr(open, close - open + 1));
}

std::string replyText(const ReplyJson& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

std::optional<long> replyCount(const ReplyJson& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return std::nullopt;
    return static_cast<long>(value);
  }
  if (it->is_number_integer()) return it->get<long>();
  if (!it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> replyDecimal(std::string_view text) {
  text = trimBlanks(text);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<double> replyNumber(const ReplyJson& value) {
  if (value.is_string()) return replyDecimal(value.get_ref<const std::string&>());
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<double> replyNumber(const ReplyJson& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  return replyNumber(*it);
}

namespace {
// A value for a log: lists and objects only by their kind, however deep they go.
// A value for a log: lists and objects only by their kind, however deep they go, and a number
// as a number (the tree keeps some as their text).
ReplyJson shownValue(const ReplyJson& value) {
  if (value.is_array()) return value.empty() ? ReplyJson::array() : ReplyJson("[...]");
  if (value.is_object()) return value.empty() ? ReplyJson::object() : ReplyJson("{...}");
  if (value.is_string())
    if (auto number = replyDecimal(value.get_ref<const std::string&>())) return *number;
  return value;
}
}  // namespace

std::string replyShown(const ReplyJson& object, std::initializer_list<const char*> names) {
  ReplyJson shown = shownValue(object);
  if (object.is_object()) {
    shown = ReplyJson::object();
    for (const char* name : names) shown[name] = shownValue(object.value(name, ReplyJson()));
  }
  return shown.dump(-1, ' ', true, ReplyJson::error_handler_t::replace);
}

const ReplyJson* replyArray(const ReplyJson& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

const ReplyJson* replyMember(const ReplyJson& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace tessary
