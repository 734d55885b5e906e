#pragma once
// What an undo changes, read before and after it, so that the redo writes back exactly what the
// undo took instead of running the command again on a document that may not be regenerated.
#include <memory>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/history/history_record.h"

namespace dulko::doc {

class Document;

class UndoWatch {
 public:
  // Reads what undoing `inverse` (after writing back `settled`, and before writing back
  // `beforeRedo`) can change, as it stands now.
  UndoWatch(const Document& document, const Inverse& inverse, const std::vector<SettledSketch>& settled,
            const std::vector<SettledSketch>& beforeRedo);
  // Reads what writing `patch` back changes: finish then gives what takes that back.
  UndoWatch(const Document& document, const RedoPatch& patch);
  ~UndoWatch();
  UndoWatch(const UndoWatch&) = delete;
  UndoWatch& operator=(const UndoWatch&) = delete;

  // Once the undo is done: what it changed, as it stood before.
  RedoPatch finish(const Document& document);

 private:
  struct Before;
  void read(const Document& document);  // the values of the keys chosen
  std::unique_ptr<Before> before_;
};

// Writes a patch back; the dirty marks are the caller's. A refusal can leave part of it written.
Result<Done, Error> applyRedoPatch(Document& document, const RedoPatch& patch);

// Writes into `inverse` the definitions and names of the symbols it gives back as they stand
// now, on the document it gives back: an undo record always speaks the names of its moment.
// Whether anything changed.
bool renewSymbolTexts(const Document& document, Inverse& inverse);

}  // namespace dulko::doc
