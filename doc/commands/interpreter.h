#pragma once
// Helpers of the command interpreter that the kinds' source files share.
#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/model/feature.h"
#include "doc/history/history_record.h"

namespace dulko::doc {

// Appends every id the feature minted for itself, its dimensions aside: its own id, then for a
// sketch its points, lines, arcs, circles, cubics, texts (each followed by its glyphs) and
// constraints, and for a fillet or chamfer its flats.
void collectMinted(const Feature& feature, std::vector<Id>& out);

// The recorded id at `position` of a replay, 0 when there is none.
inline Id recordedId(const CommandRecord* replay, std::size_t position) {
  return replay != nullptr && position < replay->mintedIds.size() ? replay->mintedIds[position] : kNoId;
}

// The recorded dimension name at `position` of a replay, null when there is none.
inline const std::string* recordedSymbolName(const CommandRecord* replay, std::size_t position) {
  return replay != nullptr && position < replay->mintedSymbolNames.size() ? &replay->mintedSymbolNames[position]
                                                                         : nullptr;
}

}  // namespace dulko::doc
