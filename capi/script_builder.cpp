// The script builder: names, offered inputs, one command per statement, and faces found by
// direction. Everything it knows of the engine comes through the public dk_ functions, but for
// the faces along a direction, which it asks the body for alone rather than describing every face.
#include "capi/script_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "capi/body_faces.h"

namespace dulko::facade {

namespace {

using serial::CommandStatement;
using serial::InputKind;
using serial::PlaneSideClause;
using serial::ProfileClause;
using serial::SymbolRef;
using Kind = doc::CommandKind;

// Turns one parsed script statement into one DkCommand. ScriptBuilder::build clears the state of
// the last statement and runs a Build, which resolves the operands that kinds share and then
// switches on the kind to call the matching dk_cmd_ constructor; a null command means the
// statement was refused. Names are kept in two maps, `names` for plain ids and `faces` for a body
// with a face index, and takeInput moves a name between them so that it has one meaning. Objects
// must be offered before takeInput runs, since it hands them out in the order they came.
template <typename T>
const T* dataOrNull(const std::vector<T>& list) {
  return list.empty() ? nullptr : list.data();
}

std::uint32_t sizeOf(const auto& list) { return static_cast<std::uint32_t>(list.size()); }

// Used for optional texts: one the statement leaves empty reaches the constructor as null instead
// of as an empty string.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// %g of the "C" locale whatever the process has set: directions end up in messages that scripts
// and reports compare.
std::string formatG(double value) {
  char buffer[64];
  // Six significant digits, shortest form: 0.70710678 becomes "0.707107" and 1 becomes "1". The
  // longest such text, like "-1.23457e-308", is far below 64 characters, so the result needs no
  // overflow check.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, written.ptr);
}

std::string describeBody(const SymbolRef& symbol) {
  // A body is named the way the script wrote it: "body $lid" for a bound name, "body 12" for a
  // bare id.
  return symbol.name.empty() ? "body " + std::to_string(symbol.id) : "body $" + symbol.name;
}

std::string describeFacing(const std::array<double, 3>& facing) {
  return "facing (" + formatG(facing[0]) + ", " + formatG(facing[1]) + ", " + formatG(facing[2]) + ")";
}

// "3", "3 and 7", "1, 4 and 5".
std::string listOrdinals(const std::vector<std::uint32_t>& ordinals) {
  std::string list;
  for (std::size_t i = 0; i < ordinals.size(); ++i) {
    if (i > 0) list += i + 1 == ordinals.size() ? " and " : ", ";
    list += std::to_string(ordinals[i]);
  }
  return list;
}

// The unit vector along `d`, scaled by its largest component first so that no square overflows;
// false for a direction that is zero or not finite.
bool unitDirection(const std::array<double, 3>& d, double out[3]) {
  double largest = 0;
  for (double c : d) {
    // This test has to come before std::max, which would keep `largest` when compared with a NaN
    // and so let the bad component through unnoticed.
    if (!std::isfinite(c)) return false;
    largest = std::max(largest, std::fabs(c));
  }
  // Also guards the divisions below. On either refusal `out` is left unwritten.
  if (largest == 0) return false;
  // For (0, 3e200, 4e200) the largest is 4e200, the scaled vector is (0, 0.75, 1), its length 1.25
  // and the result (0, 0.6, 0.8). Squaring 4e200 directly would give infinity.
  const double x = d[0] / largest, y = d[1] / largest, z = d[2] / largest;
  const double length = std::sqrt(x * x + y * y + z * z);
  out[0] = x / length;
  out[1] = y / length;
  out[2] = z / length;
  return true;
}

const char* kindWord(InputKind kind) {
  switch (kind) {
    case InputKind::Body: return "body";
    case InputKind::Sketch: return "sketch";
    case InputKind::Plane: return "plane";
    case InputKind::Face: return "face";
    default: return "input";
  }
}

const char* articleWord(InputKind kind) {
  switch (kind) {
    case InputKind::Body: return "a body";
    case InputKind::Sketch: return "a sketch";
    case InputKind::Plane: return "a plane";
    case InputKind::Face: return "a face";
    default: return "an object";
  }
}

// `what` must carry its article because it is used twice: "a plane" gives "the selection is not a
// plane — select a plane, then run it".
std::string notSelected(const char* what) {
  return std::string("the selection is not ") + what + " — select " + what + ", then run it";
}

// An operand the statement left out has neither a name nor an id. Build::run skips those, so their
// ids stay 0.
bool isPresent(const SymbolRef& ref) { return !ref.name.empty() || ref.id != 0; }

// Operations 1 to 3 pass through; any other number means a new body and is not refused.
int booleanOp(std::uint8_t op) { return op >= 1 && op <= 3 ? int{op} : DK_OP_NEW_BODY; }

const char* bevelWord(Kind kind) {
  switch (kind) {
    case Kind::CreateFillet: return "fillet";
    case Kind::CreateChamfer: return "chamfer";
    case Kind::CreateShell: return "shell";
    // The default stands for a thread, as sameBody asks only for the four kinds handled by
    // edgeList and faceList.
    default: return "thread";
  }
}

}  // namespace

// Turns a reference into an id, by name through `names` or directly. Each call clears the previous
// error, so a caller has to stop at the first failure: another successful call would wipe its
// message.
bool ScriptBuilder::resolve(const SymbolRef& ref, std::uint64_t& id) {
  error.clear();
  errorStatus = 0;
  if (ref.name.empty()) {
    // A bare id is passed on without a check, 0 included. That lets Build::run resolve the subject
    // of a statement that has none.
    id = ref.id;
    return true;
  }
  if (auto found = names.find(ref.name); found != names.end()) {
    id = found->second;
    return true;
  }
  // A face is a body plus an index and cannot be given as one id, so a name bound to a face gets
  // its own message instead of "is not bound".
  if (faces.count(ref.name) != 0) {
    error = "$" + ref.name +
            " is a face — it stands where a plane or a face host does (`sketch on`, `plane between`, `extrude … to`), "
            "not here";
    return false;
  }
  error = "$" + ref.name + " is not bound";
  return false;
}

const FaceBinding* ScriptBuilder::faceBinding(const SymbolRef& ref) const {
  // Null means "not a face", for a bare id as well as for a name held elsewhere, and sets no
  // error. Callers try this before resolve, which refuses face names.
  if (ref.name.empty()) return nullptr;
  auto found = faces.find(ref.name);
  return found != faces.end() ? &found->second : nullptr;
}

expr::Unit ScriptBuilder::unitOf(expr::Unit unit) {
  // Units numbered above 3 are read as lengths, so odd input changes the unit rather than stopping
  // the build.
  return static_cast<std::uint8_t>(unit) <= 3 ? unit : expr::Unit::Length;
}

// Needed because dk_engine_find returns the id of whatever symbol carries the name. It searches
// the engine's parameter list one by one; without an engine, or for id 0, the answer is no.
bool ScriptBuilder::isParameter(std::uint64_t id) const {
  if (engine == nullptr || id == 0) return false;
  const std::uint32_t count = dk_engine_parameter_count(engine);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (dk_engine_parameter_at(engine, i) == id) return true;
  }
  return false;
}

