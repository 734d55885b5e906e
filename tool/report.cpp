/*
 * Turns the engine state left by a replayed script into plain text, in two forms: report() gives
 * the full listing and failureLines() gives one line per failed, blocked or warned item. report()
 * builds a Writer whose methods append to one shared string, so the order of the calls is the
 * order of the output. The timeline section asks the engine for a feature's kind and passes it to
 * details(), which picks the queries and lines for that kind. Names, expressions, messages and
 * file names go through printable(), quoted() or oneLine() first, so document text cannot break
 * the line layout. Queries that fail mostly drop their lines or fall back to a default instead of
 * stopping the report.
 */
#include "tool/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "core/utf8_text.h"

namespace dulko::cli {
namespace {

// The word only labels the number: callers print the engine's value next to it without converting
// it, so a length reads as millimetres exactly as stored.
const char* unitWord(std::uint32_t unit) {
  switch (unit) {
    case DK_UNIT_NUMBER: return "num";
    case DK_UNIT_RATIO: return "ratio";
    case DK_UNIT_LENGTH: return "mm";
    case DK_UNIT_ANGLE: return "deg";
    default: return "?";
  }
}

// The kind value is itself the index into the table, so the words must stay in the numeric order
// of the DK_FEATURE constants. Slot 0 holds a placeholder.
const char* kindWord(std::int32_t kind) {
  static constexpr std::array<const char*, 19> kWords = {
      "?",      "sketch", "extrude", "plane",  "revolve", "combine", "fillet", "chamfer", "shell", "move",
      "copy",   "pattern", "import", "sweep",  "thread",  "mirror",  "canvas", "remove",  "paste"};
  // The range check comes before the cast, because a negative kind would turn into a huge index. A
  // kind added after DK_FEATURE_PASTE shows as "?" until both the table and this upper bound are
  // extended.
  return kind >= DK_FEATURE_SKETCH && kind <= DK_FEATURE_PASTE ? kWords[static_cast<std::size_t>(kind)] : "?";
}

// Takes 64 bits because some callers hold the operation as unsigned 32-bit and others as signed
// 32-bit; both widen here without changing value.
const char* opWord(std::int64_t op) {
  switch (op) {
    case DK_OP_NEW_BODY: return "new body";
    case DK_OP_JOIN: return "join";
    case DK_OP_CUT: return "cut";
    case DK_OP_INTERSECT: return "intersect";
    default: return "?";
  }
}

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

// Part, body and material names: the length of the first call, whatever the statuses say.
using BodyTextGetter = DkStatus (*)(DkEngine*, std::uint64_t, char*, std::size_t, std::size_t*);
// The buffer starts out zero-filled, so if the second call writes nothing the text ends at its
// first byte and the result is empty. This differs from text(), which gives up as soon as a status
// is not OK.
std::string looseText(DkEngine* engine, BodyTextGetter getter, std::uint64_t id) {
  std::size_t length = 0;
  getter(engine, id, nullptr, 0, &length);
  std::string buffer(length + 1, '\0');
  std::size_t written = 0;
  getter(engine, id, buffer.data(), buffer.size(), &written);
  buffer.resize(std::min(length, std::char_traits<char>::length(buffer.c_str())));
  return buffer;
}

// Repeats the two calls of looseText() because the material getter has an extra colour argument
// and does not fit BodyTextGetter. The colour pointer goes into both calls, and an empty result
// tells material() to print nothing.
std::string materialName(DkEngine* engine, std::uint64_t body, std::uint32_t* rgb) {
  std::size_t length = 0;
  dk_engine_body_material(engine, body, rgb, nullptr, 0, &length);
  std::string buffer(length + 1, '\0');
  std::size_t written = 0;
  dk_engine_body_material(engine, body, rgb, buffer.data(), buffer.size(), &written);
  buffer.resize(std::min(length, std::char_traits<char>::length(buffer.c_str())));
  return buffer;
}

// File names of imports and canvases: shown only when both calls succeed.
std::string strictText(DkEngine* engine, TextGetter getter, std::uint64_t id) { return text(engine, getter, id); }

}  // namespace

// Formats with three fixed decimals, so 2.5 gives "2.500". The same value gives the same
// characters on every locale, which keeps reports comparable as text.
std::string num(double x) {
  // Values that would round to zero become plain zero, so -0.0004 prints as "0.000" and not
  // "-0.000". A NaN fails this comparison and goes on to the next test.
  if (std::fabs(x) < 0.0005) x = 0.0;
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
  // to_chars is locale-free and never cuts: 1e100 gives all its digits.
  std::array<char, 400> buffer{};
  // The largest double has 309 digits before the point; with a sign, the point and three decimals
  // that is 314 characters, which fits in 400.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 3);
  if (ec != std::errc()) return "?";
  return std::string(buffer.data(), end);
}

// Reads exactly three consecutive doubles, so p must point at the first of three. bodies() relies
// on this to pass positions inside flat arrays.
std::string vec3(const double* p) { return "(" + num(p[0]) + ", " + num(p[1]) + ", " + num(p[2]) + ")"; }

// Keeps the order it is given: 4 and 7 become "[4, 7]", and an empty list becomes "[]".
std::string idList(const std::vector<std::uint64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(ids[i]);
  }
  return out + "]";
}

