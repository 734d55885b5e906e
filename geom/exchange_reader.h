#pragma once
// The reading half of STEP and BREP import, run by the reader program (geom/reader/) on
// untrusted bytes, and the form of its answer. Internal to geom/.
#include <string>
#include <vector>

class TopoDS_Shape;

namespace dulko::geom::detail {

// What the reader answers, in the first byte of its answer.
enum ReaderAnswer : char {
  kAnswerOk = '0',
  kAnswerUnreadable = '1',  // STEP: not readable; BREP: the text gives no shape
  kAnswerNothing = '2',     // STEP: nothing transferred
  kAnswerNoSolid = '3',     // STEP: no solid
  kAnswerKernel = '4',      // a kernel failure
};

// The import of STEP bytes up to the list of solids: the answer byte, then each solid in the
// kernel's binary form.
std::string readStepAnswer(std::string const& bytes);

// The shape of a BREP text: the answer byte, then the shape in the kernel's binary form.
std::string readBrepAnswer(std::string const& text);

// The shapes of an answer after its first byte; false when the framing or a shape is broken.
bool shapesOfAnswer(std::string const& answer, std::vector<TopoDS_Shape>& shapes);

}  // namespace dulko::geom::detail
