/*
 * Turns one document command into one line of script text. The main function switches on the
 * command kind, and each case picks the fields that kind uses and chains them, in grammar order,
 * through a small line builder. Helpers shared by the cases write the recurring clauses: faces,
 * profiles, extents, targets and six-expression placements. Text is escaped to suit the tokenizer,
 * and numbers come out either in a short format checked by reading it back or in an exact one.
 * Nothing is kept between calls, and some commands with too few parts become a script comment
 * instead.
 */
#include "serial/script/dcmd_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/number_text.h"
#include "expr/expression.h"
#include "serial/script/dcmd_parser.h"
#include "serial/script/script.h"

namespace dulko::serial {

using doc::CommandKind;

namespace {

// The leading '#' makes the tokenizer skip the whole line, so a command that cannot be written
// leaves a remark and not a broken statement.
constexpr std::string_view kUnknown = "# unknown command";

// A 64-bit integer needs at most 20 characters, so the buffer cannot run out and the result code
// needs no check.
void appendId(std::string& out, Id id) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, id);
  out.append(buffer, r.ptr);
}

// Counts are written as the signed 32-bit values the reader wraps back to the same bits.
void appendSigned(std::string& out, std::uint32_t n) {
  // 4294967295 is written as -1, which the reader's integer rule wraps to all bits set. The
  // longest value, -2147483648, takes 11 characters.
  char buffer[16];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int32_t>(n));
  out.append(buffer, r.ptr);
}

// The inverse of the quoted branch in tokenizeLine; the two must change together. Escaping the
// backslash itself matters: a text holding a backslash followed by the letter n is written with
// two backslashes, so it does not come back as a line break.
std::string quotedText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// A parameter name or font key: bare when the reader reads it back as that one word.
std::string bareWord(const std::string& word) {
  // A line break has to take the quoted path, where it becomes an escape, because a bare one would
  // split the script line. An empty word is quoted too, since it would leave no token at all.
  if (!word.empty() && word.find('\n') == std::string::npos) {
    // Running the real tokenizer keeps this test in step with the reader. For example, "#a" yields
    // no token because it starts a comment, so it is written in quotes.
    const auto tokens = tokenizeLine(word);
    if (tokens && tokens->size() == 1 && !tokens->front().quoted && tokens->front().spelling == word) {
      return word;
    }
  }
  return quotedText(word);
}

std::string planeTerm(Id plane) {
  // Ids 1 to 3 have fixed words in the script; any other plane is written as its number, so 7
  // gives "7".
  switch (plane) {
    case 1: return "XY";
    case 2: return "XZ";
    case 3: return "YZ";
    default: break;
  }
  std::string out;
  appendId(out, plane);
  return out;
}

// `opening` ("face(", " profile(") then feature ", " ordinal ")".
void appendPick(std::string& out, std::string_view opening, const doc::Ref& ref) {
  // Anchor 12 with selector index 3 and the opening "face(" gives "face(12, 3)". The opening must
  // bring its own bracket and any leading blank.
  out += opening;
  appendId(out, ref.anchor);
  out += ", ";
  appendId(out, ref.selectorIndex);
  out += ')';
}

std::string faceClause(const doc::Ref& ref) {
  std::string out;
  appendPick(out, "face(", ref);
  return out;
}

// Only a face selector needs both numbers. For any other selector the anchor alone is taken as a
// plane id and the selector index is not written.
std::string planeSideOf(const doc::Ref& ref) {
  return ref.selector == doc::Selector::faceIndex ? faceClause(ref) : planeTerm(ref.anchor);
}

// Each clause starts with a blank, so the result can follow the command word directly and an empty
// list adds nothing.
std::string profileClauses(const std::vector<doc::Ref>& refs) {
  std::string out;
  for (const doc::Ref& ref : refs) appendPick(out, " profile(", ref);
  return out;
}