// Makes text fit to show on one line: control characters and DEL become '?', and so do the
// invisible marks that can reorder displayed text. The result is then checked as UTF-8. Callers
// that want line breaks turned into spaces must use oneLine(), since a newline comes out of here
// as '?'.
std::string printable(std::string text) {
  // One pass, writing behind the reader: a bidirectional control (three UTF-8 bytes) shrinks to
  // its one '?'.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lookahead needs two more bytes. A sequence cut off at the end of the text is copied as
    // it is and left for the UTF-8 check below.
    if (byte == 0xE2 && i + 2 < text.size()) {
      auto second = static_cast<unsigned char>(text[i + 1]);
      auto third = static_cast<unsigned char>(text[i + 2]);
      // U+202A to U+202E and U+2066 to U+2069.
      if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
        text[kept++] = '?';
        // Skips the two remaining bytes of the sequence, while the loop's own increment skips the
        // first. Here kept falls behind i, so writes land only on bytes already read.
        i += 2;
        continue;
      }
    }
    text[kept++] = byte < 32 || byte == 127 ? '?' : text[i];
  }
  text.resize(kept);
  // A byte that is no UTF-8 character is shown by its value, never as it is.
  return isUtf8(text) ? text : escapedUtf8(text);
}

// Squeezes runs of spaces, tabs and line breaks into one space and drops them at both ends, so " a
// \n b " becomes "a b". This must happen before printable(), which would turn the tabs and line
// breaks into question marks.
std::string oneLine(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    if (c == ' ') {
      blank = true;
      continue;
    }
    // The pending space is written only when a visible character follows, so trailing blanks
    // vanish; the test on out does the same for leading ones.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return printable(std::move(out));
}

// Writes a reference in a call-like form, such as "edge(12, 3)" for edge 3 of id 12. A reference
// without a sub-part is just its id, and an unknown sub gives an empty string.
std::string refText(const DkRef& ref) {
  std::string id = std::to_string(ref.id);
  std::string index = std::to_string(ref.index);
  switch (ref.sub) {
    case DK_REF_SUB_NONE: return id;
    case DK_REF_SUB_PROFILE: return "profile(" + id + ", " + index + ")";
    case DK_REF_SUB_FACE: return "face(" + id + ", " + index + ")";
    case DK_REF_SUB_EDGE: return "edge(" + id + ", " + index + ")";
    default: return "";
  }
}

// Ids 1 to 3 name the base planes when the reference is a whole plane, so id 2 reads "XZ". Other
// references, including planes with higher ids, fall through to refText().
std::string planeSideText(const DkRef& ref) {
  if (ref.kind == DK_REF_PLANE && ref.sub == DK_REF_SUB_NONE && ref.id >= 1 && ref.id <= 3) {
    static constexpr std::array<const char*, 3> kPlanes = {"XY", "XZ", "YZ"};
    return kPlanes[ref.id - 1];
  }
  return refText(ref);
}

// Asks twice: first with no buffer to learn the length, then with one byte more to leave room for
// the terminator. A failure of either call gives an empty string, which callers treat as "nothing
// to show", so a failed query and an empty text look the same.
std::string text(DkEngine* engine, TextGetter getter, std::uint64_t id) {
  std::size_t length = 0;
  if (getter(engine, id, nullptr, 0, &length) != DK_STATUS_OK) return "";
  std::string buffer(length + 1, '\0');
  std::size_t written = 0;
  if (getter(engine, id, buffer.data(), buffer.size(), &written) != DK_STATUS_OK) return "";
  // Drops the terminator's byte and cuts at the first zero byte, in case the second call wrote
  // less than the first one announced.
  buffer.resize(std::min(length, std::char_traits<char>::length(buffer.c_str())));
  return buffer;
}

// Returns one line per troubled item, such as "lid.txt:12: feature 'Rim' (7)" followed by the
// state name, a colon and the message. Features come first in timeline order, then relations. The
// result is empty when nothing failed, so a caller can test it directly.
std::string failureLines(const harness::Replay& replay, const std::string& input) {
  // A constant number of queries and appends per feature and relation, so a document with many
  // failures costs each of them alike.
  DkEngine* engine = replay.engine;
  // The script line that made each id: the user finds the command there, as with a refusal.
  std::unordered_map<std::uint64_t, std::int32_t> madeAt;
  // Skips the records minted before the load, so ids from those records get no line number.
  // emplace keeps the first entry, so an id recorded twice points at the line that first produced
  // it.
  for (std::size_t i = replay.mintedBeforeLoad; i < replay.minted.size(); ++i) {
    for (std::uint64_t id : replay.minted[i].ids) madeAt.emplace(id, replay.minted[i].line);
  }
  std::string out;
  const std::string shownInput = printable(input);
  auto add = [&](std::uint64_t id, const std::string& what, std::string_view state, const std::string& message) {
    out += shownInput;
    auto made = madeAt.find(id);
    // Without a positive line number the prefix is just the input name, followed by the same ": "
    // separator.
    if (made != madeAt.end() && made->second > 0) {
      out += ':';
      out += std::to_string(made->second);
    }
    out += ": ";
    out += what;
    out += ' ';
    out += state;
    if (!message.empty()) {
      out += ": ";
      out += message;
    }
    out += '\n';
  };
  std::uint32_t features = dk_engine_feature_count(engine);
  for (std::uint32_t i = 0; i < features; ++i) {
    std::uint64_t feature = dk_engine_feature_at(engine, i);
    std::int32_t state = 0;
    if (dk_engine_feature_state(engine, feature, &state) != DK_STATUS_OK) continue;
    // Blocked and warned features are listed along with failed ones, while the relation loop below
    // lists only failed ones.
    if (state != DK_FEATURE_STATE_FAILED && state != DK_FEATURE_STATE_BLOCKED && state != DK_FEATURE_STATE_WARNED) {
      continue;
    }
    std::string name = text(engine, dk_engine_feature_name, feature);
    std::string what = "feature ";
    // A feature with a name is shown by it in single quotes; otherwise its kind stands in, as in
    // "feature fillet (9)". The id follows in both cases, so items with equal names can be told
    // apart.
    if (!name.empty()) {
      what += "'" + printable(std::move(name)) + "'";
    } else {
      std::int32_t kind = 0;
      what += dk_engine_feature_kind(engine, feature, &kind) == DK_STATUS_OK ? kindWord(kind) : "?";
    }
    what += " (" + std::to_string(feature) + ")";
    add(feature, what, dk_feature_state_name(state), oneLine(text(engine, dk_engine_feature_failure, feature)));
  }
  std::uint32_t relations = dk_engine_relation_count(engine);
  for (std::uint32_t i = 0; i < relations; ++i) {
    std::uint64_t relation = dk_engine_relation_at(engine, i);
    std::int32_t state = 0;
    if (dk_engine_relation_state(engine, relation, &state) != DK_STATUS_OK) continue;
    if (state != DK_RELATION_STATE_FAILED) continue;
    add(relation, "relation mate (" + std::to_string(relation) + ")", dk_relation_state_name(state),
        oneLine(text(engine, dk_engine_relation_failure, relation)));
  }
  return out;
}