void ScriptBuilder::offer(InputKind kind, std::uint64_t id, std::uint32_t extra) {
  // New candidates start untaken and go to the end, so the order of offers decides which input
  // receives which object. `extra` is the face index when a face is offered.
  offered.push_back(Offered{kind, id, extra, false});
}

bool ScriptBuilder::accepts(InputKind kind, const Offered& candidate, std::string& reason) const {
  // Without an engine nothing can be checked, so the offer is taken at its word.
  if (engine == nullptr) return true;
  switch (kind) {
    case InputKind::Body: {
      const std::uint32_t count = dk_engine_body_count(engine);
      for (std::uint32_t i = 0; i < count; ++i) {
        // The search runs over the bodies of the last pump, not over the features, so a feature
        // whose body is not in that list is turned down even though its id is valid.
        if (dk_engine_body_at(engine, i) == candidate.id) return true;
      }
      reason =
          "the selected body has no geometry here — nothing has been built yet, or it was consumed by a later "
          "feature; `!pump` first";
      return false;
    }
    case InputKind::Sketch:
    case InputKind::Plane: {
      const bool sketch = kind == InputKind::Sketch;
      std::int32_t featureKind = 0;
      // An id the engine does not know and a feature of the wrong kind both fall through to the
      // same reason.
      if (dk_engine_feature_kind(engine, candidate.id, &featureKind) == DK_STATUS_OK &&
          featureKind == (sketch ? DK_FEATURE_SKETCH : DK_FEATURE_PLANE)) {
        return true;
      }
      reason = notSelected(sketch ? "a sketch" : "a plane");
      return false;
    }
    case InputKind::Face: {
      std::uint32_t count = 0;
      // Only the number of faces is wanted, so the other outputs are null.
      const int status = dk_engine_body_face_list(engine, candidate.id, &count, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr);
      // Indices start at 0: on a body with 6 faces, 0 to 5 are accepted and 6 is refused.
      if (status == DK_STATUS_OK && candidate.extra < count) return true;
      // After a failed query the message must not quote a leftover number, so the body is reported
      // with 0 faces.
      if (status != DK_STATUS_OK) count = 0;
      reason = "the selected face is not on its body any more — the body has " + std::to_string(count) +
               " faces as of the last `!pump`; select the face again, then run it";
      return false;
    }
    default: reason = "an input has no kind"; return false;
  }
}

