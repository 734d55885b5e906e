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

}  // namespace dulko::doc
