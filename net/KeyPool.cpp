#include "net/KeyPool.h"

#include <openssl/evp.h>

#include <algorithm>
#include <unordered_set>

namespace tessary {

namespace {

// Separators of more than one byte: "；", "，" and the ideographic space.
constexpr std::string_view kWideSeparators[] = {"\xEF\xBC\x9B", "\xEF\xBC\x8C", "\xE3\x80\x80"};

std::size_t separatorAt(std::string_view text, std::size_t at) {
  if (std::string_view(";, \t\r\n").find(text[at]) != std::string_view::npos) return 1;
  for (std::string_view s : kWideSeparators)
    if (text.substr(at).starts_with(s)) return s.size();
  return 0;
}

}  // namespace

std::vector<std::string> splitKeys(std::string_view text) {
  std::vector<std::string> keys;
  std::unordered_set<std::string_view> seen;  // views into `text`: a pool of any size splits in one pass
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    const std::string_view key = text.substr(start, end - start);
    if (!key.empty() && seen.insert(key).second) keys.emplace_back(key);
  };
  for (std::size_t at = 0; at < text.size();) {
    if (std::size_t n = separatorAt(text, at)) {
      take(at);
      at += n;
      start = at;
    } else {
      ++at;
    }
  }
  take(text.size());
  return keys;
}

std::string keyTail(std::string_view key) {
  // Counted in characters, so that a tail never splits a UTF-8 sequence.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < key.size(); ++i)
    if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80) starts.push_back(i);
  std::size_t shown = std::min<std::size_t>(4, starts.size() / 2);
  if (shown == 0) return {};
  return std::string(key.substr(starts[starts.size() - shown]));
}

std::string keyHash(std::string_view key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string droppedKeyText(std::string_view key, const std::string& reason) {
  return "密钥(尾号" + keyTail(key) + ")已停用：" + reason;
}

std::string noKeyLeftText(const std::vector<std::string>& tails, const std::string& reason) {
  std::string named;
  for (const auto& tail : tails) named += (named.empty() ? "" : "、") + tail;
  return "没有可用的密钥" + (named.empty() ? "" : "(尾号" + named + ")") + "，已停止：" + reason;
}

}  // namespace tessary
