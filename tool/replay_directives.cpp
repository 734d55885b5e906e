// The "!" directives of a script and every "!assert": each reads the engine through the C
// interface and fails with a message that says what it expected and what it found. Numbers in
// messages are written the same whatever the process locale.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/number_text.h"
#include "tool/replay.h"

namespace dulko::harness {

namespace {

// Runs one parsed directive at a time against the engine. runDirective first brings the builder up
// to date and resolves the subject to an id, then either acts on the engine or reads something
// back and compares it with what the script wrote. Checks on sketches, frames, edges, faces and
// exports go on to their own methods, which end in true or in fail with a message built by the
// formatters at the top. One status name outlives its directive: `!expect` stores it, and
// assertFrame settles it against the status of its own engine call before it looks at coordinates.
constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// printf "%g", written the same whatever the process locale.
std::string number(double value) {
  // Six significant digits with sign, point and exponent take far fewer than 64 characters, which
  // is why the error code of the result is not looked at. 0.01 comes out as "0.01" and 1234567 as
  // "1.23457e+06".
  std::array<char, 64> text{};
  auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 6);
  return std::string(text.data(), result.ptr);
}

// A compared value written to the decimal that decides: one past the tolerance's first
// significant digit, so that a difference beyond the tolerance shows, trailing zeros dropped and
// no more digits than a double holds. Without a usable tolerance, the shortest exact text.
std::string decided(double value, double tolerance) {
  // Worked example: 12.3456 with tolerance 0.01 has two digits before the point and gets ceil(2) +
  // 1 = 3 decimals, so it reads "12.346". The buffer is large because fixed notation of a tiny
  // value with a tiny tolerance can run to over 300 decimals.
  std::array<char, 512> text{};
  // The logarithm below is taken of the absolute value, and only when that is finite and above
  // zero; zero itself counts as having no digits before the point. 250 gives whole = 3, 0.5 gives
  // 0 and 0.005 gives -2.
  const double magnitude = std::fabs(value);
  // Digits before the decimal point (negative for the zeros after it).
  const int whole = magnitude > 0 && std::isfinite(magnitude) ? static_cast<int>(std::floor(std::log10(magnitude))) + 1
                                                               : 0;
  // Every case in which a decimal count cannot be derived leaves here: a value or tolerance that
  // is not finite, a tolerance of zero or below, or more than 17 whole digits. `!(tolerance > 0)`
  // is written negated so that NaN is caught too. This has to come before the logarithm of the
  // tolerance.
  if (!std::isfinite(value) || !(tolerance > 0) || !std::isfinite(tolerance) || whole > 17) {
    auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
  }
  int decimals = static_cast<int>(std::ceil(-std::log10(tolerance))) + 1;
  // A coarse tolerance gives a negative count, 100 for instance -2 + 1 = -1, which is raised to 0.
  // The upper bound leaves 17 significant digits: a value with 15 whole digits gets at most 2
  // decimals. The inner max keeps the upper bound from falling below the lower one, which
  // std::clamp requires.
  decimals = std::clamp(decimals, 0, std::max(0, 17 - whole));
  auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  std::string out(text.data(), result.ptr);
  // Zeros are dropped only behind a decimal point, otherwise "100" would shrink to "1". "2.500"
  // becomes "2.5", and "3.000" loses its zeros and then the point left at the end.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // A small negative value can round away to nothing: -0.0004 with tolerance 0.01 is written
  // "-0.000", trimmed to "-0", and shown as "0".
  return out == "-0" ? "0" : out;
}

// What a "~=" or "==" with a tolerance expected: the value and the tolerance it was given.
std::string wanted(double value, double tolerance) {
  return decided(value, tolerance) + " (tol " + number(tolerance) + ")";
}

std::string vector3(double x, double y, double z, double tolerance) {
  return "(" + decided(x, tolerance) + ", " + decided(y, tolerance) + ", " + decided(z, tolerance) + ")";
}

std::string wanted3(double x, double y, double z, double tolerance) {
  return vector3(x, y, z, tolerance) + " (tol " + number(tolerance) + ")";
}

// How a directive names its body: as the script wrote it.
std::string bodyWords(const serial::SymbolRef& subject) {
  return subject.name.empty() ? "body " + std::to_string(subject.id) : "body $" + subject.name;
}

bool near(double got, double expected, double tolerance) { return !(std::fabs(got - expected) > tolerance); }

// A directive's count as a face or edge index; one the engine's index cannot hold names nothing.
std::uint32_t index32(std::uint64_t count) {
  // Clamping keeps a large number from wrapping onto a real element: 5000000000 would become
  // 705032704 if it were merely cast, and becomes 4294967295 here. Messages should therefore print
  // the directive's own count, not this result.
  return count > kNoIndex ? kNoIndex : static_cast<std::uint32_t>(count);
}

// A directive's number as a body index: -1 (the default) is every body; a number that is not a
// body index the engine can hold names nothing instead of wrapping onto another body.
std::int64_t bodyIndex(double value) {
  if (value == -1.0) return -1;
  // The negated comparisons also catch NaN, which must not reach the integer cast. The largest
  // index let through is 2147483647. The fallback is positive once widened to 64 bits, so the
  // exports still take it for one particular body and not for the negative "every body".
  if (!(value > -1.0) || !(value < 2147483648.0)) return kNoIndex;
  return static_cast<std::int64_t>(value);
}

// A text the engine copies out: its length asked first, then the text.
template <typename Call>
bool copyText(Call call, std::string& text) {
  // `call` takes a buffer, its capacity and a place for the length, and is run twice with the same
  // captures. The length excludes the terminator, hence one more character in the buffer and the
  // resize afterwards. A failure in either call answers false and leaves the message to the
  // caller.
  std::size_t length = 0;
  if (call(nullptr, 0, &length) != DK_STATUS_OK) return false;
  text.assign(length + 1, '\0');
  std::size_t written = 0;
  if (call(text.data(), length + 1, &written) != DK_STATUS_OK) return false;
  text.resize(length);
  return true;
}

}  // namespace