// Accepts both slash styles on every platform, so "a\\b/c.txt" and "c.txt" both give "c.txt". A
// path ending in a slash gives an empty string.
std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sets separate, which makes the next header() put an empty line before itself. Text appended
// straight to out does not set the flag.
void Writer::line(const std::string& text) {
  out += text;
  out += '\n';
  separate = true;
}

void Writer::header(const std::string& text) {
  if (separate) out += '\n';
  line(text);
}

void Writer::frame(const double* origin, const double* u, const double* v, const double* normal) {
  line("    frame: origin " + vec3(origin) + " u " + vec3(u) + " v " + vec3(v) + " normal " + vec3(normal));
}

// Prints a named value, for example "radius: d3 (12) = 2.500 mm" followed by its expression in
// quotes. Id 0 means the feature has no such value and prints nothing, so callers can pass
// optional ids without testing them.
void Writer::dimension(const std::string& label, std::uint64_t id) {
  if (id == 0) return;
  double value = 0.0;
  std::uint32_t unit = 0;
  dk_engine_value(engine, id, &value, &unit);
  line("    " + label + ": " + printable(text(engine, dk_engine_name, id)) + " (" + std::to_string(id) +
       ") = " + num(value) + " " + unitWord(unit) + " " + quoted(text(engine, dk_engine_expression_text, id)));
}

// Prints the label even for a count of 0, unlike targets(), which then leaves its line out.
// Callers holding a signed count must clamp it before the cast.
void Writer::profiles(std::uint64_t feature, std::uint32_t count) {
  std::string s = "    profiles:";
  for (std::uint32_t j = 0; j < count; ++j) s += " " + refText(dk_engine_feature_profile_at(engine, feature, j));
  line(s);
}

// The label is a parameter because combine features list their bodies through the same engine
// query under the word "bodies".
void Writer::targets(std::uint64_t feature, std::uint32_t count, const std::string& label) {
  if (count == 0) return;
  std::string s = "    " + label + ":";
  for (std::uint32_t j = 0; j < count; ++j) s += " " + std::to_string(dk_engine_feature_target_at(engine, feature, j));
  line(s);
}

// Serves both fillet and chamfer, which differ only in the label of their size. If the query
// fails, nothing is printed, not even the body line.
void Writer::bevel(std::uint64_t feature, const std::string& label) {
  std::uint64_t body = 0, size = 0;
  std::int32_t edges = 0;
  if (dk_engine_bevel_info(engine, feature, &body, &size, &edges) != DK_STATUS_OK) return;
  line("    body: " + std::to_string(body));
  std::string s = "    edges:";
  for (std::int32_t j = 0; j < edges; ++j) {
    s += " " + refText(dk_engine_feature_edge_at(engine, feature, static_cast<std::uint32_t>(j)));
  }
  line(s);
  dimension(label, size);
}

// Prints how far one side of an extrude reaches. The distance is used only when the extent is
// neither "to object" nor "all"; in those two cases the distance id is ignored. The reversed flag
// is shown only for "all".
void Writer::extrudeSide(std::uint64_t feature, const std::string& label, std::uint32_t side, std::uint64_t distance) {
  std::int32_t extent = 0;
  DkRef target{};
  std::uint32_t reversed = 0;
  if (dk_engine_extrude_extent(engine, feature, side, &extent, &target, &reversed) != DK_STATUS_OK) return;
  if (extent == DK_EXTENT_TO_OBJECT) {
    line("    " + label + ": to " + planeSideText(target));
  } else if (extent == DK_EXTENT_ALL) {
    line("    " + label + ": all" + (reversed != 0 ? " reversed" : ""));
  } else {
    dimension(label, distance);
  }
}

void Writer::extrude(std::uint64_t feature) {
  std::int32_t profileCount = 0, direction = 0;
  std::uint64_t distance = 0, distance2 = 0;
  std::uint32_t op = 0, targetCount = 0;
  if (dk_engine_extrude_info(engine, feature, &profileCount, &direction, &distance, &distance2, &op, &targetCount) !=
      DK_STATUS_OK) {
    return;
  }
  // The count is signed, and without the clamp a -1 would become 4294967295 in the cast and drive
  // the loop in profiles().
  profiles(feature, static_cast<std::uint32_t>(std::max(profileCount, 0)));
  line(std::string("    op: ") + opWord(op));
  targets(feature, targetCount, "targets");
  // Side 0 goes with the first distance and side 1 with the second. A symmetric extrude queries
  // only side 0, and a one-sided one prints no direction line.
  if (direction == DK_DIRECTION_TWO_SIDES) {
    line("    direction: both");
    extrudeSide(feature, "side 1", 0, distance);
    extrudeSide(feature, "side 2", 1, distance2);
  } else if (direction == DK_DIRECTION_SYMMETRIC) {
    line("    direction: symmetric");
    extrudeSide(feature, "distance", 0, distance);
  } else {
    extrudeSide(feature, "distance", 0, distance);
  }
}

