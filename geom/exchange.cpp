#include "geom/exchange.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <mutex>
#include <sstream>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <Interface_CheckIterator.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_SequenceOfPrinters.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <Transfer_FinderProcess.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>

#include "geom/isolate.h"
#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

// What the reading child answers, in the first byte of its output.
enum Answer : char {
  kAnswerOk = '0',
  kAnswerUnreadable = '1',  // STEP: not readable; BREP: the text gives no shape
  kAnswerNothing = '2',     // STEP: nothing transferred
  kAnswerNoSolid = '3',     // STEP: no solid
  kAnswerKernel = '4',      // a kernel failure
};

Error noSolid() {
  return Error{ErrorCode::InvalidArgument,
               "that STEP file holds no solid — surfaces and curves alone cannot be imported", -1};
}

// The STEP translators keep process-wide state (the default messenger, their static
// parameters): one translation at a time.
std::mutex& translatorMutex() {
  static std::mutex mutex;
  return mutex;
}

// Removes every printer of the kernel's default messenger and puts them back on every path.
class QuietMessenger {
 public:
  QuietMessenger() : messenger_(Message::DefaultMessenger()) {
    if (messenger_.IsNull()) return;
    kept_ = messenger_->Printers();
    messenger_->ChangePrinters().Clear();
  }
  ~QuietMessenger() {
    if (!messenger_.IsNull()) messenger_->ChangePrinters() = kept_;
  }
  QuietMessenger(QuietMessenger const&) = delete;
  QuietMessenger& operator=(QuietMessenger const&) = delete;

 private:
  Handle(Message_Messenger) messenger_;
  Message_SequenceOfPrinters kept_;
};

// Generous bounds for reading untrusted bytes: a real file finishes well inside them, a
// hostile one that loops or swells is stopped.
IsolationLimits limitsFor(std::size_t inputSize) {
  IsolationLimits limits;
  // The kernel's STEP reader can loop for ever on damaged text, so processor time grows with
  // the input: a sound file reads and transfers well inside 10 s plus 8 s per MiB.
  double mebibytes = static_cast<double>(inputSize) / double(1 << 20);
  limits.cpuSeconds = std::min(limits.cpuSeconds, 10.0 + 8.0 * mebibytes);
  std::size_t budget = (std::size_t(4) << 30) + 64 * inputSize;
  limits.memoryBytes = std::min(budget, std::size_t(16) << 30);
  return limits;
}

// Shapes cross from the reading child in the kernel's binary form: exact and quick to read.
void appendShape(std::string& out, TopoDS_Shape const& shape) {
  std::ostringstream stream(std::ios::out | std::ios::binary);
  BinTools::Write(shape, stream, Standard_False, Standard_False, BinTools_FormatVersion_CURRENT);
  std::string bytes = stream.str();
  std::uint64_t size = bytes.size();
  out.append(reinterpret_cast<char const*>(&size), sizeof size);
  out += bytes;
}

// The shapes framed by appendShape after the answer byte; false when the framing is broken.
bool readShapes(std::string const& in, std::vector<TopoDS_Shape>& shapes) {
  std::size_t at = 1;
  while (at < in.size()) {
    std::uint64_t size = 0;
    if (in.size() - at < sizeof size) return false;
    std::memcpy(&size, in.data() + at, sizeof size);
    at += sizeof size;
    if (in.size() - at < size) return false;
    std::istringstream stream(in.substr(at, size), std::ios::in | std::ios::binary);
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    TopoDS_Shape shape;
    BinTools::Read(shape, stream);
    if (shape.IsNull()) return false;
    shapes.push_back(shape);
    at += size;
  }
  return true;
}

