#include "geom/exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <BRepTools.hxx>
#include <HeaderSection_FileName.hxx>
#include <Interface_CheckIterator.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_SequenceOfPrinters.hxx>
#include <STEPControl_Writer.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TCollection_HAsciiString.hxx>
#include <Transfer_FinderProcess.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>

#include "geom/exchange_reader.h"
#include "geom/isolate.h"
#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

constexpr char const* kStepTimeStamp = "1970-01-01T00:00:00";
// How the writer begins the name of a product it numbers itself.
constexpr char const* kStepProduct = "Open CASCADE STEP translator ";

Error noSolid() {
  return Error{ErrorCode::InvalidArgument,
               "that STEP file holds no solid — surfaces and curves alone cannot be imported", -1};
}

// The STEP writer keeps process-wide state (the default messenger, its static parameters): one
// export at a time. Imports run in the reader program and need no lock.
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

// The reader program's answer for bytes of the given kind ("step" or "brep"); its limits are
// passed as arguments, and it sets them on itself before it reads.
IsolatedRun runReader(char const* kind, std::string const& bytes) {
  std::string program = readerPath();
  if (program.empty()) return IsolatedRun{};
  IsolationLimits limits = limitsFor(bytes.size());
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.0f", std::ceil(limits.cpuSeconds));
  return runIsolated({program, kind, cpu, std::to_string(limits.memoryBytes)}, bytes, limits);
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

// The number a product's name ends with ("1", or "1.2" for a solid of the assembly "1"), and the
// name without it; false for a name the host gave, which carries no counter.
bool productNumber(Handle(TCollection_HAsciiString) const& name, std::string& stem, std::string& number) {
  if (name.IsNull()) return false;
  std::string const text = name->ToCString();
  if (text.rfind(kStepProduct, 0) != 0) return false;
  std::size_t const space = text.rfind(' ');
  std::string const tail = text.substr(space + 1);
  if (tail.empty() || tail.find_first_not_of("0123456789.") != std::string::npos) return false;
  stem = text.substr(0, space + 1);
  number = tail;
  return true;
}

Handle(StepBasic_Product) productOf(Handle(StepBasic_ProductDefinition) const& definition) {
  if (definition.IsNull() || definition->Formation().IsNull()) return Handle(StepBasic_Product)();
  return definition->Formation()->OfProduct();
}

// The writer stamps the header with the clock, and numbers the products it makes and the links
// of a body's solids to their assembly with counters that live as long as the process: the same
// bodies exported twice, or after another export, would differ. The stamp is fixed; each product
// is numbered by its place among the file's products, a solid of an assembly after the number of
// its assembly ("1.2"), and each link by its place among the links, as the first export of a
// process numbers them.
bool repeatable(Handle(StepData_StepModel) const& model) {
  Handle(HeaderSection_FileName) name =
      Handle(HeaderSection_FileName)::DownCast(model->HeaderEntity(STANDARD_TYPE(HeaderSection_FileName)));
  if (name.IsNull()) return false;
  name->SetTimeStamp(new TCollection_HAsciiString(kStepTimeStamp));
  std::map<StepBasic_Product const*, int> place;
  std::map<StepBasic_Product const*, StepBasic_Product const*> assemblyOf;
  std::vector<Handle(StepBasic_Product)> products;
  int link = 0;
  for (int i = 1; i <= model->NbEntities(); ++i) {
    Handle(Standard_Transient) const entity = model->Value(i);
    if (Handle(StepBasic_Product) made = Handle(StepBasic_Product)::DownCast(entity); !made.IsNull()) {
      products.push_back(made);
      place[made.get()] = static_cast<int>(products.size());
      continue;
    }
    Handle(StepRepr_NextAssemblyUsageOccurrence) const usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(entity);
    if (usage.IsNull()) continue;
    usage->SetId(new TCollection_HAsciiString(std::to_string(++link).c_str()));
    Handle(StepBasic_Product) const assembly = productOf(usage->RelatingProductDefinition());
    Handle(StepBasic_Product) const part = productOf(usage->RelatedProductDefinition());
    if (!assembly.IsNull() && !part.IsNull()) assemblyOf[part.get()] = assembly.get();
  }
  for (Handle(StepBasic_Product) const& made : products) {
    // A solid's number follows its assembly's; the chain is walked without recursion and
    // bounded by the number of products.
    std::string number = std::to_string(place[made.get()]);
    StepBasic_Product const* at = made.get();
    for (std::size_t depth = 0; depth < products.size(); ++depth) {
      auto const up = assemblyOf.find(at);
      if (up == assemblyOf.end()) break;
      at = up->second;
      number = std::to_string(place[at]) + "." + number;
    }
    for (bool const id : {false, true}) {
      std::string stem, was;
      if (!productNumber(id ? made->Id() : made->Name(), stem, was)) continue;
      Handle(TCollection_HAsciiString) const now = new TCollection_HAsciiString((stem + number).c_str());
      if (id) {
        made->SetId(now);
      } else {
        made->SetName(now);
      }
    }
  }
  return true;
}

// A STEP file opens with its keyword "ISO-10303-21;", after blanks and comments at most. Bytes
// that do not are no STEP, and are told so even where the reader cannot be started.
bool opensAsStep(std::string const& bytes) {
  std::size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (;;) {
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    if (bytes.compare(i, 2, "/*") != 0) break;
    std::size_t const end = bytes.find("*/", i + 2);
    if (end == std::string::npos) return false;
    i = end + 2;
  }
  return bytes.compare(i, 13, "ISO-10303-21;") == 0;
}

}  // namespace

Result<std::vector<ShapePtr>> importStep(std::string const& bytes) {
  if (bytes.empty()) return Error{ErrorCode::InvalidArgument, "the STEP file is empty", -1};
  if (!opensAsStep(bytes)) {
    return Error{ErrorCode::InvalidArgument,
                 "those bytes are no STEP file: a STEP file begins with 'ISO-10303-21;' — pass the bytes of a "
                 ".step or .stp file",
                 -1};
  }
  char const* failure = "the kernel could not read STEP";
  IsolatedRun run = runReader("step", bytes);
  if (run.status == IsolatedStatus::unavailable) {
    return kernelError("the STEP reader could not be started — install dulko_reader beside the program or the "
                       "library, or name it in DULKO_READER");
  }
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
    if (!shapesOfAnswer(run.output, solids)) return kernelError(failure);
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
    if (!repeatable(model)) return kernelError("the kernel could not write the STEP data");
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
  IsolatedRun run = runReader("brep", text);
  if (run.status != IsolatedStatus::ok || run.output.empty()) return kernelError(failure);
  if (run.output[0] == kAnswerUnreadable) return kernelError("the stored shape could not be read back");
  if (run.output[0] != kAnswerOk) return kernelError(failure);
  return kernelGuard(failure, [&]() -> Result<ShapePtr> {
    std::vector<TopoDS_Shape> shapes;
    if (!shapesOfAnswer(run.output, shapes) || shapes.size() != 1) return kernelError(failure);
    Shape value;
    // A solid stored inside out (written so elsewhere, or by an older version) is turned the way
    // a mirror turns one: every query and Boolean takes a solid's faces to look out of it.
    value.shape = solidsOutward(shapes.front());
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