// A plane can be defined in three ways, and the status of each query tells which one applies. The
// path form is tried first, then the one between two references, then the parent with offsets and
// rotations; the first that answers OK decides the layout.
void Writer::plane(std::uint64_t feature) {
  std::array<double, 3> o{}, u{}, v{}, n{};
  // Shared by the three forms because the frame line sits between other lines in two of them. If
  // the frame cannot be read, only that line is left out.
  auto frameLine = [&] {
    if (dk_engine_plane_frame(engine, feature, o.data(), u.data(), v.data(), n.data()) == DK_STATUS_OK) {
      frame(o.data(), u.data(), v.data(), n.data());
    }
  };
  DkRef path{};
  std::uint32_t reversed = 0;
  std::uint64_t position = 0;
  if (dk_engine_plane_path_info(engine, feature, &path, &reversed, &position) == DK_STATUS_OK) {
    line("    path: " + refText(path) + (reversed != 0 ? " (reversed)" : ""));
    frameLine();
    dimension("position", position);
    return;
  }
  DkRef a{}, b{};
  if (dk_engine_plane_between_info(engine, feature, &a, &b) == DK_STATUS_OK) {
    line("    between: " + planeSideText(a) + " and " + planeSideText(b));
    frameLine();
    return;
  }
  std::uint64_t parent = 0;
  std::array<std::uint64_t, 6> placement{};
  if (dk_engine_plane_info(engine, feature, &parent, placement.data()) != DK_STATUS_OK) return;
  line("    parent: " + std::to_string(parent));
  frameLine();
  static constexpr std::array<const char*, 6> kLabels = {"offset x", "offset y", "offset z",
                                                         "rotate x", "rotate y", "rotate z"};
  // The labels must match the order of the placement ids: three offsets, then three rotations.
  // Entries with id 0 are skipped by dimension().
  for (std::size_t i = 0; i < 6; ++i) dimension(kLabels[i], placement[i]);
}

void Writer::canvas(std::uint64_t feature) {
  // Zero-filled with room for 64 characters and a terminator; printing stops at the first zero
  // byte.
  std::array<char, 65> image{};
  std::uint64_t planeId = 0, offsetU = 0, offsetV = 0, angle = 0, width = 0, opacity = 0;
  DkRef face{};
  if (dk_engine_canvas_info(engine, feature, image.data(), &planeId, &face, &offsetU, &offsetV, &angle, &width,
                            &opacity) != DK_STATUS_OK) {
    return;
  }
  std::string file = strictText(engine, dk_engine_canvas_file, feature);
  if (!file.empty()) line("    file: " + printable(file));
  line("    image: " + printable(image.data()));
  // A canvas lies either on a plane or on a face; a plane id of 0 means the face reference is the
  // one to show.
  if (planeId != 0) {
    line("    plane: " + std::to_string(planeId));
  } else {
    line("    face: " + refText(face));
  }
  std::array<double, 3> o{}, u{}, v{}, n{};
  if (dk_engine_canvas_frame(engine, feature, o.data(), u.data(), v.data(), n.data(), nullptr, nullptr) ==
      DK_STATUS_OK) {
    frame(o.data(), u.data(), v.data(), n.data());
  }
  dimension("offset u", offsetU);
  dimension("offset v", offsetV);
  dimension("angle", angle);
  dimension("width", width);
  dimension("opacity", opacity);
}

// Lists the host, the frame, the solver's result and the closed regions of a sketch. The host,
// solve and regions lines are printed even when their queries fail, using the starting values, so
// a sketch keeps these lines in the report.
void Writer::sketch(std::uint64_t feature) {
  std::uint64_t planeId = 0, body = 0;
  std::uint32_t face = 0;
  dk_engine_sketch_plane(engine, feature, &planeId);
  dk_engine_sketch_face(engine, feature, &body, &face);
  // A sketch on a face has a body id. With body 0 the host is printed as a plane, whose id stays 0
  // if the query left it unset.
  if (body != 0) {
    line("    host: face(" + std::to_string(body) + ", " + std::to_string(face) + ")");
  } else {
    line("    host: plane " + std::to_string(planeId));
  }
  std::array<double, 3> o{}, u{}, v{}, n{};
  if (dk_engine_sketch_frame(engine, feature, o.data(), u.data(), v.data(), n.data()) == DK_STATUS_OK) {
    frame(o.data(), u.data(), v.data(), n.data());
  }
  std::int32_t dof = -1;
  // Shows -1 when the degrees of freedom are unknown, which keeps that case apart from a fully
  // fixed sketch with 0.
  if (dk_engine_sketch_dof(engine, feature, &dof) != DK_STATUS_OK) dof = -1;
  std::vector<std::uint64_t> free, conflicts;
  std::uint32_t count = 0;
  if (dk_engine_sketch_free_count(engine, feature, &count) == DK_STATUS_OK) {
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint64_t id = 0;
      if (dk_engine_sketch_free_at(engine, feature, i, &id) == DK_STATUS_OK) free.push_back(id);
    }
  }
  count = 0;
  if (dk_engine_sketch_conflict_count(engine, feature, &count) == DK_STATUS_OK) {
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint64_t id = 0;
      if (dk_engine_sketch_conflict_at(engine, feature, i, &id) == DK_STATUS_OK) conflicts.push_back(id);
    }
  }
  // Sorting makes the conflict list independent of the order in which the engine returns it. The
  // free list keeps the engine's order.
  std::sort(conflicts.begin(), conflicts.end());
  line("    solve: dof " + std::to_string(dof) + ", free " + idList(free) + ", conflicts " + idList(conflicts));
  std::uint32_t regions = 0;
  dk_engine_sketch_region_count(engine, feature, &regions);
  line("    regions " + std::to_string(regions) + ":");
  for (std::uint32_t r = 0; r < regions; ++r) {
    std::vector<std::uint64_t> outer;
    std::uint32_t entities = 0;
    if (dk_engine_sketch_region_entity_count(engine, feature, r, &entities) == DK_STATUS_OK) {
      for (std::uint32_t k = 0; k < entities; ++k) {
        std::uint64_t id = 0;
        if (dk_engine_sketch_region_entity_at(engine, feature, r, k, &id) == DK_STATUS_OK) outer.push_back(id);
      }
    }
    std::int32_t loops = 0;
    dk_engine_sketch_region_loop_count(engine, feature, r, &loops);
    // The loop count includes the outer boundary, so 3 loops mean 2 holes. The test keeps a count
    // of 0, as after a failed query, from printing -1.
    line("      region " + std::to_string(r) + ": outer " + idList(outer) + ", holes " +
         std::to_string(loops <= 0 ? 0 : loops - 1));
  }
}

