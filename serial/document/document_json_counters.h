#pragma once
// The name counters of the document file, shared by its writer and reader: the members in file
// order, where the loaded record keeps each, and the reader's rules for them.
#include <cstdint>

#include "doc/model/document.h"
#include "serial/document/document_json_reader.h"

namespace dulko::serial {

inline constexpr int kDimensionCounter = -1;
inline constexpr int kPartCounter = static_cast<int>(doc::Document::Loaded::kPartCounter);

// One name counter of the file: its member, where the record keeps it (a FeatureKind, or the
// two specials), and the rules of the reader.
struct CounterRule {
  const char* member;
  int slot;
  bool zeroRefused;
  bool raised;  // set past the names when behind, instead of refused
};

// File order; the index is also the entry of kNamePrefixes and Reader::highestOrdinals.
inline constexpr CounterRule kCounters[kNamePrefixCount] = {
    {"dimension", kDimensionCounter, true, false},
    {"sketch", 0, true, false},
    {"extrude", 1, true, false},
    {"plane", 2, true, false},
    {"revolve", 3, true, false},
    {"combine", 4, true, false},
    {"fillet", 5, true, false},
    {"chamfer", 6, true, false},
    {"shell", 7, true, true},
    {"move", 8, false, true},
    {"copy", 9, false, true},
    {"import", 11, false, true},
    {"pattern", 10, false, true},
    {"sweep", 12, false, true},
    {"thread", 13, false, true},
    {"mirror", 14, false, true},
    {"canvas", 15, false, true},
    {"remove", 16, false, true},
    {"paste", 17, false, true},
    {"part", kPartCounter, true, false},
};

// Indices into kCounters: the order the reader reads them in, and the order it checks them
// against the names.
inline constexpr int kReadOrder[kNamePrefixCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 16, 19};
inline constexpr int kBehindOrder[kNamePrefixCount] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 12, 15, 16, 17, 18, 10, 11, 13, 14, 7, 19};

}  // namespace dulko::serial
