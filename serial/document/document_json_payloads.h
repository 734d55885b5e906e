#pragma once
// The kind dispatch of feature payloads: one writer and one reader per payload record.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "doc/model/feature.h"
#include "serial/document/json.h"

namespace dulko::serial {

struct Reader;

// Dimension members that the reader claims and the writer writes from one list, in file order.
template <class Payload, std::size_t N>
using IdMembers = std::array<std::pair<const char*, Id Payload::*>, N>;

// The placement of an offset datum plane, a move or a copy.
template <class Placed>
inline constexpr IdMembers<Placed, 6> kPlacementMembers = {{{"offsetX", &Placed::offsetX},
                                                             {"offsetY", &Placed::offsetY},
                                                             {"offsetZ", &Placed::offsetZ},
                                                             {"rotateX", &Placed::rotateX},
                                                             {"rotateY", &Placed::rotateY},
                                                             {"rotateZ", &Placed::rotateZ}}};

// The steps and second count of a grid pattern.
inline constexpr IdMembers<doc::PatternPayload, 7> kGridStepMembers = {{{"stepX", &doc::PatternPayload::stepX},
                                                                        {"stepY", &doc::PatternPayload::stepY},
                                                                        {"stepZ", &doc::PatternPayload::stepZ},
                                                                        {"countV", &doc::PatternPayload::countV},
                                                                        {"stepVX", &doc::PatternPayload::stepVX},
                                                                        {"stepVY", &doc::PatternPayload::stepVY},
                                                                        {"stepVZ", &doc::PatternPayload::stepVZ}}};

// Where a canvas sits on its host and how it shows.
inline constexpr IdMembers<doc::CanvasPayload, 5> kCanvasMembers = {{{"offsetU", &doc::CanvasPayload::offsetU},
                                                                     {"offsetV", &doc::CanvasPayload::offsetV},
                                                                     {"angle", &doc::CanvasPayload::angle},
                                                                     {"width", &doc::CanvasPayload::width},
                                                                     {"opacity", &doc::CanvasPayload::opacity}}};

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
