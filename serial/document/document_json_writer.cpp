/*
 * Builds the document's JSON as plain strings, from the inside out. The member writers each turn a
 * name and a value into one finished text, the name escaped through appendJsonString. The layout
 * functions then join such texts with commas, brackets and indentation, and their result can
 * itself be a member or element one level further out. No state is kept between calls, so the
 * order of members in the file is the order in which the caller lists them.
 */
#include "serial/document/document_json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "serial/document/json.h"

namespace dulko::serial {

namespace {

void appendDecimal(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // needs no check.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void appendIndent(std::string& out, int indent) {
  // A negative indent cast to size_t would become an enormous count, hence the test.
  if (indent > 0) out.append(static_cast<std::size_t>(indent), ' ');
}

}  // namespace

std::string key(std::string_view name) {
  std::string out;
  appendJsonString(out, name);
  out += ": ";
  return out;
}

std::string boolMember(std::string_view name, bool value) {
  return value ? key(name) + "true" : std::string();
}

std::string statedBoolMember(std::string_view name, bool value) {
  return key(name) + (value ? "true" : "false");
}

std::string stringMember(std::string_view name, std::string_view value) {
  std::string out = key(name);
  appendJsonString(out, value);
  return out;
}

std::string intMember(std::string_view name, std::uint64_t value) {
  std::string out = key(name);
  appendDecimal(out, value);
  return out;
}

std::string idMember(std::string_view name, Id id) {
  return id == kNoId ? std::string() : intMember(name, id);
}

std::string numberText(double value) {
  // JSON has no literal for NaN or infinity, and the parser would refuse one.
  if (!std::isfinite(value)) return "0";
  // The bound also keeps the cast to int64_t in range. 3.0 is written as 3, while 0.1 falls
  // through and becomes 0.10000000000000001.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
    return std::string(buffer, end);
  }
  // Same digits as printf's "%.17g", but never a decimal comma from the process locale.
  char buffer[40];
  // Seventeen significant digits are enough for any double to read back as the same value.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
  return std::string(buffer, end);
}

std::string numberMember(std::string_view name, double value) { return key(name) + numberText(value); }

std::string idArrayMember(std::string_view name, const std::vector<Id>& ids) {
  if (ids.empty()) return {};
  std::string out = key(name);
  out += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    appendDecimal(out, ids[i]);
  }
  out += ']';
  return out;
}

std::string arrayMember(std::string_view name, const std::vector<std::string>& elements, int indent,
                        bool keepEmpty) {
  if (elements.empty()) return keepEmpty ? key(name) + "[]" : std::string();
  std::string out = key(name);
  out += "[\n";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    appendIndent(out, indent + 2);
    out += elements[i];
    // The last element gets no comma, since strict JSON refuses a trailing one.
    out += i + 1 < elements.size() ? ",\n" : "\n";
  }
  appendIndent(out, indent);
  out += ']';
  return out;
}

std::string inlineObject(const std::vector<std::string>& members) {
  if (members.empty()) return "{}";
  std::string out = "{ ";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ", ";
    // An empty text here would still get its separator: a, empty, b would give "{ a, , b }", which
    // does not parse.
    out += members[i];
  }
  out += " }";
  return out;
}

std::string blockObject(const std::vector<std::string>& members, int indent) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    appendIndent(out, indent + 2);
    out += members[i];
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  appendIndent(out, indent);
  out += '}';
  return out;
}

}  // namespace dulko::serial