bool ScriptBuilder::takeInput(const serial::InputClause& input) {
  error.clear();
  errorStatus = 0;
  const std::string prefix = std::string("input ") + kindWord(input.kind) + " $" + input.name + ": ";
  std::string firstReason;
  bool anyOffered = false;
  for (Offered& candidate : offered) {
    // A taken candidate is passed over, so two inputs never get the same offer. With bodies 5 and
    // 9 offered, the first body input gets 5 and the second gets 9.
    if (candidate.taken || candidate.kind != input.kind) continue;
    std::string reason;
    if (!accepts(input.kind, candidate, reason)) {
      // Only the first reason is kept. If several candidates are turned down for different
      // reasons, the message explains the first one offered.
      if (!anyOffered) firstReason = std::move(reason);
      anyOffered = true;
      // A candidate that was turned down stays untaken, so a later input of the same kind examines
      // it again.
      continue;
    }
    candidate.taken = true;
    if (input.kind == InputKind::Face) {
      faces[input.name] = FaceBinding{candidate.id, candidate.extra};
      // The name leaves the other map because resolve reads `names` and faceBinding reads `faces`.
      // Left in both, it would mean an id in one place and a face in another.
      names.erase(input.name);
    } else {
      names[input.name] = candidate.id;
      faces.erase(input.name);
    }
    return true;
  }
  // Tells apart an object that was offered but unusable from none of that kind being left to take,
  // since the user has to act differently in each case.
  if (anyOffered) {
    error = prefix + firstReason;
  } else {
    const char* article = articleWord(input.kind);
    error = prefix + "this script starts from " + article + ", and none was selected — select " + article +
            ", then run it";
  }
  return false;
}

bool ScriptBuilder::resolveFace(const ProfileClause& clause, std::uint64_t body, std::uint32_t& face) {
  // A face given by ordinal is passed on without comparing it with the body's face count; only a
  // search by direction reads the geometry below.
  if (!clause.byFacing) {
    face = clause.ordinal;
    return true;
  }
  const std::string bodyText = describeBody(clause.symbol);
  const std::string facingText = describeFacing(clause.facing);
  if (engine == nullptr) {
    error = bodyText + " cannot be searched for a face " + facingText +
            " — this runner has no engine to read the geometry from";
    return false;
  }
  // Writes the message and returns false, so a failing step can return its result directly.
  auto unreadable = [&](int status) {
    error = bodyText + " could not be read for a face " + facingText + " (" + dk_status_name(status) + ")";
    return false;
  };
  std::uint32_t count = 0;
  int status =
      dk_engine_body_face_list(engine, body, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The count is asked for first so that a body without geometry gets its own message, rather than
  // looking like one with no matching face.
  if (status == DK_STATUS_NOT_FOUND) {
    error = bodyText + " has no geometry here — nothing has been built yet, so no face " + facingText +
            " can be found; `!pump` after the feature that made it";
    return false;
  }
  if (status != DK_STATUS_OK) return unreadable(status);
  std::vector<std::uint32_t> candidates;
  double direction[3];
  // With no faces, or a direction that is zero or not finite, the search is skipped and the list
  // stays empty, which ends in the "has no face" message below.
  if (count > 0 && unitDirection(clause.facing, direction)) {
    // Only the planar faces that lie along the direction come back, each with its outward normal.
    std::vector<geom::FacingFace> along;
    status = capi::bodyFacesAlong(engine, body, direction, kFacingCosine, along);
    if (status != DK_STATUS_OK) return unreadable(status);
    for (const geom::FacingFace& found : along) {
      const double* n = found.normal;
      // The dot product also decides the sense of the normal. For direction (0, 0, 1), a face with
      // outward normal (0, 0, 1) scores 1 and is kept, while one with (0, 0, -1) scores -1 and is
      // dropped.
      if (n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2] >= kFacingCosine) {
        candidates.push_back(found.face);
      }
    }
  }
  // Nothing is chosen when several faces match. For faces 3 and 7 the message ends in "ordinals 3
  // and 7", from which the script can name one by number.
  if (candidates.size() == 1) {
    face = candidates.front();
    return true;
  }
  if (candidates.empty()) {
    error = bodyText + " has no face " + facingText;
  } else {
    error = bodyText + " has " + std::to_string(candidates.size()) + " faces " + facingText + ", ordinals " +
            listOrdinals(candidates) + " — a direction has to pick exactly one";
  }
  return false;
}

// Finds the face a clause means, asking the engine first whether the body can be picked from when
// the search is by direction. Clauses with an ordinal, and runs without an engine, go straight to
// resolveFace.
bool ScriptBuilder::pickFace(const ProfileClause& clause, std::uint64_t body, std::uint32_t& face) {
  if (clause.byFacing && engine != nullptr) {
    const int status = capi::pickable(engine, body);
    if (status != DK_STATUS_OK) {
      // The engine's text is read right after the refusal and kept with its status, so the caller
      // gets the engine's own answer instead of a general "could not be read".
      error = dk_engine_last_error(engine);
      errorStatus = status;
      return false;
    }
  }
  return resolveFace(clause, body, face);
}

// A side can be written three ways: a face clause, a name that is bound to a face, or a plane. The
// first two give a body-face reference, the last a plane reference.
bool ScriptBuilder::resolvePlaneSide(const PlaneSideClause& side, DkRef& out) {
  if (side.isFace) {
    std::uint64_t body = 0;
    std::uint32_t face = 0;
    // The body has to be known before a face can be picked on it, and `out` is written only when
    // both steps succeed.
    if (!resolve(side.face.symbol, body) || !pickFace(side.face, body, face)) return false;
    out = dk_ref_body_face(body, face);
    return true;
  }
  // Tried before resolve, which would refuse a name bound to a face although one is welcome here.
  if (const FaceBinding* binding = faceBinding(side.plane)) {
    out = dk_ref_body_face(binding->body, binding->face);
    return true;
  }
  std::uint64_t plane = 0;
  if (!resolve(side.plane, plane)) return false;
  out = dk_ref_plane(plane);
  return true;
}