std::string Replay::idList(const std::vector<std::uint64_t>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(ids[i]);
  }
  return out;
}

bool Replay::resolveSymbol(const serial::SymbolRef& symbol, std::uint64_t& id) {
  id = 0;
  // A symbol with neither name nor id stands for "none given" and resolves to 0 without asking the
  // builder. Directives without a subject pass through here as well, so this must stay a success.
  // Otherwise the builder's own error text becomes the failure.
  if (symbol.name.empty() && symbol.id == 0) return true;
  return builder.resolve(symbol, id) || fail(builder.error);
}

bool Replay::faceIndex(const serial::Directive& directive, std::uint64_t body, std::uint32_t& face, bool pick) {
  // A face given by number is not checked against the body here; the engine call that uses the
  // index does that. Only a face given by its facing needs the body to be searched.
  if (!directive.byFacing) {
    face = index32(directive.count);
    return true;
  }
  serial::ProfileClause clause;
  clause.symbol = directive.subject;
  clause.byFacing = true;
  clause.facing = directive.facing;
  // A pick is refused, as a command's is, while an undo or redo has left the body unlike its last
  // pump; an assertion reads the last pump as it is.
  builder.errorStatus = 0;
  // The status was cleared just before, so a nonzero one afterwards belongs to this lookup and not
  // to an earlier one. It then goes in front of the builder's message; without a status the
  // message stands alone.
  if (pick ? builder.pickFace(clause, body, face) : builder.resolveFace(clause, body, face)) return true;
  if (builder.errorStatus != 0) return fail(std::string(dk_status_name(builder.errorStatus)) + ": " + builder.error);
  return fail(builder.error);
}

