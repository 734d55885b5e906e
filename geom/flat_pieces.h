#pragma once
// Flat faces that a join left in coplanar pieces, and the same body with chosen ones made one
// face again: the kernel's offset and blends cannot work on such a face while it is in pieces.
// Internal to geom/.
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <vector>

#include "core/result.h"

namespace dulko::geom::detail {

// The flat faces of a body, as groups of its faces joined through seams.
struct FlatPieces {
  std::vector<std::size_t> root;  // per face (the numbering given): the first face of its group
  bool seams = false;             // some face is in pieces
};

// `faces` are the faces of `solid` in its numbering. `failure` is the message when a seam's
// faces are not among them.
Result<FlatPieces> flatPieces(TopoDS_Shape const& solid, std::vector<TopoDS_Face> const& faces, char const* failure);

// A body with some of its flat faces made whole.
struct Whole {
  TopoDS_Shape solid;
  std::vector<TopoDS_Face> of;         // per face of the body (its numbering): the face it is in `solid`
  std::vector<TopoDS_Face> faces;      // the faces of `solid`, in the order of their first pieces
  std::vector<TopoDS_Edge> edgeOf;     // per edge of the body (its numbering): its edge in `solid`; null for a seam
  std::vector<TopoDS_Edge> edges;      // the edges of `solid`, in the order of the body's edges
  std::vector<TopoDS_Shape> vertices;  // likewise
  bool merged = false;                 // pieces were made whole
};

// `solid` (faces `pieces` in its numbering, grouped by `groups`) with the groups whose root r has
// `merge[r]` set made one face each, merging across their seams only; everything else keeps its
// faces. The solid is worked on as given (pass a copy of one that others share). With nothing to
// merge, `solid` itself comes back with merged false. `failure` is the message when the kernel
// merges anything else, or fails to merge a group.
Result<Whole> makeWhole(TopoDS_Shape const& solid, std::vector<TopoDS_Face> const& pieces, FlatPieces const& groups,
                        std::vector<char> const& merge, char const* failure);

}  // namespace dulko::geom::detail
