// The tessellations that mesh helpers hand out. A face's tessellation is made when a helper asks
// for it and shared by the face's helpers alive at the same time; when the last of them goes, its
// storage waits for the next face. A walk asks for a few helpers per face, so it reuses the same
// few tessellations, whose vectors keep their storage from face to face (cutting a polygon of
// more than three corners still allocates the ear clipper's working lists).
//
// For one thread at a time: neither the loader nor the walk asks from two threads at once (builds
// with assertions check it).
#pragma once

#include <cstddef>

#include "sdk/substitute/tessellation/tessellation.h"

namespace substitute {

struct SharedTessellation {
  Tessellation tessellation;
  const Face* face = nullptr;  // whose tessellation it holds while it has users
  std::size_t users = 0;
};

// A user of `face`'s tessellation: the one its live helpers share, else a newly made one.
SharedTessellation* UseTessellation(const Face& face);

// Ends one use; the last one's storage is kept for another face.
void EndUse(SharedTessellation* shared);

}  // namespace substitute