bool Replay::failMissing(const serial::Directive& directive, std::uint64_t body, bool edges,
                         std::optional<std::uint64_t> number, DkStatus status) {
  // Only "not found" is worth explaining, since it can mean either a body without geometry or a
  // number past the end. Any other status is reported by name.
  if (status != DK_STATUS_NOT_FOUND) return fail(dk_status_name(status));
  const std::string words = bodyWords(directive.subject);
  std::uint32_t count = 0;
  // Asking for the count tells the two cases apart. If it fails, the body has no geometry to
  // number. If it succeeds and a number was asked for, as with face 9 on a body of 6 faces, the
  // message names that number and the range there is.
  DkStatus counted =
      edges ? dk_engine_body_edge_count(engine, body, &count) : dk_engine_body_face_count(engine, body, &count);
  if (counted != DK_STATUS_OK || !number) {
    return fail(words +
                " has no geometry as of the last `!pump` — nothing has built it yet, or another feature consumed it");
  }
  const char* word = edges ? "edge" : "face";
  return fail(words + " has no " + word + " " + std::to_string(*number) + " — it has " +
              numberedFrom0(count, word, edges ? "edges" : "faces"));
}

bool Replay::meshView(std::uint64_t id, DkMeshView& view) {
  // A feature can be absent from the map or be present with a null mesh; both count as having no
  // body. The null test has to precede dk_mesh_view.
  auto found = meshes.find(id);
  if (found == meshes.end() || found->second == nullptr) return fail("that feature has no body");
  view = dk_mesh_view(found->second);
  return true;
}

