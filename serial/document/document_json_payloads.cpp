// Payload dispatch by feature kind, and the payload writers of the kinds other than sketches.
#include "serial/document/document_json_payloads.h"

#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "serial/document/document_json.h"
#include "serial/document/document_json_reader.h"
#include "serial/document/document_json_refs.h"
#include "serial/document/document_json_writer.h"

namespace dulko::serial {

namespace {

using doc::FeatureKind;

// Chooses, for each feature, the code that writes its payload as JSON members and the code that
// reads it back. Writing dispatches on the record type held in the payload variant, reading on the
// feature's kind, so kinds that share a record, such as move and copy, share a reader too. Each
// writer appends finished member texts to the vector it is given, and the order of appending is
// the order in the file. What a writer leaves out must be something the matching reader accepts as
// missing, so the two have to change together.
template <class P, class F>
bool readInto(doc::Feature& feature, F&& read) {
  // Read into a local record first, so the feature's payload is replaced only when the whole read
  // has succeeded.
  P payload;
  if (!read(payload)) return false;
  feature.payload = std::move(payload);
  return true;
}

}  // namespace

void writePayloadMembers(const doc::Feature& f, std::vector<std::string>& m) {
  // The held type decides, not f.kind, so the two must agree or the members will not fit the kind
  // word already written. A record type without a branch here compiles and writes nothing, so a
  // new one needs its own branch.
  std::visit(
      [&m](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, doc::SketchPayload>) {
          for (std::string& member : writeSketchMembers(p, 6)) m.push_back(std::move(member));
        } else if constexpr (std::is_same_v<P, doc::ExtrudePayload>) {
          writeExtrudeMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::RevolvePayload>) {
          writeRevolveMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::SweepPayload>) {
          writeSweepMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::ThreadPayload>) {
          writeThreadMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::BevelPayload>) {
          writeBevelMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::ShellPayload>) {
          writeShellMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::CombinePayload>) {
          writeCombineMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::RemovePayload>) {
          writeRemoveMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::TransformPayload>) {
          writeTransformMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::PatternPayload>) {
          writePatternMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::MirrorPayload>) {
          writeMirrorMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::PlanePayload>) {
          writePlaneMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::CanvasPayload>) {
          writeCanvasMembers(p, m);
        } else if constexpr (std::is_same_v<P, doc::ImportPayload>) {
          writeImportMembers(p, m);
        }
      },
      f.payload);
}

bool readPayload(Reader& r, const JsonValue& o, doc::Feature& f) {
  // The caller must have set f.kind already; it selects both the record type and the reader.
  const FeatureKind k = f.kind;
  switch (k) {
    case FeatureKind::sketch:
      // The record is bound as a doc::Sketch here, the type readSketch takes, while the other
      // lambdas pass on the payload type itself.
      return readInto<doc::SketchPayload>(f, [&](doc::Sketch& p) { return r.readSketch(o, p); });
    case FeatureKind::extrude:
      return readInto<doc::ExtrudePayload>(f, [&](auto& p) { return r.readExtrude(o, p); });
    case FeatureKind::plane:
      return readInto<doc::PlanePayload>(f, [&](auto& p) { return r.readPlane(o, p); });
    case FeatureKind::revolve:
      return readInto<doc::RevolvePayload>(f, [&](auto& p) { return r.readRevolve(o, p); });
    case FeatureKind::combine:
      return readInto<doc::CombinePayload>(f, [&](auto& p) { return r.readCombine(o, p); });
    case FeatureKind::fillet:
    case FeatureKind::chamfer:
      // The flag changes only the wording of the messages; both kinds obey the same rules.
      return readInto<doc::BevelPayload>(f, [&](auto& p) { return r.readBevel(o, p, k == FeatureKind::chamfer); });
    case FeatureKind::shell:
      return readInto<doc::ShellPayload>(f, [&](auto& p) { return r.readShell(o, p); });
    case FeatureKind::move:
    case FeatureKind::copy:
      return readInto<doc::TransformPayload>(f, [&](auto& p) { return r.readTransform(o, p, k == FeatureKind::copy); });
    case FeatureKind::pattern:
      return readInto<doc::PatternPayload>(f, [&](auto& p) { return r.readPattern(o, p); });
    case FeatureKind::import:
    case FeatureKind::paste:
      return readInto<doc::ImportPayload>(f, [&](auto& p) { return r.readImport(o, p); });
    case FeatureKind::sweep:
      return readInto<doc::SweepPayload>(f, [&](auto& p) { return r.readSweep(o, p); });
    case FeatureKind::thread:
      return readInto<doc::ThreadPayload>(f, [&](auto& p) { return r.readThread(o, p); });
    case FeatureKind::mirror:
      return readInto<doc::MirrorPayload>(f, [&](auto& p) { return r.readMirror(o, p); });
    case FeatureKind::canvas:
      return readInto<doc::CanvasPayload>(f, [&](auto& p) { return r.readCanvas(o, p); });
    case FeatureKind::remove:
      return readInto<doc::RemovePayload>(f, [&](auto& p) { return r.readRemove(o, p); });
  }
  // The switch has no default label, which lets compilers warn when a new kind has no case. This
  // line only answers for a value outside the cases above.
  return false;
}

