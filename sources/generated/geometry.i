// Scene geometry as hosts see it: the immediate-mode geometry renderer (the
// Core's, or one of their own), the sharing of user geometry, and the
// frame that places a project in the room. Queue records, textures, clip
// plane lists, rays and the room session stay engine-side.
%{
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "projects/boundingbox.h"
#include "projects/itransformation.h"
#include "projects/usercoordinateframetransformation.h"
%}

%ignore GeometryRenderer::GetVertices;
%ignore GeometryRenderer::GetBoxes;
%ignore GeometryRenderer::GetIndices;
%ignore GeometryRenderer::GetTextured;
%ignore GeometryRenderer::GetAlphaPlanes;
%ignore GeometryRenderer::GetTexturedTriangles;
%ignore GeometryRenderer::EndTexturedTriangles;
%ignore GeometryRenderer::GetClipPlanes;
%ignore GeometryRenderer::SetClipPlanes;
%ignore GeometryRenderer::SetBillboardTexture;
%ignore GeometryRenderer::IndexList;
%ignore GeometryRenderer::TexturedQueue;
%include "geometryrenderer/geometryrenderer.h"

%ignore UserGeometrySync::SetRoom;
%include "geometryrenderer/usergeometry/usergeometrysync.h"

%include "projects/boundingbox.h"
%ignore ITransformation::RayToPivotSpace;
%ignore UserCoordinateFrameTransformation::RayToPivotSpace;
%include "projects/itransformation.h"
%include "projects/usercoordinateframetransformation.h"
