#pragma once
// Faces of a built body found by the direction they face. Internal: the script builder's lookup by
// direction asks this instead of describing every face through dk_engine_body_face_list.
#include <cstdint>
#include <vector>

#include "capi/dulko.h"
#include "geom/numbering.h"

namespace dulko::capi {

// The planar faces of the body as the last pump left it whose plane lies within `cosine` of the
// unit `direction`, either way, with the outward normals dk_engine_body_face_list gives them, in
// face order. The statuses are those of dk_engine_body_face_list.
int bodyFacesAlong(DkEngine* engine, std::uint64_t body, const double* direction, double cosine,
                   std::vector<geom::FacingFace>& out) noexcept;

// DK_STATUS_OK when a pick on the body can be taken now; DK_STATUS_NOT_FOUND, with the engine's
// last error saying why, when an undo or redo changed the body since the last pump, so that a
// face found by its direction on the shape the pump left would not be the document's.
int pickable(DkEngine* engine, std::uint64_t body) noexcept;

}  // namespace dulko::capi
