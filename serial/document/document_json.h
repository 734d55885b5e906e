#pragma once
// The document file: a whole document written as one JSON text, and such a text read back, with
// every member checked, into the record from which the document is rebuilt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/model/document.h"
#include "doc/model/feature.h"
#include "doc/records/sketch.h"

namespace dulko::serial {

inline constexpr std::uint64_t kDocumentVersion = 45;
// The last version whose edge witnesses are measured in the raw frame of their face.
inline constexpr std::uint64_t kRawEdgeWitnessVersion = 44;

// The document file text, ending in one line feed. Cannot fail.
std::string writeDocument(const doc::Document& document);

// The record of an untrusted text, or its first refusal: the parser's error for text that is not
// JSON; ErrorCode::DocumentVersion at -1 for a newer version; otherwise ErrorCode::DocumentInvalid
// with the byte offset of the offending value. Never touches a document.
Result<doc::Document::Loaded> readDocument(std::string_view text);

// The order the symbols are written in: each after every symbol of the table it uses, by walks of
// the ascending ids; symbols caught in a cycle, and their users, last in ascending order.
std::vector<Id> symbolWriteOrder(const expr::SymbolTable& symbols);

// One feature as a block object at indentation 4: common members, then the kind's payload.
std::string writeFeature(const doc::Feature& feature, int indent);

// The low 24 bits as six lower-case hexadecimal digits, most significant first.
std::string hexRgb(std::uint32_t rgb);

// Word to enumerator; false for any other word (the caller reports).
bool readExtrudeOp(std::string_view word, doc::ExtrudeOp& op);
bool readExtrudeExtent(std::string_view word, doc::ExtrudeExtent& extent);

// The sketch's members in file order, for the feature writer to append after its own; the item
// arrays are laid out at `indent` (6 inside a feature of the document).
std::vector<std::string> writeSketchMembers(const doc::Sketch& sketch, int indent);

// The constraint kind's file word; "horizontal" for a value outside the kinds.
const char* constraintKindName(doc::ConstraintKind kind);

}  // namespace dulko::serial