bool Replay::runDirective(const serial::Directive& directive) {
  using Kind = serial::DirectiveKind;
  // The order matters: the subject is resolved through the builder, so the builder has to be
  // synced first. The id found here serves every case below, and a subject that cannot be resolved
  // ends the directive before the engine is touched.
  syncBuilder();
  std::uint64_t id = 0;
  if (!resolveSymbol(directive.subject, id)) return false;
  auto count = [](std::uint64_t n) { return std::to_string(n); };
  switch (directive.kind) {
    case Kind::Pump:
      dk_engine_pump(engine);
      drain(nullptr, nullptr);
      return true;
    case Kind::Undo:
    case Kind::Redo: {
      DkStatus status = directive.kind == Kind::Undo ? dk_engine_undo(engine) : dk_engine_redo(engine);
      if (status == DK_STATUS_OK) return true;
      return fail(statusWithLastError(status));
    }
    case Kind::Deflection: {
      DkStatus status = dk_engine_set_deflection(engine, directive.value);
      // On refusal the value decides which message is written: a finite positive one gets the
      // engine's explanation, while zero, a negative, an infinity or NaN gets the text composed
      // here.
      if (status == DK_STATUS_OK) return true;
      // A positive value is refused only as finer than the bodies can be meshed at, with the
      // smallest value accepted in the engine's message; the engine leaves any other refusal
      // unexplained.
      const bool tooFine = directive.value > 0 && std::isfinite(directive.value);
      if (tooFine) return fail(statusWithLastError(status));
      // The shortest text that reads back as the same double has at most 24 characters, so 32 are
      // enough.
      std::array<char, 32> text{};
      auto written = std::to_chars(text.data(), text.data() + text.size(), directive.value);
      return fail(std::string(dk_status_name(status)) + ": a deflection must be finite and above 0 mm, not " +
                  std::string(text.data(), written.ptr) +
                  " — it is the farthest a mesh may stray from the surface, such as 0.1");
    }
    case Kind::Expect:
      // Nothing is checked yet. The status name waits, together with the line it was written on,
      // until a later statement settles it.
      expectation = directive.word;
      expectationLine = line;
      return true;
    case Kind::Load:
      return loadDocument(directive.block);
    case Kind::Rollback: {
      std::uint64_t marker = 0;
      // The marker may be left out of the script; it then resolves to 0, and that 0 is handed to
      // the engine as it is.
      if (!resolveSymbol(directive.object, marker)) return false;
      DkStatus status = dk_engine_set_part_rollback(engine, id, marker);
      return status == DK_STATUS_OK || fail(statusWithLastError(status));
    }
    case Kind::SketchScope: {
      DkStatus status = dk_engine_set_sketch_scope(engine, id);
      return status == DK_STATUS_OK || fail(statusWithLastError(status));
    }
    case Kind::AssertBbox: {
      DkMeshView view{};
      if (!meshView(id, view)) return false;
      const double expected[3] = {directive.value, directive.value2, directive.value3};
      for (int a = 0; a < 3; ++a) {
        // Bounds hold the three minima followed by the three maxima, so axis 1 is bounds[4] -
        // bounds[1]. Only the size is compared, not the position: a body from -5 to 5 and one from
        // 0 to 10 both have extent 10. The first axis that is off ends the check.
        double extent = static_cast<double>(view.bounds[3 + a] - view.bounds[a]);
        if (!near(extent, expected[a], directive.tolerance)) {
          return fail("bbox axis " + std::to_string(a) + ": expected " +
                      wanted(expected[a], directive.tolerance) + ", got " +
                      decided(extent, directive.tolerance));
        }
      }
      return true;
    }
    case Kind::AssertTriangles:
    case Kind::AssertVertices: {
      DkMeshView view{};
      if (!meshView(id, view)) return false;
      std::uint64_t n = directive.kind == Kind::AssertTriangles ? view.triangleCount : view.vertexCount;
      return n == directive.count || fail("expected " + count(directive.count) + ", got " + count(n));
    }
    case Kind::AssertFeatureState: {
      std::int32_t state = 0;
      if (dk_engine_feature_state(engine, id, &state) != DK_STATUS_OK) return fail("no such feature");
      std::string name = dk_feature_state_name(state);
      return name == directive.word || fail("expected " + directive.word + ", got " + name);
    }
    case Kind::AssertValue: {
      double value = 0.0;
      std::uint32_t unit = 0;
      DkStatus status = dk_engine_value(engine, id, &value, &unit);
      if (status != DK_STATUS_OK) return fail(dk_status_name(status));
      return near(value, directive.value, directive.tolerance) ||
             fail("expected " + wanted(directive.value, directive.tolerance) + ", got " +
                  decided(value, directive.tolerance));
    }
    case Kind::AssertFeatures: {
      std::uint32_t n = dk_engine_feature_count(engine);
      return n == directive.count || fail("expected " + count(directive.count) + " features, found " + count(n));
    }
    case Kind::AssertPoint:
    case Kind::AssertDof:
    case Kind::AssertConflicts:
    case Kind::AssertFree:
    case Kind::AssertRegions:
    case Kind::AssertRegion:
      return assertSketch(directive, id);
    case Kind::AssertBodies: {
      std::uint32_t n = dk_engine_body_count(engine);
      return n == directive.count || fail("expected " + count(directive.count) + " bodies, got " + count(n));
    }
    case Kind::AssertParts: {
      std::uint32_t n = dk_engine_part_count(engine);
      return n == directive.count || fail("expected " + count(directive.count) + " parts, got " + count(n));
    }
    case Kind::AssertBodyName: {
      std::string name;
      if (!copyText([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_body_name(engine, id, b, c, l); },
                    name)) {
        return fail("no such body");
      }
      return name == directive.word ||
             fail("expected body name \"" + directive.word + "\", got \"" + name + "\"");
    }
    case Kind::AssertFeatureName: {
      std::string name;
      if (!copyText(
              [&](char* b, std::size_t c, std::size_t* l) { return dk_engine_feature_name(engine, id, b, c, l); },
              name)) {
        return fail("no such feature");
      }
      return name == directive.word ||
             fail("expected feature name \"" + directive.word + "\", got \"" + name + "\"");
    }
    case Kind::AssertBodyMaterial: {
      std::string name;
      std::uint32_t rgb = 0;
      if (!copyText(
              [&](char* b, std::size_t c, std::size_t* l) {
                return dk_engine_body_material(engine, id, &rgb, b, c, l);
              },
              name)) {
        return fail("no such body");
      }
      // The colour counts only when a material name is expected. With an empty word the name alone
      // decides, and whatever the engine wrote to rgb is ignored.
      bool same = name == directive.word && (directive.word.empty() || rgb == directive.count);
      return same || fail("expected body material \"" + directive.word + "\", got \"" + name + "\"");
    }
    case Kind::AssertPlane:
    case Kind::AssertFrame:
    case Kind::AssertPart:
      return assertFrame(directive, id);
    case Kind::AssertEdges:
    case Kind::AssertFaces: {
      std::uint32_t n = 0;
      bool edges = directive.kind == Kind::AssertEdges;
      DkStatus status = edges ? dk_engine_body_edge_count(engine, id, &n) : dk_engine_body_face_count(engine, id, &n);
      // No single edge or face was asked for, so no number is passed, and a body that is not found
      // is described as having no geometry.
      if (status != DK_STATUS_OK) return failMissing(directive, id, edges, std::nullopt, status);
      return n == directive.count ||
             fail("expected " + count(directive.count) + (edges ? " edges, got " : " faces, got ") + count(n));
    }
    case Kind::AssertEdge:
      return assertEdge(directive, id);
    case Kind::AssertFace:
      return assertFace(directive, id);
    case Kind::AssertStlTriangles:
    case Kind::AssertStlClosed:
    case Kind::AssertStepSolids:
      return assertExport(directive);
    case Kind::AssertRelation: {
      std::int32_t state = 0;
      if (dk_engine_relation_state(engine, id, &state) != DK_STATUS_OK) return fail("no such relation");
      std::string name = dk_relation_state_name(state);
      return name == directive.word || fail("expected " + directive.word + ", got " + name);
    }
    case Kind::Select: {
      // A face has to be resolved to an index first, and as a pick, which can be refused where an
      // assertion would still be answered. The other kinds are offered by id alone with index 0.
      if (directive.word == "face") {
        std::uint32_t face = 0;
        if (!faceIndex(directive, id, face, true)) return false;
        builder.offer(serial::InputKind::Face, id, face);
      } else {
        // Any word other than "face", "body" and "sketch" ends up as a plane, so a new kind of
        // input needs its own branch here.
        serial::InputKind kind = directive.word == "body"     ? serial::InputKind::Body
                                 : directive.word == "sketch" ? serial::InputKind::Sketch
                                                              : serial::InputKind::Plane;
        builder.offer(kind, id, 0);
      }
      return true;
    }
  }
  // Each case above returns, so this is reached only by a kind the switch does not list.
  return fail("unknown directive");
}