// --- Writers ---
// Every array of references is laid out at indentation 4, in line with its key at 6 spaces.

namespace {

// Writes the reference without looking whether it is set, so callers test first when it is
// optional.
std::string refMember(std::string_view name, const doc::Ref& ref) { return key(name) + writeRef(ref); }

std::string refsMember(std::string_view name, const std::vector<doc::Ref>& refs, bool keepEmpty) {
  std::vector<std::string> items;
  items.reserve(refs.size());
  for (const doc::Ref& r : refs) items.push_back(writeRef(r));
  // With keepEmpty the member is pushed even for an empty list, as for faces, edges and seeds,
  // whose readers refuse a missing member. Without it the callers pass the result through add.
  return arrayMember(name, items, 4, keepEmpty);
}

void add(std::vector<std::string>& m, std::string text) {
  // An empty text stands for a member to leave out, which lets the writers chain optional members
  // without a test at each one.
  if (!text.empty()) m.push_back(std::move(text));
}

void addIds(std::vector<std::string>& m, std::initializer_list<std::pair<const char*, Id>> ids) {
  for (const auto& [name, id] : ids) add(m, idMember(name, id));
}

template <class Payload, std::size_t N>
void addIds(std::vector<std::string>& m, const Payload& p, const IdMembers<Payload, N>& members) {
  // Walks the same table that claimAll reads from, so the names and their order cannot drift apart
  // between writing and reading.
  for (const auto& [name, member] : members) add(m, idMember(name, p.*member));
}

void addBodyOperation(std::vector<std::string>& m, doc::ExtrudeOp op, const std::vector<doc::Ref>& targets) {
  m.push_back(stringMember("op", doc::extrudeOpWord(op)));
  // A new body has no targets and so gets no "targets" member, which readBodyOperation takes as an
  // empty list.
  add(m, refsMember("targets", targets, false));
}

}  // namespace

void writeExtrudeMembers(const doc::ExtrudePayload& p, std::vector<std::string>& m) {
  m.push_back(writeProfiles(p.profiles, 4));
  add(m, idMember("distance", p.distance));
  // A plain one-sided extrude has no "direction" member. The reader then leaves the field alone,
  // so the round trip relies on a fresh payload starting as oneSide; the two extents rely on
  // distance in the same way.
  if (p.direction != doc::ExtrudeDirection::oneSide) {
    m.push_back(stringMember("direction", doc::extrudeDirectionWord(p.direction)));
  }
  add(m, idMember("distance2", p.distance2));
  if (p.extent != doc::ExtrudeExtent::distance) m.push_back(stringMember("extent", doc::extrudeExtentWord(p.extent)));
  // Written only for a side that stops at an object, because readExtrude refuses the member on any
  // other side.
  if (p.extent == doc::ExtrudeExtent::toObject) m.push_back(refMember("to", p.to));
  if (p.extent2 != doc::ExtrudeExtent::distance) {
    m.push_back(stringMember("extent2", doc::extrudeExtentWord(p.extent2)));
  }
  if (p.extent2 == doc::ExtrudeExtent::toObject) m.push_back(refMember("to2", p.to2));
  add(m, boolMember("reversed", p.reversed));
  addBodyOperation(m, p.op, p.targets);
}

void writeRevolveMembers(const doc::RevolvePayload& p, std::vector<std::string>& m) {
  m.push_back(writeProfiles(p.profiles, 4));
  m.push_back(refMember("axis", p.axis));
  add(m, idMember("angle", p.angle));
  addBodyOperation(m, p.op, p.targets);
}

void writeSweepMembers(const doc::SweepPayload& p, std::vector<std::string>& m) {
  m.push_back(writeProfiles(p.profiles, 4));
  m.push_back(refMember("path", p.path));
  addBodyOperation(m, p.op, p.targets);
}

void writeThreadMembers(const doc::ThreadPayload& p, std::vector<std::string>& m) {
  m.push_back(refsMember("faces", p.faces, true));
  addIds(m, {{"pitch", p.pitch}, {"length", p.length}, {"offset", p.offset}});
  add(m, boolMember("leftHanded", p.leftHanded));
  add(m, boolMember("reversed", p.reversed));
}