// Used for both move and copy. Offsets and rotations with id 0 leave no line, so only the
// placement values that exist appear.
void Writer::transform(std::uint64_t feature) {
  std::uint64_t body = 0;
  std::array<std::uint64_t, 6> placement{};
  if (dk_engine_transform_info(engine, feature, &body, placement.data()) != DK_STATUS_OK) return;
  line("    body: " + std::to_string(body));
  static constexpr std::array<const char*, 6> kLabels = {"offsetX", "offsetY", "offsetZ",
                                                         "rotateX", "rotateY", "rotateZ"};
  for (std::size_t i = 0; i < 6; ++i) dimension(kLabels[i], placement[i]);
}

// Prints the indented lines under a feature's title. In most cases an info query comes first, and
// if it fails the case ends there, leaving just what timeline() has already written. An unknown
// kind prints nothing.
void Writer::details(std::uint64_t feature, std::int32_t kind) {
  switch (kind) {
    case DK_FEATURE_SKETCH: sketch(feature); return;
    case DK_FEATURE_EXTRUDE: extrude(feature); return;
    case DK_FEATURE_PLANE: plane(feature); return;
    case DK_FEATURE_REVOLVE: {
      std::uint32_t profileCount = 0;
      DkRef axis{};
      std::uint64_t angle = 0;
      std::int32_t op = 0, targetCount = 0;
      if (dk_engine_revolve_info(engine, feature, &profileCount, &axis, &angle, &op, &targetCount) != DK_STATUS_OK) {
        return;
      }
      profiles(feature, profileCount);
      line("    axis: " + refText(axis));
      line(std::string("    op: ") + opWord(op));
      // Signed counts are clamped here as in extrude(); the profile count of a revolve is already
      // unsigned and needs no clamp.
      targets(feature, static_cast<std::uint32_t>(std::max(targetCount, 0)), "targets");
      dimension("angle", angle);
      return;
    }
    case DK_FEATURE_COMBINE: {
      std::int32_t op = 0, count = 0;
      if (dk_engine_combine_info(engine, feature, &op, &count) != DK_STATUS_OK) return;
      line(std::string("    op: ") + opWord(op));
      targets(feature, static_cast<std::uint32_t>(std::max(count, 0)), "bodies");
      return;
    }
    case DK_FEATURE_FILLET: bevel(feature, "radius"); return;
    case DK_FEATURE_CHAMFER: bevel(feature, "distance"); return;
    case DK_FEATURE_SHELL: {
      std::uint64_t body = 0, thickness = 0;
      std::int32_t faces = 0;
      if (dk_engine_shell_info(engine, feature, &body, &thickness, &faces) != DK_STATUS_OK) return;
      line("    body: " + std::to_string(body));
      std::string s = "    removes:";
      // The loop index is signed, so a negative count runs zero times and the cast inside sees
      // only values from 0 up.
      for (std::int32_t j = 0; j < faces; ++j) {
        s += " " + refText(dk_engine_feature_face_at(engine, feature, static_cast<std::uint32_t>(j)));
      }
      line(s);
      dimension("thickness", thickness);
      return;
    }
    case DK_FEATURE_MOVE:
    case DK_FEATURE_COPY: transform(feature); return;
    case DK_FEATURE_PATTERN: {
      std::uint32_t seeds = 0;
      std::uint64_t count = 0, countV = 0, angle = 0;
      std::array<std::uint64_t, 3> steps{}, stepsV{};
      DkRef axis{};
      std::int32_t bodies = 0;
      if (dk_engine_pattern_info(engine, feature, &seeds, &count, steps.data(), &countV, stepsV.data(), &axis, &angle,
                                 &bodies) != DK_STATUS_OK) {
        return;
      }
      std::string s = bodies != 0 ? "    repeats bodies:" : "    repeats:";
      for (std::uint32_t j = 0; j < seeds; ++j) s += " " + std::to_string(dk_engine_pattern_seed_at(engine, feature, j));
      line(s);
      dimension("count", count);
      // An axis makes this a pattern around it, described by an angle; without one it is described
      // by steps along x, y and z. The second direction is printed only when it has a count of its
      // own.
      if (axis.id != 0) {
        line("    axis: " + std::to_string(axis.id));
        dimension("angle", angle);
      } else {
        dimension("stepX", steps[0]);
        dimension("stepY", steps[1]);
        dimension("stepZ", steps[2]);
        if (countV != 0) {
          dimension("rowCount", countV);
          dimension("rowStepX", stepsV[0]);
          dimension("rowStepY", stepsV[1]);
          dimension("rowStepZ", stepsV[2]);
        }
      }
      return;
    }
    case DK_FEATURE_IMPORT:
    case DK_FEATURE_PASTE: {
      std::array<char, 65> shape{}, source{};
      if (dk_engine_import_info(engine, feature, shape.data(), source.data()) != DK_STATUS_OK) return;
      // An empty name covers both "no file name" and "could not be read", and in both cases the
      // file line is left out while the shape line still appears.
      std::string file = strictText(engine, dk_engine_import_file, feature);
      if (!file.empty()) line("    file: " + printable(file));
      line("    shape: " + printable(shape.data()));
      if (source[0] != '\0') line("    source: " + printable(source.data()));
      return;
    }
    case DK_FEATURE_SWEEP: {
      std::int32_t profileCount = 0, op = 0, targetCount = 0;
      DkRef path{};
      if (dk_engine_sweep_info(engine, feature, &profileCount, &path, &op, &targetCount) != DK_STATUS_OK) return;
      profiles(feature, static_cast<std::uint32_t>(std::max(profileCount, 0)));
      line("    path: " + refText(path));
      line(std::string("    op: ") + opWord(op));
      targets(feature, static_cast<std::uint32_t>(std::max(targetCount, 0)), "targets");
      return;
    }
    case DK_FEATURE_THREAD: {
      std::uint64_t body = 0, pitch = 0, length = 0, offset = 0;
      std::int32_t left = 0;
      std::uint32_t reversed = 0, faces = 0;
      if (dk_engine_thread_info(engine, feature, &body, &pitch, &length, &offset, &left, &reversed, &faces) !=
          DK_STATUS_OK) {
        return;
      }
      line("    body: " + std::to_string(body));
      std::string s = "    rides:";
      for (std::uint32_t j = 0; j < faces; ++j) s += " " + refText(dk_engine_feature_face_at(engine, feature, j));
      // The two words follow the faces on the same line and appear only when set, as in "rides:
      // face(5, 2) left".
      if (left != 0) s += " left";
      if (reversed != 0) s += " reversed";
      line(s);
      dimension("pitch", pitch);
      dimension("length", length);
      dimension("offset", offset);
      return;
    }
    case DK_FEATURE_MIRROR: {
      std::int32_t seeds = 0, bodies = 0, op = 0;
      DkRef about{};
      if (dk_engine_mirror_info(engine, feature, &seeds, &about, &bodies, &op) != DK_STATUS_OK) return;
      std::string s = bodies != 0 ? "    mirrors bodies:" : "    mirrors:";
      for (std::int32_t j = 0; j < seeds; ++j) {
        s += " " + std::to_string(dk_engine_mirror_seed_at(engine, feature, static_cast<std::uint32_t>(j)));
      }
      line(s);
      line("    about: " + planeSideText(about));
      // The operation is shown only when whole bodies are mirrored. A value other than join prints
      // as "newBody".
      if (bodies != 0) line(std::string("    op: ") + (op == DK_OP_JOIN ? "join" : "newBody"));
      return;
    }
    case DK_FEATURE_CANVAS: canvas(feature); return;
    case DK_FEATURE_REMOVE: {
      std::int32_t count = 0;
      if (dk_engine_remove_info(engine, feature, &count) != DK_STATUS_OK) return;
      // Uses the same query as targets() but prints the label even when the count is 0.
      std::string s = "    bodies:";
      for (std::int32_t j = 0; j < count; ++j) {
        s += " " + std::to_string(dk_engine_feature_target_at(engine, feature, static_cast<std::uint32_t>(j)));
      }
      line(s);
      return;
    }
    default: return;
  }
}

