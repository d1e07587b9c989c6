#pragma once
// Reading the services' JSON replies by their structure, never by their layout: compact or
// indented, keys in any order, a script callback around the object or none. Every reader of a
// place, district or status reply goes through here.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Keys keep the reply's order, so that "the first" of something is the reply's first.
using ReplyJson = nlohmann::ordered_json;

// The reply's object: the body itself, or the object a script callback is called with
// ("cb && cb({...})", as Baidu's map searches answer); nothing when there is no JSON object.
// A number with a fraction or an exponent stays the text the reply wrote ("116.307490", a
// string in the tree), so that a coordinate reads as the service gave it: read numbers with
// replyNumber, which takes either.
std::optional<ReplyJson> replyObject(std::string_view body);

// The member's text: a string as it stands, a number as the reply wrote it; anything else
// (missing, null, an object, or the [] Amap writes for an empty field) is empty.
std::string replyText(const ReplyJson& object, const char* name);

// A whole number given as a number or as a string of digits ("count":"45"); nothing otherwise.
std::optional<long> replyCount(const ReplyJson& object, const char* name);

// A number given as a number or as a decimal string; nothing otherwise (NaN and infinities
// included). Of a member, or of a value.
std::optional<double> replyNumber(const ReplyJson& object, const char* name);
std::optional<double> replyNumber(const ReplyJson& value);

// A decimal number in a text ("117.28" of Amap's "117.28,31.86"); nothing otherwise.
std::optional<double> replyDecimal(std::string_view text);

// The named members as the reply gave them (null where missing), as ASCII JSON text for a
// log: {"lat":"x","lng":116.4}. A value that is no object is shown itself.
std::string replyShown(const ReplyJson& object, std::initializer_list<const char*> names);

// The member when it is an array, an object; nullptr otherwise.
const ReplyJson* replyArray(const ReplyJson& object, const char* name);
const ReplyJson* replyMember(const ReplyJson& object, const char* name);

}  // namespace tessary
