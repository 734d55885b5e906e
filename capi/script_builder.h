#pragma once
// Turns the command statements of a script into unsubmitted commands of the C interface, keeping
// the names the script has bound and the selection its caller offered. It reads the engine
// through the public dk_ functions (and the body's faces along a direction through one internal
// query), so the engine's own script runner and a replay driven from outside share it. It never
// submits and never binds captures: its callers do both.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capi/dulko.h"
#include "expr/units.h"
#include "serial/script/script.h"

namespace dulko::facade {

// A name that an input line bound to a face of a body.
struct FaceBinding {
  std::uint64_t body = 0;  // the id of the feature that made the body
  std::uint32_t face = 0;  // counted from 0 in the geometry layer's face order
};

// One element of a selection made outside the script.
struct Offered {
  serial::InputKind kind = serial::InputKind::None;
  std::uint64_t id = 0;     // the body, sketch or plane; for a face its body
  std::uint32_t extra = 0;  // the face index of a face, else 0
  bool taken = false;       // an input line has bound it
};

// The smallest cosine between a face's normal and a facing direction that counts as facing it.
inline constexpr double kFacingCosine = 0.999998;

// One script's bindings over one engine. Members are read and written by the callers; a name is
// bound in at most one of `names` and `faces` by `takeInput` (captures go into `names` only).
class ScriptBuilder {
 public:
  explicit ScriptBuilder(DkEngine* engine = nullptr) : engine(engine) {}

  DkEngine* engine = nullptr;  // borrowed; may be null
  std::uint64_t pending = 0;   // the parameter the last built "param" line re-expresses, else 0
  std::map<std::string, std::uint64_t> names;
  std::map<std::string, FaceBinding> faces;
  std::vector<Offered> offered;  // in offering order
  std::string error;             // the last failure's message; empty when none
  int errorStatus = 0;           // that failure's status when it is not invalid-argument, else 0

  // The id of an operand: its number when written as one (0 when absent), else its bound id.
  bool resolve(const serial::SymbolRef& ref, std::uint64_t& id);
  // The face binding of a $name; null for a number or a name without one.
  const FaceBinding* faceBinding(const serial::SymbolRef& ref) const;
  // The unit of a "param" or "dim" line in the engine's numbering; above 3 means length.
  static expr::Unit unitOf(expr::Unit unit);
  // True for an id of the engine's parameter list (dimensions are not parameters).
  bool isParameter(std::uint64_t id) const;

  void offer(serial::InputKind kind, std::uint64_t id, std::uint32_t extra);
  // Whether the offer can stand for an input line of that kind; `reason` says why not.
  bool accepts(serial::InputKind kind, const Offered& offer, std::string& reason) const;
  // Binds an input line to the first fitting untaken offer, in offering order.
  bool takeInput(const serial::InputClause& input);

  // The command of one command line, owned by the caller; null with `error` set, or left empty
  // for a wrong count of expressions, clauses or sides, an unknown kind, or a refused constructor.
  DkCommand* build(const serial::CommandStatement& statement);

  // The face index a face clause names on `body` (its symbol already resolved to it).
  bool resolveFace(const serial::ProfileClause& clause, std::uint64_t body, std::uint32_t& face);
  // The same for a face a command picks: one named by its direction is refused, as the engine
  // refuses picks by ordinal, while an undo or redo has left the body unlike its last pump.
  bool pickFace(const serial::ProfileClause& clause, std::uint64_t body, std::uint32_t& face);
  // The plane or face reference of a plane side; `out` is written only on success.
  bool resolvePlaneSide(const serial::PlaneSideClause& side, DkRef& out);
};

}  // namespace dulko::facade
