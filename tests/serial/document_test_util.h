#pragma once
// Helpers of the document file tests: compact document texts, the outcome of reading one as
// "ok" or "message @ position", and the position of a marker inside a text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "serial/document/document_json.h"
#include "serial/document/json.h"

namespace dulko::serial::testing {

// The value of well-formed JSON text (a failed expectation otherwise).
inline JsonValue parsed(const std::string& text) {
  auto r = parseJson(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error->message);
  return r.ok() ? std::move(*r) : JsonValue{};
}

// A document text of the given top-level members after "format", "version" 44 and "nextId" 5000.
inline std::string docText(std::string_view members) {
  std::string text = R"({"format": "dulko-document", "version": 44, "nextId": 5000)";
  if (!members.empty()) {
    text += ", ";
    text += members;
  }
  text += "}";
  return text;
}

// "ok", or the refusal as "message @ position" (the code shown when it is not DocumentInvalid).
inline std::string outcome(std::string_view text) {
  auto r = readDocument(text);
  if (r) return "ok";
  std::string out = r.error->message + " @ " + std::to_string(r.error->position);
  if (r.error->code != ErrorCode::DocumentInvalid) out += " code " + std::to_string(static_cast<int>(r.error->code));
  return out;
}

// The refusal expected at the first occurrence of `marker` in `text` (at 0 for an empty marker).
inline std::string refusal(std::string_view text, std::string_view message, std::string_view marker) {
  const std::size_t at = marker.empty() ? 0 : text.find(marker);
  EXPECT_NE(at, std::string_view::npos) << marker;
  return std::string(message) + " @ " + std::to_string(at);
}

// The record of a text that must read.
inline doc::Document::Loaded mustRead(std::string_view text) {
  auto r = readDocument(text);
  EXPECT_TRUE(r) << (r ? "" : r.error->message + " @ " + std::to_string(r.error->position)) << "\n" << text.substr(0, 2000);
  return r ? std::move(*r) : doc::Document::Loaded{};
}

// `d` written into `text`, read back and loaded into `loaded`; both steps must succeed and
// `loaded` must write the same text. False when the text did not read, `loaded` left as it was.
inline bool reloads(const doc::Document& d, std::string& text, doc::Document& loaded) {
  text = writeDocument(d);
  auto read = readDocument(text);
  EXPECT_TRUE(read) << (read ? "" : read.error->message + " @ " + std::to_string(read.error->position)) << "\n" << text;
  if (!read) return false;
  auto done = loaded.load(std::move(*read));
  EXPECT_TRUE(done) << (done ? "" : done.error->message);
  EXPECT_EQ(writeDocument(loaded), text);
  return true;
}

// A sketch feature on origin plane 1 with the datum frame 2001 to 2005 and, by default, drawn
// items: points 2006 (0,0), 2007 (5,0), 2008 (5,5), 2009 (0,5); lines 2010 (2006-2007) and 2011
// (2007-2008); arc 2012 about 2006 from 2007 to 2009; circle 2013 about 2008; cubic 2014; text 2015
// at 2009 with glyph 2016, height 1100 and angle 1101. `lists` replaces or adds members by name (an
// empty text leaves the member out); "frame" replaces the raw frame members.
inline std::string sketchFeature(std::map<std::string, std::string> lists = {}, Id id = 2000) {
  std::map<std::string, std::string> m = {
      {"points",
       R"([{"id": 2001, "u": 0, "v": 0, "construction": true, "datum": true}, {"id": 2002, "u": 1, "v": 0, "datum": true}, )"
       R"({"id": 2003, "u": 0, "v": 1, "datum": true}, {"id": 2006, "u": 0, "v": 0}, {"id": 2007, "u": 5, "v": 0}, )"
       R"({"id": 2008, "u": 5, "v": 5}, {"id": 2009, "u": 0, "v": 5}])"},
      {"lines",
       R"([{"id": 2004, "a": 2001, "b": 2002, "datum": true}, {"id": 2005, "a": 2001, "b": 2003, "datum": true}, )"
       R"({"id": 2010, "a": 2006, "b": 2007}, {"id": 2011, "a": 2007, "b": 2008}])"},
      {"arcs", R"([{"id": 2012, "centre": 2006, "start": 2007, "end": 2009}])"},
      {"circles", R"([{"id": 2013, "centre": 2008, "radiusMm": 2}])"},
      {"cubics", R"([{"id": 2014, "p0": 2006, "c0": 2007, "c1": 2008, "p1": 2009}])"},
      {"texts",
       R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "inter"}, "height": 1100, )"
       R"("angle": 1101, "align": "left", "glyphs": [2016]}])"},
      {"plane", "1"},
  };
  for (auto& [k, v] : lists) m[k] = v;
  std::string text = "{\"id\": " + std::to_string(id) + R"(, "kind": "sketch", "name": "Sketch1")";
  for (const auto& [k, v] : m) {
    if (!v.empty() && k != "frame") text += ", \"" + k + "\": " + v;
  }
  const auto frame = lists.find("frame");
  if (frame == lists.end()) {
    text += R"(, "origin": 2001, "xAxis": 2004, "yAxis": 2005)";
  } else if (!frame->second.empty()) {
    text += ", " + frame->second;
  }
  text += "}";
  return text;
}

// Dimensions 1100 to 1105 (w0 to w5) and parameter 1106 (p), as a "symbols" member.
inline std::string sketchSymbols() {
  std::string s = R"("symbols": [)";
  for (int i = 0; i < 6; ++i) {
    s += "{\"id\": " + std::to_string(1100 + i) + R"(, "kind": "dimension", "name": "w)" + std::to_string(i) +
         R"(", "unit": "length", "expression": "1"}, )";
  }
  s += R"({"id": 1106, "kind": "parameter", "name": "p", "unit": "number", "expression": "2"}])";
  return s;
}

// A whole document around one sketch feature.
inline std::string sketchDoc(const std::string& feature) {
  return docText(R"("counters": {"sketch": 2}, )" + sketchSymbols() + R"(, "features": [)" + feature + "]");
}

}  // namespace dulko::serial::testing
