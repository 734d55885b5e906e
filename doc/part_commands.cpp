#include "doc/document.h"

namespace dulko::doc {

// Stands in for the part, relation, accept and re-host commands until they are built here; every
// such command is refused and changes nothing.
Result<Done, Error> Document::runPartCommand(const Command&, const CommandRecord*, RunOutput&) {
  return makeError(ErrorCode::InvalidArgument, "this command is not available yet");
}

}  // namespace dulko::doc