bool Replay::assertSketch(const serial::Directive& directive, std::uint64_t sketch) {
  using Kind = serial::DirectiveKind;
  switch (directive.kind) {
    case Kind::AssertPoint: {
      std::uint64_t point = 0;
      if (!resolveSymbol(directive.object, point)) return false;
      std::uint32_t n = 0;
      if (dk_engine_sketch_point_count(engine, sketch, &n) != DK_STATUS_OK) return fail("no such sketch");
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint64_t pointId = 0;
        double u = 0.0;
        double v = 0.0;
        std::int32_t construction = 0;
        if (dk_engine_sketch_point_at(engine, sketch, i, &pointId, &u, &v, &construction) != DK_STATUS_OK) {
          return fail("could not read the sketch's points");
        }
        // Points are looked up by id, not by position in the list. The first one with the wanted
        // id settles the assertion either way; running off the end means the sketch does not hold
        // it.
        if (pointId != point) continue;
        if (near(u, directive.value, directive.tolerance) && near(v, directive.value2, directive.tolerance)) return true;
        const double tolerance = directive.tolerance;
        return fail("expected (" + decided(directive.value, tolerance) + ", " + decided(directive.value2, tolerance) +
                    ") (tol " + number(tolerance) + "), got (" + decided(u, tolerance) + ", " +
                    decided(v, tolerance) + ")");
      }
      return fail("that point is not in the sketch");
    }
    case Kind::AssertDof: {
      std::int32_t dof = 0;
      if (dk_engine_sketch_dof(engine, sketch, &dof) != DK_STATUS_OK) return fail("no such sketch");
      // The count is unsigned, but the degrees of freedom are compared as signed. Narrowing to 32
      // bits and reinterpreting restores a negative number: 0xFFFFFFFFFFFFFFFF becomes 0xFFFFFFFF
      // and then -1.
      auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(directive.count));
      return dof == expected || fail("expected dof " + std::to_string(expected) + ", got " + std::to_string(dof));
    }
    case Kind::AssertConflicts:
    case Kind::AssertRegions: {
      std::uint32_t n = 0;
      bool conflicts = directive.kind == Kind::AssertConflicts;
      DkStatus status = conflicts ? dk_engine_sketch_conflict_count(engine, sketch, &n)
                                  : dk_engine_sketch_region_count(engine, sketch, &n);
      if (status != DK_STATUS_OK) return fail("no such sketch");
      return n == directive.count || fail("expected " + std::to_string(directive.count) +
                                          (conflicts ? " conflicts, got " : " regions, got ") + std::to_string(n));
    }
    case Kind::AssertFree: {
      std::uint64_t entity = 0;
      if (!resolveSymbol(directive.object, entity)) return false;
      std::uint32_t n = 0;
      if (dk_engine_sketch_free_count(engine, sketch, &n) != DK_STATUS_OK) return fail("no such sketch");
      bool found = false;
      // The loop stops at the first match. Not finding the entity is no error in itself, because
      // the script may expect free == false.
      for (std::uint32_t i = 0; i < n && !found; ++i) {
        std::uint64_t free = 0;
        if (dk_engine_sketch_free_at(engine, sketch, i, &free) != DK_STATUS_OK) {
          return fail("could not read the sketch's free list");
        }
        found = free == entity;
      }
      bool wanted = directive.word == "true";
      return found == wanted ||
             fail("expected free == " + directive.word + ", got " + (found ? "true" : "false"));
    }
    case Kind::AssertRegion: {
      std::uint32_t region = index32(directive.count);
      std::uint32_t n = 0;
      if (dk_engine_sketch_region_entity_count(engine, sketch, region, &n) != DK_STATUS_OK) {
        return fail("no such sketch or region");
      }
      std::vector<std::uint64_t> got(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        // The list was sized by the count just read, so each index below n should have an entity.
        // A refusal here means that the engine's two answers disagree, and it is reported as such
        // instead of comparing a partly filled list.
        if (dk_engine_sketch_region_entity_at(engine, sketch, region, i, &got[i]) != DK_STATUS_OK) {
          return fail("the region's boundary is shorter than its own count");
        }
      }
      std::vector<std::uint64_t> expected;
      for (const serial::SymbolRef& entity : directive.entities) {
        std::uint64_t entityId = 0;
        if (!builder.resolve(entity, entityId)) return fail(builder.error);
        expected.push_back(entityId);
      }
      // The script may name the boundary in any order: 7, 3, 5 is compared as 3, 5, 7. The
      // engine's list is compared as it was received. Repeated ids are kept, so the lengths must
      // match too.
      std::sort(expected.begin(), expected.end());
      return expected == got || fail("region " + std::to_string(directive.count) + ": expected boundary (" +
                                     idList(expected) + "), got (" + idList(got) + ")");
    }
    default:
      return fail("unknown directive");
  }
}