namespace {

// One statement's build: the shared operands resolved, then the constructor of its kind.
class Build {
 public:
  // Both references are kept, not copied, so builder and statement must outlive this object;
  // ScriptBuilder::build uses it as a temporary within one expression.
  Build(ScriptBuilder& builder, const CommandStatement& s) : b_(builder), s_(s) {}

  DkCommand* run() {
    if (!b_.resolve(s_.subject, subject_)) return nullptr;
    for (const ProfileClause& clause : s_.profiles) {
      std::uint64_t sketch = 0;
      if (!b_.resolve(clause.symbol, sketch)) return nullptr;
      // A profile is a sketch together with the ordinal of one of its profiles, so the list can
      // name profiles from different sketches.
      profiles_.push_back(dk_ref_sketch_profile(sketch, clause.ordinal));
    }
    // Each optional operand is paired with the field that receives its id. Those the statement
    // leaves out keep 0, and whether 0 is acceptable is not decided here.
    for (auto [ref, id] : {std::pair{&s_.axis, &axis_}, std::pair{&s_.path, &path_}, std::pair{&s_.entity, &entity_},
                           std::pair{&s_.entity2, &entity2_}, std::pair{&s_.entity3, &entity3_},
                           std::pair{&s_.entity4, &entity4_}}) {
      if (isPresent(*ref) && !b_.resolve(*ref, *id)) return nullptr;
    }
    // Kinds numbered past SketchSetText are refused before the switch, without a message. A kind
    // added after it stays unusable until this bound moves.
    if (static_cast<int>(s_.kind) > static_cast<int>(Kind::SketchSetText)) return nullptr;
    return construct();
  }

 private:
  ScriptBuilder& b_;
  const CommandStatement& s_;
  std::uint64_t subject_ = 0, axis_ = 0, path_ = 0, entity_ = 0, entity2_ = 0, entity3_ = 0, entity4_ = 0;
  std::vector<DkRef> profiles_;

  // Resolves a whole list or fails on the first bad name. After a failure `out` may hold the ids
  // before it, so callers drop the list.
  bool ids(const std::vector<SymbolRef>& symbols, std::vector<std::uint64_t>& out) {
    out.reserve(symbols.size());
    for (const SymbolRef& symbol : symbols) {
      std::uint64_t id = 0;
      if (!b_.resolve(symbol, id)) return false;
      out.push_back(id);
    }
    return true;
  }

  // A face clause's body and face.
  bool face(const ProfileClause& clause, std::uint64_t& body, std::uint32_t& index) {
    // The order matters twice: pickFace needs the body, and resolve clears the error, so running
    // it second could wipe a message from pickFace.
    return b_.resolve(clause.symbol, body) && b_.pickFace(clause, body, index);
  }

  // Has no bounds check. Callers compare expressionCount with the number they read first, and
  // faceList tests each index itself. The pointer refers to the statement's own text.
  const char* expression(std::size_t i) const { return s_.expressions[i].c_str(); }
  bool expressionCount(std::size_t n) const { return s_.expressions.size() == n; }

  // A parameter statement creates the parameter, or gives a new expression to one that already has
  // this name. Without an engine existing names cannot be seen, so the result is a create command.
  DkCommand* parameter() {
    if (b_.engine != nullptr) {
      const std::uint64_t id = dk_engine_find(b_.engine, s_.name.c_str());
      // A name found on a symbol that is not a parameter falls through to the create command
      // below, as does a name that was not found.
      if (b_.isParameter(id)) {
        const auto wanted = ScriptBuilder::unitOf(static_cast<expr::Unit>(s_.unit));
        double value = 0;
        std::uint32_t unit = 0;
        // The unit is compared only if the value can be read. A parameter whose value fails to
        // evaluate can therefore still be given a new expression.
        if (dk_engine_value(b_.engine, id, &value, &unit) != DK_STATUS_OK ||
            unit == static_cast<std::uint32_t>(wanted)) {
          // Keeps the id of the existing parameter for whoever submits the command; on the create
          // path it stays 0, as there is no id yet.
          b_.pending = id;
          return dk_cmd_set_parameter_expression(id, s_.expression.c_str());
        }
        b_.error = "param " + s_.name + ": a parameter named '" + s_.name +
                   "' already exists with a different unit — a script's param re-expresses an existing parameter "
                   "and cannot change what it measures";
        return nullptr;
      }
    }
    return dk_cmd_create_parameter(s_.name.c_str(), s_.expression.c_str(),
                                   static_cast<int>(ScriptBuilder::unitOf(static_cast<expr::Unit>(s_.unit))));
  }

