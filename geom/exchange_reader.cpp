#include "geom/exchange_reader.h"

#include <cstdint>
#include <cstring>
#include <ios>
#include <sstream>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "geom/occt_shape.h"

namespace dulko::geom::detail {
namespace {

// Nothing the kernel reports is printed. The reader is a process of its own, so the printers
// need not come back.
void silenceKernel() {
  Handle(Message_Messenger) messenger = Message::DefaultMessenger();
  if (!messenger.IsNull()) messenger->ChangePrinters().Clear();
}

// Shapes cross from the reader in the kernel's binary form: exact and quick to read.
void appendShape(std::string& out, TopoDS_Shape const& shape) {
  std::ostringstream stream(std::ios::out | std::ios::binary);
  BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_CURRENT);
  std::string bytes = stream.str();
  std::uint64_t size = bytes.size();
  out.append(reinterpret_cast<char const*>(&size), sizeof size);
  out += bytes;
}

}  // namespace

std::string readStepAnswer(std::string const& bytes) {
  silenceKernel();
  try {
    STEPControl_Reader reader;
    std::istringstream stream(bytes);
    if (reader.ReadStream("import.step", stream) != IFSelect_RetDone) return std::string(1, kAnswerUnreadable);
    if (reader.TransferRoots() <= 0) return std::string(1, kAnswerNothing);
    TopoDS_Shape result = reader.OneShape();
    if (result.IsNull()) return std::string(1, kAnswerNothing);
    if (!hasSolid(result)) return std::string(1, kAnswerNoSolid);
    // Faces split on one surface and edges split on one curve become one again.
    ShapeUpgrade_UnifySameDomain unify(result, Standard_True, Standard_True, Standard_False);
    unify.Build();
    TopoDS_Shape unified = unify.Shape();
    if (!unified.IsNull() && hasSolid(unified)) result = unified;
    TopTools_IndexedMapOfShape solids;
    TopExp::MapShapes(result, TopAbs_SOLID, solids);
    if (solids.Extent() == 0) return std::string(1, kAnswerNoSolid);
    std::string out(1, kAnswerOk);
    for (int i = 1; i <= solids.Extent(); ++i) appendShape(out, solids(i));
    return out;
  } catch (...) {
    return std::string(1, kAnswerKernel);
  }
}

std::string readBrepAnswer(std::string const& text) {
  silenceKernel();
  // A stream that fails loudly: the kernel's reader loops forever on a text that ends early.
  try {
    std::istringstream stream(text);
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    TopoDS_Shape shape;
    BRep_Builder builder;
    BRepTools::Read(shape, stream, builder);
    if (shape.IsNull()) return std::string(1, kAnswerUnreadable);
    std::string out(1, kAnswerOk);
    appendShape(out, shape);
    return out;
  } catch (std::ios_base::failure const&) {
    return std::string(1, kAnswerUnreadable);
  } catch (...) {
    return std::string(1, kAnswerKernel);
  }
}

bool shapesOfAnswer(std::string const& answer, std::vector<TopoDS_Shape>& shapes) {
  std::size_t at = 1;
  while (at < answer.size()) {
    std::uint64_t size = 0;
    if (answer.size() - at < sizeof size) return false;
    std::memcpy(&size, answer.data() + at, sizeof size);
    at += sizeof size;
    if (answer.size() - at < size) return false;
    std::istringstream stream(answer.substr(at, size), std::ios::in | std::ios::binary);
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    TopoDS_Shape shape;
    BinTools::Read(shape, stream);
    if (shape.IsNull()) return false;
    shapes.push_back(shape);
    at += size;
  }
  return true;
}

}  // namespace dulko::geom::detail
