// The replay's ways out of the engine: the saved document and the STL and STEP exports, each
// checked for a whole file before it is trusted, and the STL closure check of "!assert stl".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool/replay.h"

namespace dulko::harness {

// Copies documents and exports out of the engine by asking for the size, making room and calling
// again with the same arguments. STL and STEP results are then checked for their outer form, so a
// caller that gets true holds a file whose length or markers agree. stlIsClosed works on such STL
// bytes alone: it rounds corners to the grid from weldGrid and counts how many facets meet at each
// edge.
bool Replay::save(DkEngine* source, std::string& text) {
  std::size_t length = 0;
  if (dk_engine_save(source, nullptr, 0, &length) != DK_STATUS_OK) return fail("save could not report its size");
  text.assign(length + 1, '\0');  // room for the engine's terminator
  std::size_t written = 0;
  if (dk_engine_save(source, text.data(), length + 1, &written) != DK_STATUS_OK) {
    text.clear();
    return fail("save did not fit the buffer it asked for");
  }
  text.resize(length);
  return true;
}

std::string Replay::exportRefusal(DkStatus status) {
  const char* last = dk_engine_last_error(engine);
  return last != nullptr && *last != 0 ? statusWithLastError(status) : std::string(dk_status_name(status));
}

bool Replay::exportStl(double deflection, std::int64_t body, std::string& bytes) {
  auto call = [&](std::uint8_t* buffer, std::size_t capacity, std::size_t* size) {
    // A negative body exports everything. An index that names nothing arrives as 4294967295, takes
    // the one-body call and is left for the engine to refuse.
    return body < 0 ? dk_engine_export_stl(engine, deflection, buffer, capacity, size)
                    : dk_engine_export_stl_body(engine, static_cast<std::uint32_t>(body), deflection, buffer,
                                                capacity, size);
  };
  std::size_t size = 0;
  DkStatus status = call(nullptr, 0, &size);
  // The engine's message says which body and why.
  if (status != DK_STATUS_OK) return fail(exportRefusal(status));
  bytes.assign(size, '\0');
  status = call(reinterpret_cast<std::uint8_t*>(bytes.data()), size, &size);
  if (status != DK_STATUS_OK) return fail(exportRefusal(status));
  bytes.resize(std::min(size, bytes.size()));
  // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per facet, so 12 facets make
  // 684 bytes. The length test comes first because readU32 does not check bounds, and the product
  // is 64-bit so that a large count cannot wrap.
  if (bytes.size() < 84 || bytes.size() != 84 + 50 * std::uint64_t{readU32(bytes, 80)}) {
    return fail("the STL's length disagrees with its facet count");
  }
  return true;
}

bool Replay::exportStep(std::int64_t body, std::string& text) {
  std::uint32_t index = static_cast<std::uint32_t>(body);
  // A null list with count 0 asks for every body. Otherwise the pointer refers to the local index,
  // which has to outlive both calls.
  const std::uint32_t* indices = body < 0 ? nullptr : &index;
  std::uint32_t count = body < 0 ? 0 : 1;
  std::size_t length = 0;
  DkStatus status = dk_engine_export_step(engine, indices, count, nullptr, 0, &length);
  if (status != DK_STATUS_OK) return fail(exportRefusal(status));
  text.assign(length + 1, '\0');
  std::size_t written = 0;
  status = dk_engine_export_step(engine, indices, count, text.data(), length + 1, &written);
  if (status != DK_STATUS_OK) return fail(exportRefusal(status));
  text.resize(length);
  std::string_view view = text;
  if (!view.starts_with("ISO-10303-21;") || view.find("FILE_SCHEMA") == std::string_view::npos ||
      view.find("END-ISO-10303-21;") == std::string_view::npos) {
    return fail("the exported STEP is not a whole ISO-10303-21 file");
  }
  return true;
}

double Replay::weldGrid(double deflection) {
  // 0.0005 gives a grid of 0.00005; 0.1, zero and NaN give 0.0001.
  return deflection > 0 && deflection < 1e-3 ? deflection / 10 : 1e-4;
}

bool Replay::stlIsClosed(const std::string& bytes, double deflection, std::string& reason) {
  const double scale = 1 / weldGrid(deflection);
  std::uint32_t facets = bytes.size() < 84 ? 0 : readU32(bytes, 80);
  if (facets == 0) {
    reason = "it has no facets";
    return false;
  }
  using Vertex = std::array<long long, 3>;
  std::map<std::pair<Vertex, Vertex>, std::uint64_t> edges;
  // The second condition stops at the last facet that is wholly present, whatever the count
  // claims.
  for (std::uint64_t i = 0; i < facets && 84 + 50 * (i + 1) <= bytes.size(); ++i) {
    std::array<Vertex, 3> corners;
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) {
        // The 12 skips the facet's normal. Corner 1, z of facet 0 is at 84 + 12 + 12 + 8 = 116.
        std::size_t at = 84 + 50 * i + 12 + 12 * c + 4 * k;
        float value;
        std::uint32_t raw = readU32(bytes, at);
        std::memcpy(&value, &raw, sizeof value);
        corners[c][k] = std::llround(static_cast<double>(value) * scale);
      }
    }
    for (int c = 0; c < 3; ++c) {
      const Vertex& a = corners[c];
      const Vertex& b = corners[(c + 1) % 3];
      // Neighbouring facets may run along an edge in opposite directions; ordering the ends gives
      // both the same key.
      ++edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
    }
  }
  for (const auto& [edge, count] : edges) {
    if (count != 2) {
      reason = "an edge is shared by " + std::to_string(count) + " facets, not 2";
      return false;
    }
  }
  return true;
}

std::uint32_t Replay::readU32(const std::string& bytes, std::size_t at) {
  // Assembles little-endian bytes whatever the host's order. The unsigned char casts stop bytes
  // above 127 from sign-extending. The caller must ensure that at + 3 is inside.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

}  // namespace dulko::harness
