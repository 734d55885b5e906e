// Fuzzing entry point of the document reader: libFuzzer calls it with arbitrary bytes (built with
// DULKO_LIBFUZZER), and the test suite replays the seed corpus and mutated documents through it.
// Any fault aborts: a crash, a refusal with another code or a position outside the text, or an
// accepted record that breaks what the reader promises the load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "serial/document/document_json.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int dulkoReadDocumentFuzz(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = dulko::serial::readDocument(text);
  if (!r.ok()) {
    const dulko::Error& e = *r.error;
    if (e.code == dulko::ErrorCode::DocumentVersion) {
      check(e.position == -1 && e.message == "this project was saved by a newer version of Dulko");
    } else {
      // A symbol's definition that cannot be restored keeps its expression code.
      check(e.code == dulko::ErrorCode::DocumentInvalid || e.code <= dulko::ErrorCode::ExprArgumentCount);
      check(e.position >= 0 && static_cast<std::size_t>(e.position) <= size);
      check(!e.message.empty());
    }
    return 0;
  }
  const dulko::doc::Document::Loaded& l = *r;
  check(l.nextId >= dulko::kFirstDynamicId && !l.parts.empty());
  std::unordered_set<dulko::Id> parts, ids;
  for (const auto& p : l.parts) parts.insert(p.id);
  check(parts.count(l.activePart) == 1);
  for (const auto& f : l.features) {
    check(parts.count(f.part) == 1 && f.id < l.nextId && !f.name.empty());
    check(ids.insert(f.id).second);
    check(dulko::doc::featureKindWord(f.kind) != "");
    if (f.kind == dulko::doc::FeatureKind::sketch) check(f.sketch() != nullptr && f.sketch()->dof == -1);
  }
  for (const auto& s : l.symbols) check(s.id < l.nextId && ids.insert(s.id).second);
  check(l.dimensionCounter != 0 && l.counters[0] != 0 && l.counters[dulko::doc::Document::Loaded::kPartCounter] != 0);
  return 0;
}

#ifdef DULKO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dulkoReadDocumentFuzz(data, size);
}
#endif
