// Protein structures as hosts fetch them: a download from the structure
// archive or a local PDB or mmCIF file, parsed and stored as the ".bin"
// record projects embed (ProjectMeta::EmbedPDBs). The calls block; Cancel
// and the percentages come from another host thread.
%{
#include "foundation/molecules/moleculardownloader.h"
%}

%include "foundation/molecules/moleculardownloader.h"