// Runs in the reading child: the whole import up to the list of solids.
std::string importInChild(std::string const& bytes) {
  QuietMessenger quiet;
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

// Runs in the reading child: the BREP text read with a stream that fails loudly, since the
// kernel's reader loops forever on a text that ends early.
std::string readBrepInChild(std::string const& text) {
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

// Clears the "checked" flag of every shape record. The kernel sets it when a face is meshed or
// checked, and a read shape starts without it; cleared, the text of a body depends only on its
// geometry and topology, whatever was done with it before.
void clearCheckedFlags(std::string& text) {
  std::size_t at = text.find("\nTShapes ");
  if (at == std::string::npos) return;
  std::size_t previous = std::string::npos;  // start of the line before the current one
  std::size_t line = text.find('\n', at + 1);
  while (line != std::string::npos && line + 1 < text.size()) {
    std::size_t start = line + 1;
    std::size_t end = text.find('\n', start);
    std::size_t stop = end == std::string::npos ? text.size() : end;
    std::size_t last = stop;
    while (last > start && text[last - 1] == ' ') --last;
    // A record ends with its sub-shape line ("... *"), right after its flags line.
    if (last > start && text[last - 1] == '*' && previous != std::string::npos && start - previous == 8) {
      bool flags = true;
      for (std::size_t k = previous; k < previous + 7; ++k) flags = flags && (text[k] == '0' || text[k] == '1');
      if (flags) text[previous + 2] = '0';
    }
    previous = start;
    line = end;
  }
}

}  // namespace

Result<std::vector<ShapePtr>> importStep(std::string const& bytes) {
  if (bytes.empty()) return Error{ErrorCode::InvalidArgument, "the STEP file is empty", -1};
  char const* failure = "the kernel could not read STEP";
  std::lock_guard<std::mutex> lock(translatorMutex());
  IsolatedRun run = runIsolated([&bytes] { return importInChild(bytes); }, limitsFor(bytes.size()));
  if (run.status != IsolatedStatus::ok || run.output.empty()) return kernelError(failure);
  switch (run.output[0]) {
    case kAnswerOk:
      break;
    case kAnswerUnreadable:
      return Error{ErrorCode::InvalidArgument, "that file is not readable as STEP", -1};
    case kAnswerNothing:
      return Error{ErrorCode::InvalidArgument, "that STEP file carries nothing this can build with", -1};
    case kAnswerNoSolid:
      return noSolid();
    default:
      return kernelError(failure);
  }
  return kernelGuard(failure, [&]() -> Result<std::vector<ShapePtr>> {
    std::vector<TopoDS_Shape> solids;
    if (!readShapes(run.output, solids)) return kernelError(failure);
    if (solids.empty()) return noSolid();
    std::vector<ShapePtr> out;
    out.reserve(solids.size());
    for (TopoDS_Shape const& solid : solids) {
      Shape value;
      value.shape = solid;
      out.push_back(makeShapePtr(std::move(value)));
    }
    return out;
  });
}

Result<std::string> exportStep(std::vector<ShapePtr> const& bodies) {
  Error nothing{ErrorCode::LostReference, "nothing to export", -1};
  if (bodies.empty()) return nothing;
  std::lock_guard<std::mutex> lock(translatorMutex());
  // The writer reports its transfer statistics through the default messenger as well.
  QuietMessenger quiet;
  return kernelGuard("the kernel could not write STEP", [&]() -> Result<std::string> {
    STEPControl_Writer writer;
    Handle(XSControl_WorkSession) session = writer.WS();
    // A new messenger starts with a printer to the standard output: take it away.
    Handle(Message_Messenger) silent = new Message_Messenger();
    silent->ChangePrinters().Clear();
    session->TransferWriter()->FinderProcess()->SetMessenger(silent);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      // Bodies are taken in list order: an empty pointer ends the export where it stands.
      if (!bodies[i]) return nothing;
      // The graph of the model is built once, after the last body: rebuilding it after
      // every body costs time that grows with the square of their number.
      bool graph = i + 1 == bodies.size();
      if (writer.Transfer(bodies[i]->shape, STEPControl_AsIs, graph) != IFSelect_RetDone) {
        return kernelError("the kernel could not translate a body to STEP");
      }
    }
    // What the file writer does, into memory: the model's header and data sections.
    Handle(StepData_StepModel) model = writer.Model();
    Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(session->Protocol());
    if (model.IsNull() || protocol.IsNull()) return kernelError("the kernel could not write the STEP data");
    StepData_StepWriter stepWriter(model);
    stepWriter.SendModel(protocol);
    std::ostringstream stream;
    if (!stepWriter.CheckList().IsEmpty(Standard_True) || !stepWriter.Print(stream)) {
      return kernelError("the kernel could not write the STEP data");
    }
    std::string text = stream.str();
    if (text.empty()) return kernelError("the kernel wrote no STEP data");
    return text;
  });
}

Result<ShapePtr> readBrep(std::string const& text, unsigned long maker) {
  if (text.empty()) return Error{ErrorCode::InvalidArgument, "the stored shape is empty", -1};
  char const* failure = "the kernel could not read the stored shape";
  IsolatedRun run = runIsolated([&text] { return readBrepInChild(text); }, limitsFor(text.size()));
  if (run.status != IsolatedStatus::ok || run.output.empty()) return kernelError(failure);
  if (run.output[0] == kAnswerUnreadable) return kernelError("the stored shape could not be read back");
  if (run.output[0] != kAnswerOk) return kernelError(failure);
  return kernelGuard(failure, [&]() -> Result<ShapePtr> {
    std::vector<TopoDS_Shape> shapes;
    if (!readShapes(run.output, shapes) || shapes.size() != 1) return kernelError(failure);
    Shape value;
    value.shape = shapes.front();
    if (maker != 0) {
      std::vector<TopoDS_Face> faces = facesOf(value.shape);
      for (std::size_t k = 0; k < faces.size(); ++k) {
        FaceIdentity identity;
        identity.maker = maker;
        identity.role = FaceRole::imported;
        identity.entities = {static_cast<std::uint64_t>(k + 1)};
        pushName(value.names, faces[k], identity);
      }
    }
    return makeShapePtr(std::move(value));
  });
}

Result<std::string> writeBrep(ShapePtr const& body) {
  if (!body) return Error{ErrorCode::LostReference, "no shape to write", -1};
  return kernelGuard("the kernel could not write the shape", [&]() -> Result<std::string> {
    std::ostringstream stream;
    BRepTools::Write(body->shape, stream, Standard_False, Standard_False, TopTools_FormatVersion_VERSION_1);
    std::string text = stream.str();
    if (text.empty()) return kernelError("the kernel wrote no shape data");
    clearCheckedFlags(text);
    return text;
  });
}

}  // namespace dulko::geom
