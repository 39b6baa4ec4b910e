#pragma once
// MeshEntry: the review record of one surface mesh, which the review
// markers share with the mesh set's review navigation: the mesh manager's
// tag record itself, so a grade set by either is seen by both. The review
// markers read the grade and review time when they store a review and set
// them when they load one, and key their lists by the record's address.
#include "foundation/meshset/meshtag.h"

using MeshEntry = MeshTag;
