#pragma once
// The kind dispatch of feature payloads: one writer and one reader per payload record.
#include <string>
#include <vector>

#include "doc/feature.h"
#include "serial/json.h"

namespace dulko::serial {

struct Reader;

// Appends the payload members of the feature's kind, in file order.
void writePayloadMembers(const doc::Feature& feature, std::vector<std::string>& members);

// Fills `feature.payload` with the record of `feature.kind` read from the feature object.
bool readPayload(Reader& reader, const JsonValue& object, doc::Feature& feature);

// Payload writers of the kinds other than sketches.
void writeExtrudeMembers(const doc::ExtrudePayload& p, std::vector<std::string>& m);
void writeRevolveMembers(const doc::RevolvePayload& p, std::vector<std::string>& m);
void writeSweepMembers(const doc::SweepPayload& p, std::vector<std::string>& m);
void writeThreadMembers(const doc::ThreadPayload& p, std::vector<std::string>& m);
void writeBevelMembers(const doc::BevelPayload& p, std::vector<std::string>& m);
void writeShellMembers(const doc::ShellPayload& p, std::vector<std::string>& m);
void writeCombineMembers(const doc::CombinePayload& p, std::vector<std::string>& m);
void writeRemoveMembers(const doc::RemovePayload& p, std::vector<std::string>& m);
void writeTransformMembers(const doc::TransformPayload& p, std::vector<std::string>& m);
void writePatternMembers(const doc::PatternPayload& p, std::vector<std::string>& m);
void writeMirrorMembers(const doc::MirrorPayload& p, std::vector<std::string>& m);
void writePlaneMembers(const doc::PlanePayload& p, std::vector<std::string>& m);
void writeCanvasMembers(const doc::CanvasPayload& p, std::vector<std::string>& m);
void writeImportMembers(const doc::ImportPayload& p, std::vector<std::string>& m);

}  // namespace dulko::serial