bool Replay::assertFrame(const serial::Directive& directive, std::uint64_t id) {
  using Kind = serial::DirectiveKind;
  double origin[3] = {};
  double u[3] = {};
  double v[3] = {};
  double normal[3] = {};
  DkStatus status = DK_STATUS_OK;
  if (directive.kind == Kind::AssertPlane) {
    status = dk_engine_plane_frame(engine, id, origin, u, v, normal);
  } else if (directive.kind == Kind::AssertPart) {
    status = dk_engine_part_frame(engine, id, origin, u, v, normal);
  } else {
    std::int32_t kind = 0;
    // A frame assertion can name a canvas or a sketch, and the engine has a separate call for
    // each. If the kind cannot be read, the sketch call is made anyway and its status becomes the
    // reported one. Width and opacity are needed only to complete the canvas call.
    if (dk_engine_feature_kind(engine, id, &kind) == DK_STATUS_OK && kind == DK_FEATURE_CANVAS) {
      double width = 0.0;
      double opacity = 0.0;
      status = dk_engine_canvas_frame(engine, id, origin, u, v, normal, &width, &opacity);
    } else {
      status = dk_engine_sketch_frame(engine, id, origin, u, v, normal);
    }
  }
  // This comes before the plain status test, so that an expected refusal counts as success. Once
  // an expectation is pending, the status alone decides and the coordinates are not compared, even
  // if the call succeeded.
  if (!expectation.empty()) {
    std::string expected = takeExpectation();
    return expected == dk_status_name(status) || fail("expected " + expected + ", got " + dk_status_name(status));
  }
  if (status != DK_STATUS_OK) return fail(dk_status_name(status));
  const double* got = directive.word == "origin" ? origin : directive.word == "u" ? u : directive.word == "v" ? v : normal;
  if (near(got[0], directive.value, directive.tolerance) && near(got[1], directive.value2, directive.tolerance) &&
      near(got[2], directive.value3, directive.tolerance)) {
    return true;
  }
  std::string thing = directive.kind == Kind::AssertPart ? "part" : "plane";
  return fail("expected " + thing + " " + directive.word + " " +
              wanted3(directive.value, directive.value2, directive.value3, directive.tolerance) + ", got " +
              vector3(got[0], got[1], got[2], directive.tolerance));
}

