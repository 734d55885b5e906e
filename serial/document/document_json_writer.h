#pragma once
// The document file's layout. Each member is first made as one complete member text (quoted name,
// ": ", value; no indentation, no separator); objects and arrays are then laid out from the ordered
// member or element texts. An empty member text means the member is left out, and callers append
// only non-empty ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"

namespace dulko::serial {

// The name as a JSON string, then ": ".
std::string key(std::string_view name);

// Omitting writers: the empty text for false, for id 0 and for an empty list.
std::string boolMember(std::string_view name, bool value);
std::string idMember(std::string_view name, Id id);
std::string idArrayMember(std::string_view name, const std::vector<Id>& ids);

// Always-writing writers.
std::string statedBoolMember(std::string_view name, bool value);
std::string stringMember(std::string_view name, std::string_view value);
std::string intMember(std::string_view name, std::uint64_t value);
std::string numberMember(std::string_view name, double value);

// The number text: "0" for NaN and infinities, the integer for whole values below 1e15 in
// magnitude (so -0 gives "0"), otherwise "%.17g" in the classic locale.
std::string numberText(double value);

// One element per line at `indent` + 2 spaces, the closing bracket at `indent`. An empty list gives
// the empty text, or key then "[]" when `keepEmpty` is set.
std::string arrayMember(std::string_view name, const std::vector<std::string>& elements, int indent,
                        bool keepEmpty);

// "{ a, b }" on one line; "{}" for no members.
std::string inlineObject(const std::vector<std::string>& members);

// "{", one member per line at `indent` + 2 spaces, then `indent` spaces and "}"; "{}" for none.
// Only the first line of a multi-line member gets the indentation.
std::string blockObject(const std::vector<std::string>& members, int indent);

}  // namespace dulko::serial
