#pragma once
// How a stored reference, a face identity with its derivation steps, and a profile list are
// written in the document file. Their readers are operations of the Reader.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records/ref.h"
#include "geom/types.h"

namespace dulko::serial {

// File words of face roles and derivation steps. Writers fall back to "none" and "shell" for
// values outside the enumerations.
std::string_view faceRoleWord(FaceRole role);
std::string_view nameStepWord(NameStepKind kind);
// One of the five role words; false for any other word, "none" included (a role is left out).
bool readFaceRole(std::string_view word, FaceRole& out);
std::optional<NameStepKind> nameStepFromWord(std::string_view word);

// The reference as one inline object; face members only on a face reference, edge members only on
// an edge reference.
std::string writeRef(const doc::Ref& ref);

// { "maker", "role", "entities", "steps" } inline, each left out when empty; "{}" when unnamed.
std::string writeFaceIdentity(const FaceIdentity& face);

// `key` then the steps as inline objects on one line; the empty text for no steps.
std::string stepsMember(std::string_view key, const std::vector<NameStep>& steps);

// The member "profiles" as a block array at `indent`, kept when empty.
std::string writeProfiles(const std::vector<doc::Ref>& profiles, int indent);

}  // namespace dulko::serial