bool Replay::assertEdge(const serial::Directive& directive, std::uint64_t body) {
  std::uint32_t edge = index32(directive.count);
  std::string index = std::to_string(directive.count);
  std::int32_t straight = 0;
  std::int32_t named = 0;
  double length = 0.0;
  std::uint32_t points = 0;
  // The first call passes no point buffer and a capacity of 0, and learns the number of points
  // along with the length and the flags. That is enough for the named and length checks, which
  // return before any points are fetched.
  DkStatus status = dk_engine_body_edge_at(engine, body, edge, &straight, &length, nullptr, &points, &named);
  if (status != DK_STATUS_OK) return failMissing(directive, body, true, directive.count, status);
  const std::string& word = directive.word;
  if (word == "named" || word == "unnamed") {
    return (named != 0) == (word == "named") || fail("edge " + index + " is not " + word);
  }
  if (word == "length") {
    return near(length, directive.value, directive.tolerance) ||
           fail("expected edge " + index + " length " + wanted(directive.value, directive.tolerance) + ", got " +
                decided(length, directive.tolerance));
  }
  // The count is widened before it is multiplied, so three coordinates per point cannot overflow
  // 32 bits. The capacity passed next is in points, not in doubles.
  std::vector<double> xyz(std::size_t{points} * 3);
  std::uint32_t capacity = points;
  status = dk_engine_body_edge_at(engine, body, edge, &straight, &length, xyz.data(), &capacity, &named);
  if (status != DK_STATUS_OK) return fail(dk_status_name(status));
  // The second call may overwrite the capacity with its own count. Taking the smaller of the two
  // keeps the reads below inside the buffer.
  std::uint32_t n = std::min(capacity, points);
  if (n < 2) return fail("an edge answered no polyline");
  double mid[3];
  for (int k = 0; k < 3; ++k) {
    // The midpoint goes by the number of points, not by distance along the edge. With 5 points it
    // is point 2; with 4 it is the mean of points 1 and 2, and with 2 the mean of both ends.
    mid[k] = n % 2 == 1 ? xyz[std::size_t{n / 2} * 3 + k]
                        : (xyz[std::size_t{n / 2 - 1} * 3 + k] + xyz[std::size_t{n / 2} * 3 + k]) / 2.0;
  }
  if (near(mid[0], directive.value, directive.tolerance) && near(mid[1], directive.value2, directive.tolerance) &&
      near(mid[2], directive.value3, directive.tolerance)) {
    return true;
  }
  return fail("expected edge " + index + " midpoint " +
              wanted3(directive.value, directive.value2, directive.value3, directive.tolerance) + ", got " +
              vector3(mid[0], mid[1], mid[2], directive.tolerance));
}