  bool side(std::uint8_t extent, const PlaneSideClause& to, const std::string& distance, DkExtrudeSide& out) {
    // The output is reset first, so a field that the chosen extent does not use holds its zero
    // value.
    out = DkExtrudeSide{};
    auto known = serial::extrudeExtentOf(extent);
    // An extent number that serial does not know is refused with its message, unlike the operation
    // and direction numbers, which fall back to a default.
    if (!known) {
      b_.error = known.error->message;
      return false;
    }
    switch (*known) {
      case doc::ExtrudeExtent::toObject: out.extent = DK_EXTENT_TO_OBJECT; return b_.resolvePlaneSide(to, out.target);
      case doc::ExtrudeExtent::all: out.extent = DK_EXTENT_ALL; return true;
      case doc::ExtrudeExtent::distance: break;
    }
    out.extent = DK_EXTENT_DISTANCE;
    // Only a pointer is stored, so the string has to live until the extrude constructor is called.
    // The callers pass fields of the statement, which do.
    out.distance = distance.c_str();
    return true;
  }

  DkCommand* solid() {
    const int op = booleanOp(s_.op);
    std::vector<std::uint64_t> targets;
    if (!ids(s_.bodies, targets)) return nullptr;
    switch (s_.kind) {
      case Kind::CreateCombine: return dk_cmd_create_combine(op, dataOrNull(targets), sizeOf(targets));
      case Kind::CreateRevolve:
        return dk_cmd_create_revolve(dataOrNull(profiles_), sizeOf(profiles_), s_.expression.c_str(), op,
                                     dataOrNull(targets), sizeOf(targets), dk_ref_sketch_entity(axis_));
      case Kind::CreateSweep:
        return dk_cmd_create_sweep(dataOrNull(profiles_), sizeOf(profiles_), op, dataOrNull(targets),
                                   sizeOf(targets), dk_ref_sketch_entity(path_));
      // construct sends four kinds here and three have returned by now, so what follows is the
      // extrude.
      default: break;
    }
    // Directions 1 and 2 pass through; any other number is built as one-sided.
    const int direction = s_.direction == 1 || s_.direction == 2 ? int{s_.direction} : DK_DIRECTION_ONE_SIDE;
    DkExtrudeSide first, second;
    if (!side(s_.extent, s_.to, s_.expression, first)) return nullptr;
    const bool twoSides = direction == DK_DIRECTION_TWO_SIDES;
    // The second side is read only when the extrude has two. For other directions its clauses are
    // ignored, even bad ones, and the constructor gets null in its place.
    if (twoSides && !side(s_.extent2, s_.to2, s_.expression2, second)) return nullptr;
    return dk_cmd_create_extrude(dataOrNull(profiles_), sizeOf(profiles_), direction, &first,
                                 twoSides ? &second : nullptr, s_.reversed ? 1 : 0, op, dataOrNull(targets),
                                 sizeOf(targets));
  }

  // Every clause of a fillet, chamfer, shell or thread names the one body the feature works on.
  bool sameBody(bool& seen, std::uint64_t& body, std::uint64_t id) {
    // Ids are compared, not names, so two names bound to the same body are accepted. The first
    // clause sets the body that the others must match.
    if (seen && id != body) {
      b_.error = std::string("the clauses of one ") + bevelWord(s_.kind) + " must all name one body";
      return false;
    }
    seen = true;
    body = id;
    return true;
  }

  DkCommand* edgeList() {
    std::uint64_t body = 0;
    bool seen = false;
    if (!s_.edges.empty() && !b_.resolve(s_.edges.front().symbol, body)) return nullptr;
    std::vector<std::uint32_t> edges;
    std::vector<const char*> sizes;
    for (const serial::EdgeClause& clause : s_.edges) {
      std::uint64_t id = 0;
      if (!b_.resolve(clause.symbol, id) || !sameBody(seen, body, id)) return nullptr;
      // Edges and sizes are parallel lists: entry i of each belongs to clause i, and both go out
      // under one count, so they must grow together.
      edges.push_back(clause.ordinal);
      sizes.push_back(clause.expression.c_str());
    }
    // Fillet and chamfer constructors take the same arguments, so one call serves both.
    auto* make = s_.kind == Kind::CreateFillet ? dk_cmd_create_fillet : dk_cmd_create_chamfer;
    return make(body, dataOrNull(edges), dataOrNull(sizes), sizeOf(edges));
  }

  DkCommand* faceList() {
    std::uint64_t body = 0;
    bool seen = false;
    std::vector<std::uint32_t> indices;
    for (const ProfileClause& clause : s_.faces) {
      std::uint64_t id = 0;
      std::uint32_t index = 0;
      // The body is compared before the face is picked, so a clause that names another body is
      // refused without searching its geometry.
      if (!b_.resolve(clause.symbol, id) || !sameBody(seen, body, id) || !b_.pickFace(clause, id, index)) {
        return nullptr;
      }
      indices.push_back(index);
    }
    if (s_.kind == Kind::CreateShell) {
      return dk_cmd_create_shell(body, dataOrNull(indices), sizeOf(indices), s_.expression.c_str());
    }
    // A thread may come with fewer than three expressions. With only one given, the constructor
    // receives that text and two empty ones.
    auto nth = [&](std::size_t i) { return i < s_.expressions.size() ? expression(i) : ""; };
    return dk_cmd_create_thread(body, dataOrNull(indices), sizeOf(indices), nth(0), nth(1), nth(2),
                                s_.leftHanded ? 1 : 0, s_.flag ? 1 : 0);
  }