// The result has no leading blank; sides() supplies it. The target is read only for toObject and
// the expression only for the default case, which is a quoted distance.
std::string extentClause(doc::ExtrudeExtent extent, const std::string& expression, const doc::Ref& target) {
  switch (extent) {
    case doc::ExtrudeExtent::toObject: return "to " + planeSideOf(target);
    case doc::ExtrudeExtent::all: return "all";
    default: return quotedText(expression);
  }
}

// Without a point the clause is empty, so callers can append it unconditionally. The leading blank
// is part of the clause for the same reason.
std::string atClause(bool has, const double (&point)[3]) {
  if (!has) return {};
  return " at (" + preciseNumber(point[0]) + ", " + preciseNumber(point[1]) + ", " + preciseNumber(point[2]) + ")";
}

// The first position of a drawing command: the expression format, which keeps round numbers
// short, as long as it reads back to the same double; the exact format where ten digits would
// move the point. Values that are not finite keep the expression format: the document refuses
// them as positions, so there is nothing to keep.
std::string positionNumber(double value) {
  std::string text = expr::formatNumber(value);
  if (!std::isfinite(value)) return text;
  double read = 0.0;
  const std::size_t used = readNumber(text.data(), text.data() + text.size(), read);
  // The text must be consumed to its end and give the same value. One third cut to ten digits
  // reads back as a different double, so it falls through to 0.33333333333333331.
  if (used == text.size() && read == value) return text;
  return preciseNumber(value);
}

// An operation without a word gives an empty view; targets() returns before asking for one when
// the operation is newBody.
std::string_view opWord(doc::ExtrudeOp op) {
  switch (op) {
    case doc::ExtrudeOp::join: return "join";
    case doc::ExtrudeOp::cut: return "cut";
    case doc::ExtrudeOp::intersect: return "intersect";
    default: return "";
  }
}

std::string_view constraintWord(doc::ConstraintKind kind) {
  // The enumerator's numeric value is the index here, so this order must follow ConstraintKind. A
  // new kind needs its word at the matching place, or it is written as "horizontal" by the
  // fallback below.
  static constexpr std::string_view kWords[] = {"horizontal", "vertical",  "tangent",       "equal",
                                                "coincident", "parallel",  "perpendicular", "collinear",
                                                "midpoint",   "symmetric", "fixed"};
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(kWords) ? kWords[i] : kWords[0];
}

// The words carry their own leading blank so that a unit without one leaves no gap: an angle
// parameter starts "param a deg =", one with no unit word "param a =".
std::string_view unitWord(expr::Unit unit) {
  switch (unit) {
    case expr::Unit::Angle: return " deg";
    case expr::Unit::Number:
    case expr::Unit::Ratio: return " num";
    default: return "";
  }
}

std::string_view onOff(bool flag) { return flag ? "on" : "off"; }

// Any value but 1 and 2 reads as left, including negative ones, so the set text case tests for a
// negative value before calling this.
std::string_view alignWord(std::int32_t align) {
  switch (align) {
    case 1: return "centre";
    case 2: return "right";
    default: return "left";
  }
}

std::string hexColour(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(6, '0');
  // Digits are filled from the right, four bits at a time, so leading zeros stay: 0x000a0b gives
  // "000a0b". Bits above the lowest 24 are ignored.
  for (int i = 5; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[rgb & 0xfu];
    rgb >>= 4;
  }
  return out;
}

// Builds one line by appending its pieces in order.
class Line {
 public:
  explicit Line(std::string_view start) : out_(start) {}