// Writes each feature in engine order as a title line, an optional part line and its details. If
// kind or state cannot be read, the feature is shown as a sketch or as OK, so the number of titles
// still matches the count in the header.
void Writer::timeline() {
  std::uint32_t count = dk_engine_feature_count(engine);
  header("timeline " + std::to_string(count) + ":");
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t feature = dk_engine_feature_at(engine, i);
    std::int32_t kind = DK_FEATURE_SKETCH;
    if (dk_engine_feature_kind(engine, feature, &kind) != DK_STATUS_OK) kind = DK_FEATURE_SKETCH;
    std::int32_t state = DK_FEATURE_STATE_OK;
    if (dk_engine_feature_state(engine, feature, &state) != DK_STATUS_OK) state = DK_FEATURE_STATE_OK;
    std::string s = std::string("  ") + kindWord(kind) + " " + std::to_string(feature);
    std::string name = text(engine, dk_engine_feature_name, feature);
    if (!name.empty()) s += " " + quoted(name);
    s += std::string(": ") + dk_feature_state_name(state);
    std::string failure = text(engine, dk_engine_feature_failure, feature);
    // The failure text is squeezed onto the title line; a line break inside it would otherwise
    // look like a new entry.
    if (!failure.empty()) s += " \u2014 " + oneLine(failure);
    line(s);
    std::uint64_t part = 0;
    if (dk_engine_feature_part(engine, feature, &part) == DK_STATUS_OK) line("    part " + std::to_string(part));
    details(feature, kind);
  }
}

void Writer::material(std::uint64_t body) {
  std::uint32_t rgb = 0;
  std::string name = materialName(engine, body, &rgb);
  if (name.empty()) return;
  std::array<char, 8> hex{};
  // The mask keeps 24 bits, so the result is exactly six digits and fits with its terminator in
  // the eight bytes. A value of 255 prints as "0000ff".
  std::snprintf(hex.data(), hex.size(), "%06x", static_cast<unsigned>(rgb & 0xFFFFFFu));
  line("    material: " + quoted(name) + " rgb " + hex.data());
}