  DkCommand* construct() {
    const std::uint64_t sub = subject_;
    const char* name = s_.name.c_str();
    const char* expr = s_.expression.c_str();
    const char* expr2 = s_.expression2.c_str();
    const int flag = s_.flag ? 1 : 0;
    std::vector<std::uint64_t> seeds;
    switch (s_.kind) {
      case Kind::CreateParameter: return parameter();
      case Kind::SetParameterExpression: return dk_cmd_set_parameter_expression(sub, expr);
      case Kind::RenameParameter: return dk_cmd_rename_parameter(sub, name);
      case Kind::DeleteParameter: return dk_cmd_delete_parameter(sub);
      case Kind::CreateDimension:
        return dk_cmd_create_dimension(expr, static_cast<int>(ScriptBuilder::unitOf(static_cast<expr::Unit>(s_.unit))));
      case Kind::SetDimensionExpression: return dk_cmd_set_dimension_expression(sub, expr);
      case Kind::DeleteDimension: return dk_cmd_delete_dimension(sub);
      case Kind::CreateSketch:
      case Kind::SetSketchPlane: {
        const bool create = s_.kind == Kind::CreateSketch;
        // Where the script writes a plane, a name bound to a face is accepted too and switches to
        // the constructor for faces. This has to precede resolve, which refuses such a name.
        if (const FaceBinding* binding = b_.faceBinding(s_.plane)) {
          return create ? dk_cmd_create_sketch_on_face(binding->body, binding->face)
                        : dk_cmd_set_sketch_face(sub, binding->body, binding->face);
        }
        std::uint64_t plane = 0;
        if (!b_.resolve(s_.plane, plane)) return nullptr;
        return create ? dk_cmd_create_sketch(plane) : dk_cmd_set_sketch_plane(sub, plane);
      }
      case Kind::SketchAddPoint: return dk_cmd_sketch_add_point(sub, s_.x, s_.y);
      case Kind::SketchAddLine: return dk_cmd_sketch_add_line(sub, entity_, entity2_);
      // The constructor takes the third operand first, so this order is deliberate and differs
      // from the line above.
      case Kind::SketchAddArc: return dk_cmd_sketch_add_arc(sub, entity3_, entity_, entity2_);
      case Kind::SketchAddCircle: return dk_cmd_sketch_add_circle(sub, expr, s_.x, s_.y);
      case Kind::SketchAddCircleFree: return dk_cmd_sketch_add_circle_free(sub, s_.x, s_.y, s_.number);
      case Kind::SketchAddRectangle: return dk_cmd_sketch_add_rectangle(sub, expr, expr2, s_.x, s_.y);
      case Kind::SketchAddConstraint: {
        const int constraint =
            s_.constraint >= 1 && s_.constraint <= 10 ? int{s_.constraint} : DK_CONSTRAINT_HORIZONTAL;
        return dk_cmd_sketch_add_constraint(sub, constraint, entity_, entity2_, entity3_);
      }
      case Kind::SketchAddDimension: return dk_cmd_sketch_add_dimension(sub, entity_, entity2_, expr);
      case Kind::SketchSetConstruction: return dk_cmd_sketch_set_construction(sub, entity_, flag);
      case Kind::SketchSetPositions: {
        std::vector<std::uint64_t> points;
        if (!ids(s_.points, points)) return nullptr;
        // Two coordinates per point, or the constructor would read past the list.
        if (s_.coordinates.size() < 2 * points.size()) return nullptr;
        return dk_cmd_sketch_set_positions(sub, dataOrNull(points), dataOrNull(s_.coordinates), sizeOf(points));
      }
      case Kind::SketchDelete: return dk_cmd_sketch_delete(sub, entity_);
      case Kind::CreateExtrude:
      case Kind::CreateRevolve:
      case Kind::CreateCombine:
      case Kind::CreateSweep: return solid();
      case Kind::DeleteFeature: return dk_cmd_delete_feature(sub);
      case Kind::CreatePlane: {
        std::uint64_t plane = 0;
        // The six expressions are read by position, so any other number is refused before the
        // first is touched.
        if (!b_.resolve(s_.plane, plane) || !expressionCount(6)) return nullptr;
        return dk_cmd_create_plane(plane, expression(0), expression(1), expression(2), expression(3), expression(4),
                                   expression(5));
      }
      case Kind::SetFeatureSuppressed: return dk_cmd_set_feature_suppressed(sub, flag);
      case Kind::AcceptProfile: return dk_cmd_accept_profile(sub);
      case Kind::SketchFillet: return dk_cmd_sketch_fillet(sub, entity_, expr);
      case Kind::SketchFilletFree: return dk_cmd_sketch_fillet_free(sub, entity_, s_.number);
      case Kind::SketchReverseArc: return dk_cmd_sketch_reverse_arc(sub, entity_);
      case Kind::SketchMirror:
        if (!ids(s_.seeds, seeds)) return nullptr;
        return dk_cmd_sketch_mirror(sub, dataOrNull(seeds), sizeOf(seeds), entity_);
      case Kind::SketchTrim: return dk_cmd_sketch_trim(sub, entity_, s_.x, s_.y);
      case Kind::CreatePart: return dk_cmd_create_part();
      case Kind::RenamePart: return dk_cmd_rename_part(sub, name);
      case Kind::DeletePart: return dk_cmd_delete_part(sub);
      case Kind::ActivatePart: return dk_cmd_activate_part(sub);
      case Kind::SetPartFrame:
        if (!expressionCount(6)) return nullptr;
        return dk_cmd_set_part_frame(sub, expression(0), expression(1), expression(2), expression(3), expression(4),
                                     expression(5));
      case Kind::CreateSketchOnFace:
      case Kind::SetSketchFace: {
        // The host must be exactly one face clause; none or several are refused without a message.
        if (s_.faces.size() != 1) return nullptr;
        std::uint64_t body = 0;
        std::uint32_t index = 0;
        if (!face(s_.faces.front(), body, index)) return nullptr;
        return s_.kind == Kind::CreateSketchOnFace ? dk_cmd_create_sketch_on_face(body, index)
                                                   : dk_cmd_set_sketch_face(sub, body, index);
      }
      case Kind::AcceptFace: return dk_cmd_accept_face(sub);
      case Kind::CreateFillet:
      case Kind::CreateChamfer: return edgeList();
      case Kind::AcceptEdge: return dk_cmd_accept_edge(sub);
      case Kind::RenameBody: return dk_cmd_rename_body(sub, name);
      case Kind::SketchAddPolygon: return dk_cmd_sketch_add_polygon(sub, s_.sideCount, flag, s_.x, s_.y, s_.x2, s_.y2);
      case Kind::SketchAddSlot: return dk_cmd_sketch_add_slot(sub, expr, expr2, s_.x, s_.y, s_.x2, s_.y2);
      case Kind::SketchAddSlotFree: return dk_cmd_sketch_add_slot_free(sub, s_.x, s_.y, s_.x2, s_.y2, s_.number);
      case Kind::SketchProject: {
        std::vector<DkRef> refs;
        for (const ProfileClause& clause : s_.faces) {
          std::uint64_t body = 0;
          std::uint32_t index = 0;
          // One face that cannot be picked stops the whole projection, so a command never holds
          // only part of the list.
          if (!face(clause, body, index)) return nullptr;
          refs.push_back(dk_ref_body_face(body, index));
        }
        return dk_cmd_sketch_project(sub, dataOrNull(refs), sizeOf(refs));
      }
      case Kind::SketchPatternGrid:
        if (!ids(s_.seeds, seeds)) return nullptr;
        return dk_cmd_sketch_pattern_grid(sub, dataOrNull(seeds), sizeOf(seeds), s_.count, s_.count2, s_.x, s_.y,
                                          s_.x2, s_.y2);
      case Kind::SketchPatternRing:
        if (!ids(s_.seeds, seeds)) return nullptr;
        return dk_cmd_sketch_pattern_ring(sub, dataOrNull(seeds), sizeOf(seeds), entity_, s_.count, s_.number);
      case Kind::CreateShell:
      case Kind::CreateThread: return faceList();
      case Kind::SketchOffset:
        if (!ids(s_.seeds, seeds)) return nullptr;
        return dk_cmd_sketch_offset(sub, dataOrNull(seeds), sizeOf(seeds), expr, s_.x, s_.y);
      case Kind::CreateMove:
      case Kind::CreateCopy: {
        if (!expressionCount(6)) return nullptr;
        auto* make = s_.kind == Kind::CreateMove ? dk_cmd_create_move : dk_cmd_create_copy;
        // Move and copy take a list of bodies, while a statement names one as its subject, so it
        // goes in as a list of length 1.
        return make(&sub, 1, expression(0), expression(1), expression(2), expression(3), expression(4),
                    expression(5));
      }
      case Kind::CreatePatternGrid:
        if (!ids(s_.seeds, seeds) || !expressionCount(8)) return nullptr;
        return dk_cmd_create_pattern_grid(dataOrNull(seeds), sizeOf(seeds), flag, expression(0), expression(1),
                                          expression(2), expression(3), expression(4), expression(5),
                                          expression(6), expression(7));
      case Kind::CreatePatternCircular:
        if (!ids(s_.seeds, seeds) || !expressionCount(2)) return nullptr;
        return dk_cmd_create_pattern_circular(dataOrNull(seeds), sizeOf(seeds), flag, expression(0), expression(1),
                                              dk_ref_sketch_entity(axis_));
      case Kind::CreateImport:
        // Only an asset already in the project can be used, so a statement without one is refused
        // with advice on what to write instead.
        if (s_.asset.empty()) {
          b_.error = "a script run inside the app cannot read a file — use `import asset` with the assets already "
                     "in the project";
          return nullptr;
        }
        return dk_cmd_create_import(s_.asset.c_str(), textOrNull(s_.source), textOrNull(s_.fileName));
      case Kind::CreateMate: {
        // The order of the two clauses carries meaning: the first is the face that moves, the
        // second the one that stays.
        if (s_.faces.size() != 2) return nullptr;
        std::uint64_t moved = 0, fixed = 0;
        std::uint32_t movedFace = 0, fixedFace = 0;
        const ProfileClause& a = s_.faces[0];
        const ProfileClause& c = s_.faces[1];
        if (!face(a, moved, movedFace) || !face(c, fixed, fixedFace)) return nullptr;
        // The point on each face is optional, and null tells the constructor that the clause gave
        // none.
        return dk_cmd_create_mate(moved, movedFace, a.hasAt ? a.at.data() : nullptr, fixed, fixedFace,
                                  c.hasAt ? c.at.data() : nullptr, flag);
      }
      case Kind::DeleteRelation: return dk_cmd_delete_relation(sub);
      case Kind::SetRelationSuppressed: return dk_cmd_set_relation_suppressed(sub, flag);
      case Kind::SetBodyMaterial: return dk_cmd_set_body_material(sub, name, s_.rgb);
      case Kind::SetRelationOffset: return dk_cmd_set_relation_offset(sub, expr);
      case Kind::RenameFeature: return dk_cmd_rename_feature(sub, name);
      case Kind::DuplicatePart: return dk_cmd_duplicate_part(sub);
      case Kind::CreatePlaneAlongPath:
        if (!expressionCount(1)) return nullptr;
        return dk_cmd_create_plane_along_path(flag, expression(0), dk_ref_sketch_entity(path_));
      case Kind::CreatePlaneBetween: {
        if (s_.sides.size() != 2) return nullptr;
        DkRef first{}, second{};
        // The sides are resolved in order, so when both are bad the message is about the first.
        if (!b_.resolvePlaneSide(s_.sides[0], first) || !b_.resolvePlaneSide(s_.sides[1], second)) return nullptr;
        return dk_cmd_create_plane_between(first, second);
      }
      case Kind::CreateMirror: {
        if (s_.sides.size() != 1) return nullptr;
        DkRef plane{};
        if (!ids(s_.seeds, seeds) || !b_.resolvePlaneSide(s_.sides[0], plane)) return nullptr;
        // Only operation 1 joins, and any other number makes a new body; this is narrower than
        // booleanOp, which lets 1 to 3 through.
        return dk_cmd_create_mirror(dataOrNull(seeds), sizeOf(seeds), flag, s_.op == 1 ? DK_OP_JOIN : DK_OP_NEW_BODY,
                                    plane);
      }
      case Kind::CreateCanvas: {
        if (s_.asset.empty()) {
          b_.error = "a script run inside the app cannot read a file — use `canvas asset` with the image already "
                     "in the project";
          return nullptr;
        }
        if (!expressionCount(5)) return nullptr;
        const char* file = textOrNull(s_.fileName);
        // A face clause takes precedence over the plane. The plane below goes through resolve
        // alone, so a name bound to a face is refused there and has to be written as a face
        // clause.
        if (!s_.faces.empty()) {
          std::uint64_t body = 0;
          std::uint32_t index = 0;
          if (!face(s_.faces.front(), body, index)) return nullptr;
          return dk_cmd_create_canvas_on_face(s_.asset.c_str(), body, index, expression(0), expression(1),
                                              expression(2), expression(3), expression(4), file);
        }
        std::uint64_t plane = 0;
        if (!b_.resolve(s_.plane, plane)) return nullptr;
        return dk_cmd_create_canvas(s_.asset.c_str(), plane, expression(0), expression(1), expression(2),
                                    expression(3), expression(4), file);
      }
      case Kind::CreateRemove: {
        std::vector<std::uint64_t> bodies;
        if (!ids(s_.bodies, bodies)) return nullptr;
        return dk_cmd_create_remove(dataOrNull(bodies), sizeOf(bodies));
      }
      case Kind::PasteBody: return dk_cmd_paste_body(sub);
      // The third and fourth operands go between the first and the second, so the argument order
      // is not the numbering order.
      case Kind::SketchAddCubic: return dk_cmd_sketch_add_cubic(sub, entity_, entity3_, entity4_, entity2_);
      case Kind::SketchAddText:
        return dk_cmd_sketch_add_text(sub, entity_, s_.textContent.c_str(), s_.font.c_str(), s_.bold, expr, expr2,
                                      s_.align);
      case Kind::SketchSetText:
        // Here an empty content or font is sent as null, while SketchAddText above sends both
        // texts as they stand.
        return dk_cmd_sketch_set_text(sub, entity_, textOrNull(s_.textContent), textOrNull(s_.font), s_.bold,
                                      s_.align);
    }
    // Reached by a kind that the switch does not list; like the count checks above, it refuses
    // without a message.
    return nullptr;
  }
};

}  // namespace

// Builds the command of one statement, or returns null. `error` then holds the reason if the
// failing step wrote one, but it can be empty, for instance after a wrong number of expressions,
// so test the returned pointer and not the text. `errorStatus` is set only when the engine itself
// refused a face search.
DkCommand* ScriptBuilder::build(const CommandStatement& statement) {
  error.clear();
  errorStatus = 0;
  pending = 0;
  DkCommand* command = Build(*this, statement).run();
  // A refusal after the parameter lookup leaves no pending id behind.
  if (command == nullptr) pending = 0;
  return command;
}

}  // namespace dulko::facade
