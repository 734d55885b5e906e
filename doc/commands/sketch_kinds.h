#pragma once
// The sketch command kinds, one function each, that the document's sketch dispatch calls. Each
// checks its command in its fixed order, then changes the sketch and fills the run's output.
#include "core/error.h"
#include "core/result.h"
#include "doc/model/document.h"

namespace dulko::doc::sketch_kinds {

using Out = Document::RunOutput;

// Creation, entities and the driven circle.
Result<Done, Error> createSketch(Document& d, const Command& c, Out& out);
Result<Done, Error> createSketchOnFace(Document& d, const Command& c, Out& out);
Result<Done, Error> addPoint(Document& d, const Command& c, Out& out);
Result<Done, Error> addLine(Document& d, const Command& c, Out& out);
Result<Done, Error> addArc(Document& d, const Command& c, Out& out);
Result<Done, Error> addCubic(Document& d, const Command& c, Out& out);
Result<Done, Error> addCircle(Document& d, const Command& c, Out& out);
Result<Done, Error> addCircleFree(Document& d, const Command& c, Out& out);

// Rectangles, constraints and dimensions.
Result<Done, Error> addRectangle(Document& d, const Command& c, Out& out);
Result<Done, Error> addConstraint(Document& d, const Command& c, Out& out);
Result<Done, Error> addDimension(Document& d, const Command& c, Out& out);

// Edits and deletion.
Result<Done, Error> setConstruction(Document& d, const Command& c, Out& out);
Result<Done, Error> setPositions(Document& d, const Command& c, Out& out);
Result<Done, Error> deleteItem(Document& d, const Command& c, Out& out);

// Text.
Result<Done, Error> addText(Document& d, const Command& c, Out& out);
Result<Done, Error> setText(Document& d, const Command& c, Out& out);

}  // namespace dulko::doc::sketch_kinds
