// The dispatch of the sketch tools; each kind lives in its own source file.
#include "doc/model/document.h"
#include "doc/commands/sketch_tool_kinds.h"

namespace dulko::doc {

namespace kinds = sketch_kinds;

// Routes a sketch tool command by its kind to the function that carries it out, and passes back
// that function's result while the function fills the output. Driven and free variants share one
// function, so the whole command is handed on and the slot builder reads the kind again.
Result<Done, Error> Document::runSketchToolCommand(const Command& c, RunOutput& out) {
  switch (c.kind) {
    case CommandKind::SketchFillet:
    case CommandKind::SketchFilletFree: return kinds::fillet(*this, c, out);
    case CommandKind::SketchReverseArc: return kinds::reverseArc(*this, c, out);
    case CommandKind::SketchMirror: return kinds::mirror(*this, c, out);
    case CommandKind::SketchTrim: return kinds::trim(*this, c, out);
    case CommandKind::SketchAddPolygon: return kinds::addPolygon(*this, c, out);
    case CommandKind::SketchAddSlot:
    case CommandKind::SketchAddSlotFree: return kinds::addSlot(*this, c, out);
    case CommandKind::SketchProject: return kinds::project(*this, c, out);
    case CommandKind::SketchPatternGrid: return kinds::patternGrid(*this, c, out);
    case CommandKind::SketchPatternRing: return kinds::patternRing(*this, c, out);
    case CommandKind::SketchOffset: return kinds::offset(*this, c, out);
    // An unlisted kind reports success with nothing changed, so a new tool needs its own case.
    default: break;
  }
  return Done{};
}

}  // namespace dulko::doc