  // Adds no separator, and neither do id, count, quoted, precise or the point methods, so the
  // words passed here must carry the blanks around them. Returning the same object lets the pieces
  // chain in script order.
  Line& text(std::string_view s) {
    out_ += s;
    return *this;
  }
  Line& id(Id id) {
    appendId(out_, id);
    return *this;
  }
  // A blank, then the id.
  Line& operand(Id id) {
    out_ += ' ';
    appendId(out_, id);
    return *this;
  }
  // The blank goes before each id, so an empty list leaves the line unchanged and no blank trails
  // at the end.
  Line& ids(const std::vector<Id>& ids) {
    for (const Id i : ids) operand(i);
    return *this;
  }
  Line& count(std::uint32_t n) {
    appendSigned(out_, n);
    return *this;
  }
  Line& quoted(std::string_view s) {
    out_ += quotedText(s);
    return *this;
  }
  // The first position of a drawing command, in the position format.
  Line& firstPoint(double x, double y) { return pair(positionNumber(x), positionNumber(y)); }
  Line& point(double x, double y) { return pair(preciseNumber(x), preciseNumber(y)); }
  Line& precise(double x) {
    out_ += preciseNumber(x);
    return *this;
  }
  // For each index in [first, last] that the list holds: a blank and the entry quoted.
  Line& expressionRange(const std::vector<std::string>& list, std::size_t first, std::size_t last) {
    // Both limits are tested, so a short list ends the clause early instead of being read past its
    // end: with four entries, the range 3 to 5 writes just one.
    for (std::size_t i = first; i <= last && i < list.size(); ++i) {
      out_ += ' ';
      out_ += quotedText(list[i]);
    }
    return *this;
  }
  Line& when(bool condition, std::string_view s) {
    if (condition) out_ += s;
    return *this;
  }

  // Moves the text out, so this must be the last call on a line; the builder's content is not to
  // be relied on afterwards.
  std::string take() { return std::move(out_); }

 private:
  Line& pair(std::string_view x, std::string_view y) {
    out_ += '(';
    out_ += x;
    out_ += ", ";
    out_ += y;
    out_ += ')';
    return *this;
  }

  std::string out_;
};

// Falls back to a static default reference, so the face cases need no empty check of their own and
// the returned reference stays valid.
const doc::Ref& firstRef(const doc::Command& c) {
  static const doc::Ref kEmpty{};
  return c.refs.empty() ? kEmpty : c.refs.front();
}

// The six-expression forms of plane, part frame, move and copy, after their object.
Line& offsetRotate(Line& line, const doc::Command& c) {
  // Expressions 0 to 2 are the offset and 3 to 5 the rotation. The order in the list is the only
  // thing that tells them apart.
  return line.text(" offset").expressionRange(c.expressions, 0, 2).text(" rotate").expressionRange(c.expressions, 3, 5);
}

// Every form starts with a blank. A plain one-sided distance is the only extent given the word
// "distance"; in the two-sided form a distance is just its quoted expression, as in: both "5" all.
std::string sides(const doc::Command& c) {
  switch (c.direction) {
    case doc::ExtrudeDirection::twoSides:
      return " both " + extentClause(c.extent, c.expression, c.to) + " " +
             extentClause(c.extent2, c.expression2, c.to2);
    case doc::ExtrudeDirection::symmetric: return " symmetric " + quotedText(c.expression);
    case doc::ExtrudeDirection::oneSide:
      // The distance form returns before the flag is looked at, so "reversed" is written only
      // after the other one-sided extents.
      if (c.extent == doc::ExtrudeExtent::distance) return " distance " + quotedText(c.expression);
      return " " + extentClause(c.extent, c.expression, c.to) + (c.reversed ? " reversed" : "");
  }
  return {};
}

Line& targets(Line& line, const doc::Command& c) {
  // A new body has no targets, so neither word nor ids are written, even if the id list is filled.
  // Otherwise a cut of bodies 4 and 9 adds " cut 4 9".
  if (c.op == doc::ExtrudeOp::newBody) return line;
  return line.text(" ").text(opWord(c.op)).ids(c.ids);
}