// Describes each body by its name, material, mesh, faces and edges. Faces and edges come from the
// engine, while the mesh comes from the replay's own map, so a body can have faces listed and
// still say "mesh: none".
void Writer::bodies() {
  std::uint32_t count = dk_engine_body_count(engine);
  header("bodies " + std::to_string(count) + ":");
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t body = dk_engine_body_at(engine, i);
    std::string s = "  body " + std::to_string(i) + ": " + std::to_string(body);
    std::string name = looseText(engine, dk_engine_body_name, body);
    if (!name.empty()) s += " " + quoted(name);
    line(s);
    material(body);

    std::uint32_t faceCount = 0;
    // The first call passes no arrays and only learns how many faces there are. The vectors are
    // sized from that count, with three doubles per face for normals and centroids.
    bool facesKnown = dk_engine_body_face_list(engine, body, &faceCount, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr) == DK_STATUS_OK;
    std::vector<std::int32_t> planar(faceCount), named(faceCount);
    std::vector<double> normals(3 * std::size_t{faceCount}), centroids(3 * std::size_t{faceCount}), areas(faceCount);
    bool listed = false;
    if (facesKnown && faceCount != 0) {
      // The call gets a copy it may overwrite, so faceCount keeps the size the vectors were made
      // with.
      std::uint32_t capacity = faceCount;
      listed = dk_engine_body_face_list(engine, body, &capacity, planar.data(), nullptr, normals.data(),
                                        centroids.data(), areas.data(), named.data()) == DK_STATUS_OK;
    }

    auto found = replay.meshes.find(body);
    if (found == replay.meshes.end() || found->second == nullptr) {
      line("    mesh: none");
    } else {
      DkMeshView view = dk_mesh_view(found->second);
      line("    mesh: " + std::to_string(view.triangleCount) + " triangles, " + std::to_string(view.vertexCount) +
           " vertices");
      // Flat triangles can cut inside a curved surface, so the box around the mesh may be smaller
      // than the real body; the word "inscribed" tells the reader so. It depends on the face list,
      // so it is missing when that could not be read.
      bool curved = listed && std::any_of(planar.begin(), planar.end(), [](std::int32_t p) { return p == 0; });
      // The view stores the bounds as six numbers, the three low corners first and then the three
      // high ones.
      std::array<double, 3> lo{view.bounds[0], view.bounds[1], view.bounds[2]};
      std::array<double, 3> hi{view.bounds[3], view.bounds[4], view.bounds[5]};
      line(std::string("    bounds") + (curved ? " (inscribed)" : "") + ": " + vec3(lo.data()) + " .. " +
           vec3(hi.data()));
    }

    // If the count is known but the list failed, the header line with the count is printed without
    // rows under it.
    if (facesKnown) {
      line("    faces " + std::to_string(faceCount) + ":");
      if (listed) {
        for (std::uint32_t f = 0; f < faceCount; ++f) {
          line("      face " + std::to_string(f) + ": " + (planar[f] != 0 ? "planar" : "curved") + ", normal " +
               vec3(&normals[3 * f]) + ", centroid " + vec3(&centroids[3 * f]) + ", area " + num(areas[f]) +
               (named[f] == 0 ? ", unnamed" : ""));
        }
      }
    }

    std::uint32_t edgeCount = 0;
    // Edges are the last part of a body, which is why the failures below can use continue.
    // Something added after them in this loop would be skipped in those cases.
    if (dk_engine_body_edge_count(engine, body, &edgeCount) != DK_STATUS_OK) continue;
    line("    edges " + std::to_string(edgeCount) + ":");
    if (edgeCount == 0) continue;
    std::uint32_t edges = edgeCount, totalPoints = 0;
    // This call only asks for the total number of points over all edges, needed to size the flat
    // point array for the second call.
    if (dk_engine_body_edge_list(engine, body, &edges, nullptr, nullptr, nullptr, nullptr, &totalPoints, nullptr) !=
        DK_STATUS_OK) {
      continue;
    }
    std::vector<std::int32_t> straight(edgeCount), edgeNamed(edgeCount);
    std::vector<double> lengths(edgeCount), points(3 * std::size_t{totalPoints});
    std::vector<std::uint32_t> pointCounts(edgeCount);
    edges = edgeCount;
    std::uint32_t pointCapacity = totalPoints;
    if (dk_engine_body_edge_list(engine, body, &edges, straight.data(), lengths.data(), edgeNamed.data(),
                                 pointCounts.data(), &pointCapacity, points.data()) != DK_STATUS_OK) {
      continue;
    }
    // The points of all edges lie one after another in a single array. first is the index where
    // the current edge's run begins, counted in points, so it is multiplied by 3 to reach the
    // coordinates.
    std::size_t first = 0;
    for (std::uint32_t e = 0; e < edgeCount; ++e) {
      std::size_t k = pointCounts[e];
      std::array<double, 3> mid{};
      // Keeps the run inside the array. An edge without points, or with a run past the end, shows
      // its middle as (0, 0, 0).
      if (k != 0 && first + k <= totalPoints) {
        const double* run = &points[3 * first];
        for (int c = 0; c < 3; ++c) {
          // Takes the middle by position in the point list, not by distance along the edge. With 5
          // points it is point 2; with 4 it is the average of points 1 and 2; a line with 2 points
          // gives its true midpoint.
          mid[c] = k % 2 == 1 ? run[3 * (k / 2) + c] : (run[3 * (k / 2 - 1) + c] + run[3 * (k / 2) + c]) / 2.0;
        }
      }
      first += k;
      line("      edge " + std::to_string(e) + ": " + (straight[e] != 0 ? "line" : "curve") + ", length " +
           num(lengths[e]) + ", mid " + vec3(mid.data()) + (edgeNamed[e] == 0 ? ", unnamed" : ""));
    }
  }
}

