// Payload dispatch by feature kind, and the payload slots of the kinds other than sketches.
#include "serial/document_json_payloads.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "serial/document_json.h"
#include "serial/document_json_reader.h"

namespace dulko::serial {

namespace {

using doc::FeatureKind;

// Chooses how a feature's payload is written to and read from JSON. Writing visits the payload
// variant, so the record held there decides which writer appends its strings to the caller's list.
// Reading goes the other way: the feature's kind selects a record type, and this helper builds a
// local record, lets the matching reader fill it and stores it in the feature. The kind must
// therefore be set before reading starts, and kind and record have to stay in step for a feature
// to survive a round trip.
template <class P, class F>
bool readInto(doc::Feature& feature, F&& read) {
  P payload;
  // A refused read returns before the assignment, so the feature keeps the payload it had.
  if (!read(payload)) return false;
  // This assignment selects the variant alternative that writePayloadMembers later tests. A case
  // that named the wrong P would make the feature write as another record.
  feature.payload = std::move(payload);
  return true;
}

}  // namespace

// Only the record in f.payload is looked at, not f.kind. New strings go behind those already in m.
void writePayloadMembers(const doc::Feature& f, std::vector<std::string>& m) {
  std::visit(
      [&m](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        // Branches for other record types are discarded at compile time; a plain if would have to
        // compile each writer call against each record and could not. A record type without a
        // branch still compiles but writes nothing, so a new one needs its own line here.
        if constexpr (std::is_same_v<P, doc::SketchPayload>) {
          // The sketch writer hands back a list instead of appending to m. Its strings are moved
          // over one by one, in order, and the non-const reference is what lets the move take
          // effect.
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
          // Fillets and chamfers share this record, just as moves and copies share the transform
          // record and imports and pastes the import record.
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

// Returns false when the record's reader refuses the object or when the kind matches no case;
// f.payload is unchanged either way.
bool readPayload(Reader& r, const JsonValue& o, doc::Feature& f) {
  const FeatureKind k = f.kind;
  switch (k) {
    case FeatureKind::sketch:
      // This lambda names doc::Sketch, so a SketchPayload must bind to that reference. The generic
      // lambdas of the other cases accept whatever record readInto creates.
      return readInto<doc::SketchPayload>(f, [&](doc::Sketch& p) { return r.readSketch(o, p); });
    case FeatureKind::extrude:
      return readInto<doc::ExtrudePayload>(f, [&](auto& p) { return r.readExtrudePayload(o, p); });
    case FeatureKind::plane:
      return readInto<doc::PlanePayload>(f, [&](auto& p) { return r.readPlanePayload(o, p); });
    case FeatureKind::revolve:
      return readInto<doc::RevolvePayload>(f, [&](auto& p) { return r.readRevolvePayload(o, p); });
    case FeatureKind::combine:
      return readInto<doc::CombinePayload>(f, [&](auto& p) { return r.readCombinePayload(o, p); });
    case FeatureKind::fillet:
    case FeatureKind::chamfer:
      // Two kinds lead to one record type, so the kind is passed along for the reader to tell them
      // apart.
      return readInto<doc::BevelPayload>(f, [&](auto& p) { return r.readBevelPayload(o, k, p); });
    case FeatureKind::shell:
      return readInto<doc::ShellPayload>(f, [&](auto& p) { return r.readShellPayload(o, p); });
    case FeatureKind::move:
    case FeatureKind::copy:
      return readInto<doc::TransformPayload>(f, [&](auto& p) { return r.readTransformPayload(o, k, p); });
    case FeatureKind::pattern:
      return readInto<doc::PatternPayload>(f, [&](auto& p) { return r.readPatternPayload(o, p); });
    case FeatureKind::import:
    case FeatureKind::paste:
      return readInto<doc::ImportPayload>(f, [&](auto& p) { return r.readImportPayload(o, k, p); });
    case FeatureKind::sweep:
      return readInto<doc::SweepPayload>(f, [&](auto& p) { return r.readSweepPayload(o, p); });
    case FeatureKind::thread:
      return readInto<doc::ThreadPayload>(f, [&](auto& p) { return r.readThreadPayload(o, p); });
    case FeatureKind::mirror:
      return readInto<doc::MirrorPayload>(f, [&](auto& p) { return r.readMirrorPayload(o, p); });
    case FeatureKind::canvas:
      return readInto<doc::CanvasPayload>(f, [&](auto& p) { return r.readCanvasPayload(o, p); });
    case FeatureKind::remove:
      return readInto<doc::RemovePayload>(f, [&](auto& p) { return r.readRemovePayload(o, p); });
  }
  // Reached only when the kind holds a value outside the cases. Leaving out a default lets a
  // compiler that checks enum switches point at a kind added later.
  return false;
}

// --- Payload slots ---
// The members of these kinds are not written or read yet: each writer adds nothing and each
// reader gives the kind's empty record, so a feature of such a kind keeps its common members.

void writeExtrudeMembers(const doc::ExtrudePayload&, std::vector<std::string>&) {}
void writeRevolveMembers(const doc::RevolvePayload&, std::vector<std::string>&) {}
void writeSweepMembers(const doc::SweepPayload&, std::vector<std::string>&) {}
void writeThreadMembers(const doc::ThreadPayload&, std::vector<std::string>&) {}
void writeBevelMembers(const doc::BevelPayload&, std::vector<std::string>&) {}
void writeShellMembers(const doc::ShellPayload&, std::vector<std::string>&) {}
void writeCombineMembers(const doc::CombinePayload&, std::vector<std::string>&) {}
void writeRemoveMembers(const doc::RemovePayload&, std::vector<std::string>&) {}
void writeTransformMembers(const doc::TransformPayload&, std::vector<std::string>&) {}
void writePatternMembers(const doc::PatternPayload&, std::vector<std::string>&) {}
void writeMirrorMembers(const doc::MirrorPayload&, std::vector<std::string>&) {}
void writePlaneMembers(const doc::PlanePayload&, std::vector<std::string>&) {}
void writeCanvasMembers(const doc::CanvasPayload&, std::vector<std::string>&) {}
void writeImportMembers(const doc::ImportPayload&, std::vector<std::string>&) {}

// The true result makes readInto go on and store the record; false would make readPayload fail for
// the feature.
bool Reader::readExtrudePayload(const JsonValue&, doc::ExtrudePayload&) { return true; }
bool Reader::readRevolvePayload(const JsonValue&, doc::RevolvePayload&) { return true; }
bool Reader::readSweepPayload(const JsonValue&, doc::SweepPayload&) { return true; }
bool Reader::readThreadPayload(const JsonValue&, doc::ThreadPayload&) { return true; }
bool Reader::readBevelPayload(const JsonValue&, doc::FeatureKind, doc::BevelPayload&) { return true; }
bool Reader::readShellPayload(const JsonValue&, doc::ShellPayload&) { return true; }
bool Reader::readCombinePayload(const JsonValue&, doc::CombinePayload&) { return true; }
bool Reader::readRemovePayload(const JsonValue&, doc::RemovePayload&) { return true; }
bool Reader::readTransformPayload(const JsonValue&, doc::FeatureKind, doc::TransformPayload&) { return true; }
bool Reader::readPatternPayload(const JsonValue&, doc::PatternPayload&) { return true; }
bool Reader::readMirrorPayload(const JsonValue&, doc::MirrorPayload&) { return true; }
bool Reader::readPlanePayload(const JsonValue&, doc::PlanePayload&) { return true; }
bool Reader::readCanvasPayload(const JsonValue&, doc::CanvasPayload&) { return true; }
bool Reader::readImportPayload(const JsonValue&, doc::FeatureKind, doc::ImportPayload&) { return true; }

}  // namespace dulko::serial