bool Replay::assertFace(const serial::Directive& directive, std::uint64_t body) {
  std::uint32_t face = 0;
  if (!faceIndex(directive, body, face)) return false;
  // For a numbered face the message repeats the script's own number, since the index may have been
  // clamped. For a face found by its facing there is no such number, so the resolved index is
  // shown.
  std::string index = directive.byFacing ? std::to_string(face) : std::to_string(directive.count);
  std::int32_t planar = 0;
  std::int32_t named = 0;
  double origin[3] = {};
  double normal[3] = {};
  double centroid[3] = {};
  double area = 0.0;
  DkStatus status = dk_engine_body_face_at(engine, body, face, &planar, origin, normal, centroid, &area, &named);
  if (status != DK_STATUS_OK) {
    return failMissing(directive, body, false, directive.byFacing ? face : directive.count, status);
  }
  const std::string& word = directive.word;
  if (word == "area") {
    return near(area, directive.value, directive.tolerance) ||
           fail("expected face " + index + " area " + wanted(directive.value, directive.tolerance) + ", got " +
                decided(area, directive.tolerance));
  }
  if (word == "origin" || word == "normal") {
    // Origin and normal describe a plane, so they are refused for a curved face before the values
    // are read. Area has been dealt with above and applies to both sorts.
    if (planar == 0) return fail("face " + index + " is curved and has no plane");
    const double* got = word == "origin" ? origin : normal;
    if (near(got[0], directive.value, directive.tolerance) && near(got[1], directive.value2, directive.tolerance) &&
        near(got[2], directive.value3, directive.tolerance)) {
      return true;
    }
    return fail("expected face " + index + " " + word + " " +
                wanted3(directive.value, directive.value2, directive.value3, directive.tolerance) + ", got " +
                vector3(got[0], got[1], got[2], directive.tolerance));
  }
  // The last branch takes every word not tested so far as "unnamed", so a new word has to be added
  // before it.
  bool holds = word == "planar"    ? planar != 0
               : word == "curved"  ? planar == 0
               : word == "named"   ? named != 0
                                   : named == 0;
  return holds || fail("face " + index + " is not " + word);
}

bool Replay::assertExport(const serial::Directive& directive) {
  using Kind = serial::DirectiveKind;
  if (directive.kind == Kind::AssertStepSolids) {
    std::string text;
    // The fields change meaning with the kind: a STEP check has its body in value, while the STL
    // checks have the deflection in value and the body in value2.
    if (!exportStep(bodyIndex(directive.value), text)) return false;
    std::uint64_t n = 0;
    constexpr std::string_view kSolid = "MANIFOLD_SOLID_BREP";
    // Solids are counted by searching the text for the entity name, resuming behind each match. No
    // match at all gives 0, which a script may expect.
    for (std::size_t at = text.find(kSolid); at != std::string::npos; at = text.find(kSolid, at + kSolid.size())) ++n;
    return n == directive.count ||
           fail("expected " + std::to_string(directive.count) + " STEP solids, got " + std::to_string(n));
  }
  std::string bytes;
  if (!exportStl(directive.value, bodyIndex(directive.value2), bytes)) return false;
  if (directive.kind == Kind::AssertStlTriangles) {
    // exportStl has already made sure that there are at least 84 bytes, so the four count bytes at
    // offset 80 can be read.
    std::uint32_t n = readU32(bytes, 80);
    return n == directive.count ||
           fail("expected " + std::to_string(directive.count) + " STL triangles, got " + std::to_string(n));
  }
  std::string reason;
  // The deflection is passed on because it sets how finely corners are told apart. `||` runs the
  // check first, so reason is filled by the time the message is put together.
  return stlIsClosed(bytes, directive.value, reason) || fail("the exported STL is not closed: " + reason);
}

}  // namespace dulko::harness
