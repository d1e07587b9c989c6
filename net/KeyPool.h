#pragma once
// Service keys as the user gives them: a key box, keys.ini, --key or an environment variable
// may hold several keys. Keys never appear whole in any text: only their last characters.

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The keys of a key text, separated by ";", ",", "；", "，" or blanks (line ends and the
// ideographic space included); each key once, in order.
std::vector<std::string> splitKeys(std::string_view text);

// What may be shown of a key: its last 4 characters, and never more than half of it.
std::string keyTail(std::string_view key);

// What identifies a key where it is kept (the run's ledger of each key's days): its SHA-256 in
// hex, from which the key cannot be read back.
std::string keyHash(std::string_view key);

// The status text when a key leaves a run's pool: "密钥(尾号abcd)已停用：reason".
std::string droppedKeyText(std::string_view key, const std::string& reason);
// The text a run ends with when no key is left, naming the keys by their tails:
// "没有可用的密钥(尾号abcd、wxyz)，已停止：reason".
std::string noKeyLeftText(const std::vector<std::string>& tails, const std::string& reason);

}  // namespace tessary
