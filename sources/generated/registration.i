// Image-series registration for both hosts: add up to four series of slice
// files, start the job with one output path per series, poll the progress
// until it reaches 1, read the reason of a failure, delete the object. The
// registration program's runner stays engine-side.
%{
#include "foundation/voxels/imageprocessing/registration/elastixregistration.h"
%}
%ignore ElastixRegistration::kMaxImages;
%include "foundation/voxels/imageprocessing/registration/elastixregistration.h"