void writeBevelMembers(const doc::BevelPayload& p, std::vector<std::string>& m) {
  m.push_back(refsMember("edges", p.edges, true));
  add(m, idArrayMember("flats", p.flats));
  // Written as "size" for fillets and chamfers alike, although readBevel takes "radius" as well.
  add(m, idMember("size", p.size));
}

void writeShellMembers(const doc::ShellPayload& p, std::vector<std::string>& m) {
  m.push_back(refsMember("faces", p.faces, true));
  add(m, idMember("thickness", p.thickness));
}

void writeCombineMembers(const doc::CombinePayload& p, std::vector<std::string>& m) {
  // The bodies to fold are the operands themselves, so addBodyOperation with its "targets" does
  // not fit here.
  m.push_back(stringMember("op", doc::extrudeOpWord(p.op)));
  add(m, refsMember("bodies", p.bodies, false));
}

void writeRemoveMembers(const doc::RemovePayload& p, std::vector<std::string>& m) {
  m.push_back(refsMember("bodies", p.bodies, true));
}

void writeTransformMembers(const doc::TransformPayload& p, std::vector<std::string>& m) {
  m.push_back(refsMember("bodies", p.bodies, true));
  // readTransform requires each of these six members, unlike the optional dimensions of an extrude
  // or a thread.
  addIds(m, p, kPlacementMembers<doc::TransformPayload>);
}

namespace {

void addSeeds(std::vector<std::string>& m, const std::vector<doc::Ref>& seeds, const std::vector<doc::Ref>& targets,
              bool mintsBody, bool bodies) {
  // The counterpart of readPatternSeeds, shared by patterns and mirrors so that both keep the same
  // layout.
  m.push_back(refsMember("seeds", seeds, true));
  add(m, refsMember("targets", targets, false));
  add(m, boolMember("mintsBody", mintsBody));
  add(m, boolMember("bodies", bodies));
}

}  // namespace

void writePatternMembers(const doc::PatternPayload& p, std::vector<std::string>& m) {
  addSeeds(m, p.seeds, p.targets, p.mintsBody, p.bodies);
  add(m, idMember("count", p.count));
  // A set axis makes the pattern circular. The reader decides by the presence of "axis" and then
  // claims an angle instead of the grid steps, so only one of the two sets is written.
  if (p.axis.anchor != kNoId) {
    m.push_back(refMember("axis", p.axis));
    add(m, idMember("angle", p.angle));
    return;
  }
  addIds(m, p, kGridStepMembers);
}

void writeMirrorMembers(const doc::MirrorPayload& p, std::vector<std::string>& m) {
  addSeeds(m, p.seeds, p.targets, p.mintsBody, p.bodies);
  m.push_back(refMember("plane", p.plane));
  // Only a join is written; a new body is what the reader is left with when "op" is missing,
  // provided a fresh payload starts that way.
  if (p.op == doc::ExtrudeOp::join) m.push_back(stringMember("op", "join"));
}

void writePlaneMembers(const doc::PlanePayload& p, std::vector<std::string>& m) {
  // The kind itself is not written. readPlane infers it from the members, testing for "path", then
  // "between", and taking anything else as an offset plane, so no branch may write a member that
  // marks another.
  switch (p.kind) {
    case doc::PlaneKind::alongPath:
      m.push_back(refMember("path", p.path));
      add(m, boolMember("reversed", p.reversed));
      add(m, idMember("position", p.position));
      return;
    case doc::PlaneKind::between:
      m.push_back(arrayMember("between", {writeRef(p.between[0]), writeRef(p.between[1])}, 4, true));
      return;
    default:
      m.push_back(intMember("parent", p.parent));
      addIds(m, p, kPlacementMembers<doc::PlanePayload>);
  }
}

void writeCanvasMembers(const doc::CanvasPayload& p, std::vector<std::string>& m) {
  m.push_back(stringMember("image", p.image));
  if (!p.file.empty()) m.push_back(stringMember("file", p.file));
  // Exactly one host is written, since readCanvas refuses a canvas with both members or with
  // neither.
  if (p.face.anchor != kNoId) {
    m.push_back(refMember("face", p.face));
  } else {
    m.push_back(intMember("plane", p.plane));
  }
  addIds(m, p, kCanvasMembers);
}

void writeImportMembers(const doc::ImportPayload& p, std::vector<std::string>& m) {
  m.push_back(stringMember("shape", p.shape));
  // Both the source and the file name are optional to the reader, while the shape digest is
  // required.
  if (!p.source.empty()) m.push_back(stringMember("source", p.source));
  if (!p.file.empty()) m.push_back(stringMember("file", p.file));
}

}  // namespace dulko::serial