// The size word starts with the bracket that closes the edge clause, giving: edge(5, 12) radius
// "2". The body id is repeated for each edge.
Line& bevelEdges(Line& line, const doc::Command& c, std::string_view sizeWord) {
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    line.text(" edge(").id(c.subject).text(", ").id(c.ids[i]).text(sizeWord);
    // An edge without an expression of its own uses the shared one. With edges 12 and 13, a list
    // holding just "2" and the shared expression "3", edge 12 gets "2" and edge 13 gets "3".
    line.quoted(i < c.expressions.size() ? c.expressions[i] : c.expression);
  }
  return line;
}

Line& bodyFaces(Line& line, const doc::Command& c) {
  for (const Id face : c.ids) line.text(" face(").id(c.subject).text(", ").id(face).text(")");
  return line;
}

// Reads indexes 4 to 7 unchecked, so the caller must first make sure there are eight entries. The
// comparison is on text: "1.0" is not "1", so such a list is written out in full.
bool isDefaultSecondDirection(const std::vector<std::string>& e) {
  return e[4] == "1" && e[5] == "0" && e[6] == "0" && e[7] == "0";
}

}  // namespace

std::string header() { return "dcmd " + std::to_string(kScriptVersion); }

// Writes a double so that it reads back unchanged, using 17 significant digits when there is a
// fraction: 0.1 gives 0.10000000000000001. Infinities and NaN have no script form and become 0.
std::string preciseNumber(double value) {
  char buffer[32];
  std::to_chars_result r;
  if (!std::isfinite(value)) return "0";
  // Below 1e15 a whole double fits in long long, so the cast loses nothing. The size test also
  // keeps huge values away from a cast that would be undefined.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));  // -0 writes 0
  } else {
    // The precision form of to_chars writes what printf("%.17g") writes in the "C" locale.
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  }
  return std::string(buffer, r.ptr);
}

