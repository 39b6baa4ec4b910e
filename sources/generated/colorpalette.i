// The colour palettes and their readers. Hosts read the tables as
// read-only lists; their sizes are the lists' own.
%{
#include "misc/colorpalette.h"
%}

%template(UInt32List) std::vector<uint32_t>;

%ignore k_paletteSize;
%ignore k_hexcolorCount;

%immutable k_red;
%immutable k_green;
%immutable k_blue;
%immutable k_hexcolors;
%include "misc/colorpalette.h"
%mutable;