// Builds the whole listing in a fixed order: title, verdict, document, parameters, parts,
// timeline, relations, bodies and, for a run, the minted ids. Except after a parse error, a failed
// script still gets the full listing, which shows the document as it stood when the script
// stopped.
std::string report(const harness::Replay& replay, Mode mode, const std::string& path, const Verdict& verdict) {
  Writer w(replay, mode);
  DkEngine* engine = w.engine;
  bool run = mode == Mode::run;
  w.separate = true;
  // Only the last part of the path is shown, so the title does not depend on the directory the
  // script was in.
  w.out += "dreport 1 " + std::string(run ? "run" : "describe") + " " + printable(basename(path)) + "\n";
  // An empty status means success. Otherwise the status itself is the first word of the verdict,
  // with the line number added only when it is positive.
  if (verdict.status.empty()) {
    w.line(run ? "ok: " + std::to_string(verdict.total) + " statements, " + std::to_string(replay.assertsPassed) +
                     " asserts passed"
               : std::string("ok"));
  } else {
    w.line(verdict.status + (verdict.line > 0 ? " at line " + std::to_string(verdict.line) : ""));
    if (!verdict.source.empty()) w.line("  " + oneLine(verdict.source));
    if (!verdict.message.empty()) w.line("  " + oneLine(verdict.message));
    if (run) {
      w.line("stopped: " + std::to_string(replay.statementsRun) + " of " + std::to_string(verdict.total) +
             " statements ran, " + std::to_string(replay.assertsPassed) + " asserts passed");
    }
    // After a parse error the report ends here, without the document sections. The comparison is
    // on the exact text, so a change to that status wording must be made here too.
    if (verdict.status == "parse error") return w.out;
  }

  const bool agent = dk_engine_document_mode(engine) == DK_DOCUMENT_MODE_AGENT;
  // Modes other than the agent one are printed as "manual".
  w.header(std::string("document: mode ") + (agent ? "ai" : "manual") + ", revision " +
           std::to_string(dk_engine_document_revision(engine)));

  std::uint32_t parameters = dk_engine_parameter_count(engine);
  w.header("parameters " + std::to_string(parameters) + ":");
  for (std::uint32_t i = 0; i < parameters; ++i) {
    std::uint64_t id = dk_engine_parameter_at(engine, i);
    double value = 0.0;
    std::uint32_t unit = 0;
    dk_engine_value(engine, id, &value, &unit);
    // Same layout as Writer::dimension(), but with less indent and no label, since a parameter is
    // its own entry.
    w.line("  " + printable(text(engine, dk_engine_name, id)) + " (" + std::to_string(id) + ") = " + num(value) + " " +
           unitWord(unit) + " " + quoted(text(engine, dk_engine_expression_text, id)));
  }

  std::uint32_t parts = dk_engine_part_count(engine);
  w.header("parts " + std::to_string(parts) + ":");
  std::uint64_t active = dk_engine_active_part(engine);
  for (std::uint32_t i = 0; i < parts; ++i) {
    std::uint64_t id = dk_engine_part_at(engine, i);
    w.line("  part " + std::to_string(id) + " " + quoted(looseText(engine, dk_engine_part_name, id)) +
           (id == active ? ": active" : ""));
  }

  w.timeline();

  // Relations follow the timeline's pattern: an unreadable state counts as OK, so the entries
  // still match the number in the header.
  std::uint32_t relations = dk_engine_relation_count(engine);
  w.header("relations " + std::to_string(relations) + ":");
  for (std::uint32_t i = 0; i < relations; ++i) {
    std::uint64_t id = dk_engine_relation_at(engine, i);
    std::int32_t state = DK_RELATION_STATE_OK;
    if (dk_engine_relation_state(engine, id, &state) != DK_STATUS_OK) state = DK_RELATION_STATE_OK;
    std::string s = "  mate " + std::to_string(id) + ": " + dk_relation_state_name(state);
    std::string failure = text(engine, dk_engine_relation_failure, id);
    if (!failure.empty()) s += " \u2014 " + oneLine(failure);
    w.line(s);
    std::uint64_t movedBody = 0, fixedBody = 0, movedPart = 0, fixedPart = 0, offset = 0;
    std::uint32_t movedFace = 0, fixedFace = 0;
    std::int32_t flipped = 0;
    if (dk_engine_relation_info(engine, id, &movedBody, &movedFace, &fixedBody, &fixedFace, &movedPart, &fixedPart,
                                &flipped, &offset) != DK_STATUS_OK) {
      // Clears every field after a failed query, so the lines below show zeros and not a partly
      // filled mix. The zero offset also suppresses the offset line.
      movedBody = fixedBody = movedPart = fixedPart = offset = 0;
      movedFace = fixedFace = 0;
      flipped = 0;
    }
    w.line("    moved: face(" + std::to_string(movedBody) + ", " + std::to_string(movedFace) + ") part " +
           std::to_string(movedPart));
    w.line("    fixed: face(" + std::to_string(fixedBody) + ", " + std::to_string(fixedFace) + ") part " +
           std::to_string(fixedPart));
    if (flipped != 0) w.line("    flipped");
    if (offset != 0) {
      double value = 0.0;
      // The unit is not requested because the line below always writes the offset in millimetres.
      dk_engine_value(engine, offset, &value, nullptr);
      w.line("    offset (" + std::to_string(offset) + ") = " + num(value) + " mm " +
             quoted(text(engine, dk_engine_expression_text, offset)));
    }
  }

  w.bodies();

  if (run) {
    w.header("minted:");
    for (const harness::Replay::Minted& record : replay.minted) {
      // Statements that created nothing leave no line.
      if (record.ids.empty()) continue;
      std::string s = "  line " + std::to_string(record.line) + ":";
      for (const auto& [name, id] : record.bound) s += " $" + printable(name) + "=" + std::to_string(id);
      // Assumes the bound names belong to the first ids of the record, in order, and prints the
      // remaining ids bare. With one name bound and ids 7, 8 and 9, the line reads "$a=7 8 9".
      for (std::size_t k = record.bound.size(); k < record.ids.size(); ++k) s += " " + std::to_string(record.ids[k]);
      w.line(s);
    }
  }
  return w.out;
}

}  // namespace dulko::cli