// Returns a single line without a line break at its end. The words and their order are the script
// grammar, so a change here needs the same change in the reader. Fields a kind does not use are
// ignored.
std::string write(const doc::Command& c) {
  switch (c.kind) {
    case CommandKind::CreateParameter:
      // Parameter names may stand bare, while part, body and feature names further down are always
      // quoted.
      return Line("param ").text(bareWord(c.name)).text(unitWord(c.unit)).text(" = ").quoted(c.expression).take();
    case CommandKind::SetParameterExpression:
      return Line("set param ").id(c.subject).text(" = ").quoted(c.expression).take();
    case CommandKind::RenameParameter:
      return Line("rename param ").id(c.subject).text(" = ").text(bareWord(c.name)).take();
    case CommandKind::DeleteParameter: return Line("delete param ").id(c.subject).take();
    case CommandKind::CreateDimension:
      return Line("dim").text(unitWord(c.unit)).text(" = ").quoted(c.expression).take();
    case CommandKind::SetDimensionExpression:
      return Line("set dim ").id(c.subject).text(" = ").quoted(c.expression).take();
    case CommandKind::DeleteDimension: return Line("delete dim ").id(c.subject).take();
    case CommandKind::CreateSketch: return Line("sketch on ").text(planeTerm(c.plane)).take();
    case CommandKind::SketchAddPoint: return Line("point ").id(c.subject).text(" at ").firstPoint(c.x, c.y).take();
    case CommandKind::SketchAddLine:
      return Line("line ").id(c.subject).text(" from ").id(c.entity).text(" to ").id(c.entity2).take();
    case CommandKind::SketchAddArc:
      return Line("arc ")
          .id(c.subject)
          .text(" centre ")
          .id(c.entity3)
          .text(" from ")
          .id(c.entity)
          .text(" to ")
          .id(c.entity2)
          .take();
    case CommandKind::SketchAddCircle:
    case CommandKind::SketchAddCircleFree: {
      Line line("circle ");
      line.id(c.subject).text(" at ").firstPoint(c.x, c.y).text(" radius ");
      // The two kinds share everything but the size: the free one holds a plain number, written
      // exactly, and the other a quoted expression.
      if (c.kind == CommandKind::SketchAddCircleFree) return line.precise(c.number).take();
      return line.quoted(c.expression).take();
    }
    case CommandKind::SketchAddRectangle:
      return Line("rect ")
          .id(c.subject)
          .text(" at ")
          .firstPoint(c.x, c.y)
          .text(" width ")
          .quoted(c.expression)
          .text(" height ")
          .quoted(c.expression2)
          .take();
    case CommandKind::SketchAddConstraint: {
      Line line("constrain ");
      line.id(c.subject).text(" ").text(constraintWord(c.constraint)).operand(c.entity);
      // Some constraints take fewer than three entities, so unused slots are skipped rather than
      // written as ids.
      if (c.entity2 != kNoId) line.operand(c.entity2);
      if (c.entity3 != kNoId) line.operand(c.entity3);
      return line.take();
    }
    case CommandKind::SketchAddDimension:
      // With one entity the dimension is "on" it; with two it runs "from" one "to" the other.
      if (c.entity2 == kNoId) {
        return Line("dim ").id(c.subject).text(" on ").id(c.entity).text(" = ").quoted(c.expression).take();
      }
      return Line("dim ")
          .id(c.subject)
          .text(" from ")
          .id(c.entity)
          .text(" to ")
          .id(c.entity2)
          .text(" = ")
          .quoted(c.expression)
          .take();
    case CommandKind::SketchSetConstruction:
      return Line("construction ").id(c.subject).operand(c.entity).text(" ").text(onOff(c.flag)).take();
    case CommandKind::SketchSetPositions: {
      Line line("positions ");
      line.id(c.subject);
      // A list shorter than two numbers per point is filled with zeros, never read past its end.
      auto at = [&](std::size_t i) { return i < c.coordinates.size() ? c.coordinates[i] : 0.0; };
      // Point i owns coordinates 2i and 2i + 1. Ids 4 and 7 with coordinates 1, 2, 3 give: 4 (1,
      // 2) 7 (3, 0).
      for (std::size_t i = 0; i < c.ids.size(); ++i) {
        line.operand(c.ids[i]).text(" ").point(at(2 * i), at(2 * i + 1));
      }
      return line.take();
    }
    case CommandKind::SketchDelete: return Line("delete sketch ").id(c.subject).operand(c.entity).take();
    case CommandKind::CreateExtrude: {
      Line line("extrude");
      // The order is profiles, then sides, then targets, for example: extrude profile(3, 0)
      // distance "10" cut 5.
      line.text(profileClauses(c.refs)).text(sides(c));
      return targets(line, c).take();
    }
    case CommandKind::DeleteFeature: return Line("delete feature ").id(c.subject).take();
    case CommandKind::CreatePlane: {
      Line line("plane on ");
      line.text(planeTerm(c.plane));
      return offsetRotate(line, c).take();
    }
    case CommandKind::CreateRevolve: {
      Line line("revolve");
      line.text(profileClauses(c.refs)).text(" axis ").id(c.axis.anchor).text(" angle ").quoted(c.expression);
      return targets(line, c).take();
    }
    case CommandKind::SetFeatureSuppressed: return Line("suppress ").id(c.subject).text(" ").text(onOff(c.flag)).take();
    case CommandKind::AcceptProfile: return Line("accept profile ").id(c.subject).take();
    case CommandKind::CreateCombine: return Line("combine ").text(opWord(c.op)).ids(c.ids).take();
    case CommandKind::SketchFillet:
    case CommandKind::SketchFilletFree: {
      Line line("fillet ");
      line.id(c.subject).text(" at ").id(c.entity).text(" radius ");
      if (c.kind == CommandKind::SketchFilletFree) return line.precise(c.number).take();
      return line.quoted(c.expression).take();
    }
    case CommandKind::SketchReverseArc: return Line("reverse ").id(c.subject).operand(c.entity).take();
    case CommandKind::SketchMirror: return Line("mirror ").id(c.subject).text(" over ").id(c.entity).ids(c.ids).take();
    case CommandKind::SketchTrim:
      return Line("trim ").id(c.subject).operand(c.entity).text(" at ").point(c.x, c.y).take();
    case CommandKind::CreatePart: return "part";
    case CommandKind::RenamePart: return Line("rename part ").id(c.subject).text(" = ").quoted(c.name).take();
    case CommandKind::DeletePart: return Line("delete part ").id(c.subject).take();
    case CommandKind::ActivatePart: return Line("activate part ").id(c.subject).take();
    case CommandKind::SetPartFrame: {
      Line line("frame part ");
      line.id(c.subject);
      return offsetRotate(line, c).take();
    }
    case CommandKind::CreateSketchOnFace: return Line("sketch on ").text(faceClause(firstRef(c))).take();
    case CommandKind::AcceptFace: return Line("accept face ").id(c.subject).take();
    case CommandKind::SetSketchPlane:
      return Line("set sketch ").id(c.subject).text(" on ").text(planeTerm(c.plane)).take();
    case CommandKind::SetSketchFace:
      return Line("set sketch ").id(c.subject).text(" on ").text(faceClause(firstRef(c))).take();
    case CommandKind::CreateFillet: {
      Line line("fillet");
      return bevelEdges(line, c, ") radius ").take();
    }
    case CommandKind::CreateChamfer: {
      Line line("chamfer");
      return bevelEdges(line, c, ") distance ").take();
    }
    case CommandKind::AcceptEdge: return Line("accept edge ").id(c.subject).take();
    case CommandKind::RenameBody: return Line("rename body ").id(c.subject).text(" = ").quoted(c.name).take();
    case CommandKind::SketchAddPolygon:
      return Line("polygon ")
          .id(c.subject)
          .text(" sides ")
          .count(c.count)
          .text(" at ")
          .firstPoint(c.x, c.y)
          .text(c.flag ? " corner " : " flat ")
          .point(c.x2, c.y2)
          .take();
    case CommandKind::SketchAddSlot:
    case CommandKind::SketchAddSlotFree: {
      Line line("slot ");
      line.id(c.subject).text(" from ").firstPoint(c.x, c.y).text(" to ").point(c.x2, c.y2);
      if (c.kind == CommandKind::SketchAddSlotFree) return line.text(" width ").precise(c.number).take();
      return line.text(" distance ").quoted(c.expression).text(" width ").quoted(c.expression2).take();
    }
    case CommandKind::SketchProject: {
      Line line("project ");
      line.id(c.subject);
      for (const doc::Ref& ref : c.refs) line.text(" ").text(faceClause(ref));
      return line.take();
    }
    case CommandKind::SketchPatternGrid: {
      Line line("pattern ");
      line.id(c.subject).text(" grid ").count(c.count).text(" step ").point(c.x, c.y);
      // A second count of 0 or 1 adds no copies, so that direction is left out along with its
      // step.
      if (c.count2 > 1) line.text(" by ").count(c.count2).text(" step ").point(c.x2, c.y2);
      return line.ids(c.ids).take();
    }
    case CommandKind::SketchPatternRing:
      return Line("pattern ")
          .id(c.subject)
          .text(" ring ")
          .count(c.count)
          .text(" about ")
          .id(c.entity)
          .text(" every ")
          .precise(c.number)
          .ids(c.ids)
          .take();
    case CommandKind::CreateShell: {
      Line line("shell");
      return bodyFaces(line, c).text(" thickness ").quoted(c.expression).take();
    }
    case CommandKind::SketchOffset:
      return Line("offset ")
          .id(c.subject)
          .text(" at ")
          .point(c.x, c.y)
          .text(" distance ")
          .quoted(c.expression)
          .ids(c.ids)
          .take();
    case CommandKind::CreateMove:
    case CommandKind::CreateCopy: {
      Line line(c.kind == CommandKind::CreateMove ? "move " : "copy ");
      line.id(c.subject);
      return offsetRotate(line, c).take();
    }
    case CommandKind::CreatePatternGrid: {
      const auto& e = c.expressions;
      // Guards the fixed indexes below and the ones inside isDefaultSecondDirection.
      if (e.size() < 8) return std::string(kUnknown);
      Line line("pattern grid count ");
      line.quoted(e[0]).text(" step ").quoted(e[1]).text(" ").quoted(e[2]).text(" ").quoted(e[3]);
      // Entries 4 to 7 are the second count and its step. When they are 1, 0, 0, 0 they add
      // nothing, so the shorter line is written.
      if (!isDefaultSecondDirection(e)) {
        line.text(" by ").quoted(e[4]).text(" step ").quoted(e[5]).text(" ").quoted(e[6]).text(" ").quoted(e[7]);
      }
      return line.when(c.flag, " body").ids(c.ids).take();
    }
    case CommandKind::CreatePatternCircular: {
      const auto& e = c.expressions;
      if (e.size() < 2) return std::string(kUnknown);
      return Line("pattern circular count ")
          .quoted(e[0])
          .text(" axis ")
          .id(c.axis.anchor)
          .text(" every ")
          .quoted(e[1])
          .when(c.flag, " body")
          .ids(c.ids)
          .take();
    }
    case CommandKind::CreateImport: {
      Line line("import asset ");
      line.quoted(c.asset);
      // Source and file name are optional on their own; the word "file" tells them apart when just
      // one is there.
      if (!c.source.empty()) line.text(" ").quoted(c.source);
      if (!c.fileName.empty()) line.text(" file ").quoted(c.fileName);
      return line.take();
    }
    case CommandKind::CreateMate:
      // The clauses below index two faces, so any other number of references gives the bare word.
      if (c.refs.size() != 2) return "mate";
      return Line("mate ")
          .text(faceClause(c.refs[0]))
          .text(atClause(c.hasMovedAt, c.movedAt))
          .text(" to ")
          .text(faceClause(c.refs[1]))
          .text(atClause(c.hasFixedAt, c.fixedAt))
          .when(c.flag, " flipped")
          .take();
    case CommandKind::DeleteRelation: return Line("delete relation ").id(c.subject).take();
    case CommandKind::SetRelationSuppressed:
      return Line("suppress relation ").id(c.subject).text(" ").text(onOff(c.flag)).take();
    case CommandKind::SetBodyMaterial:
      // An empty name is written as an empty string with no colour after it, so the rgb value is
      // dropped.
      if (c.name.empty()) return Line("material ").id(c.subject).text(" = \"\"").take();
      return Line("material ").id(c.subject).text(" = ").quoted(c.name).text(" rgb ").text(hexColour(c.rgb)).take();
    case CommandKind::SetRelationOffset:
      return Line("offset relation ").id(c.subject).text(" = ").quoted(c.expression).take();
    case CommandKind::RenameFeature: return Line("rename feature ").id(c.subject).text(" = ").quoted(c.name).take();
    case CommandKind::DuplicatePart: return Line("duplicate part ").id(c.subject).take();
    case CommandKind::CreateSweep: {
      Line line("sweep");
      line.text(profileClauses(c.refs)).text(" path ").id(c.path.anchor);
      return targets(line, c).take();
    }
    case CommandKind::CreatePlaneAlongPath:
      return Line("plane along ").id(c.path.anchor).when(c.flag, " reversed").text(" at ").quoted(c.expression).take();
    case CommandKind::CreateThread: {
      // A missing expression becomes an empty view, which is written as a pair of quotes, so the
      // pitch, length and offset clauses keep their places.
      auto e = [&](std::size_t i) -> std::string_view {
        return i < c.expressions.size() ? std::string_view(c.expressions[i]) : std::string_view();
      };
      Line line("thread");
      return bodyFaces(line, c)
          .text(" pitch ")
          .quoted(e(0))
          .text(" length ")
          .quoted(e(1))
          .text(" offset ")
          .quoted(e(2))
          .when(c.leftHanded, " left")
          .when(c.flag, " reversed")
          .take();
    }
    case CommandKind::CreatePlaneBetween: {
      if (c.refs.empty()) return "plane between ";
      Line line("plane between ");
      line.text(planeSideOf(c.refs[0]));
      // The second side is added only when it is held, so a single reference ends the line after
      // the first.
      if (c.refs.size() >= 2) line.text(" and ").text(planeSideOf(c.refs[1]));
      return line.take();
    }
    case CommandKind::CreateMirror:
      // The mirror plane comes from the first reference, and without it the line could not be
      // completed.
      if (c.refs.empty()) return std::string(kUnknown);
      return Line("mirror")
          .when(c.flag, " body")
          .ids(c.ids)
          .text(" about ")
          .text(planeSideOf(c.refs[0]))
          .when(c.op == doc::ExtrudeOp::join, " join")
          .take();
    case CommandKind::CreateCanvas: {
      const auto& e = c.expressions;
      // The five entries are two position values, then angle, width and opacity. The count must
      // match exactly, since each one has a fixed place in the line.
      if (e.size() != 5) return std::string(kUnknown);
      Line line("canvas asset ");
      line.quoted(c.asset);
      if (!c.fileName.empty()) line.text(" file ").quoted(c.fileName);
      // A reference, when there is one, wins over the plane id: the canvas then lies on that face.
      line.text(" on ").text(c.refs.empty() ? planeTerm(c.plane) : faceClause(c.refs[0]));
      return line.text(" at ")
          .quoted(e[0])
          .text(" ")
          .quoted(e[1])
          .text(" angle ")
          .quoted(e[2])
          .text(" width ")
          .quoted(e[3])
          .text(" opacity ")
          .quoted(e[4])
          .take();
    }
    case CommandKind::CreateRemove: return Line("remove body").ids(c.ids).take();
    case CommandKind::PasteBody: return Line("paste body ").id(c.subject).take();
    // The curve runs from entity to entity2, with entity3 and entity4 as the two points between.
    // The slots are therefore not written in numeric order.
    case CommandKind::SketchAddCubic:
      return Line("cubic ")
          .id(c.subject)
          .text(" from ")
          .id(c.entity)
          .text(" via ")
          .id(c.entity3)
          .operand(c.entity4)
          .text(" to ")
          .id(c.entity2)
          .take();
    case CommandKind::SketchAddText:
      return Line("text ")
          .id(c.subject)
          .text(" ")
          .quoted(c.textContent)
          .text(" at ")
          .id(c.entity)
          .text(" height ")
          .quoted(c.expression)
          .text(" angle ")
          .quoted(c.expression2)
          .text(" font ")
          .text(bareWord(c.font))
          .text(c.bold == 1 ? " bold" : " regular")
          .text(" align ")
          .text(alignWord(c.align))
          .take();
    case CommandKind::SketchSetText: {
      // Writes just the properties that hold a value. Empty text or font, a bold value other than
      // 0 or 1 and a negative alignment are left out, which is why bold is tested twice here but
      // once when text is created.
      Line line("set text ");
      line.id(c.subject).operand(c.entity);
      if (!c.textContent.empty()) line.text(" ").quoted(c.textContent);
      if (!c.font.empty()) line.text(" font ").text(bareWord(c.font));
      line.when(c.bold == 1, " bold").when(c.bold == 0, " regular");
      if (c.align >= 0) line.text(" align ").text(alignWord(c.align));
      return line.take();
    }
  }
  // Reached only by a kind that has no case above, since each case returns.
  return std::string(kUnknown);
}

}  // namespace dulko::serial
