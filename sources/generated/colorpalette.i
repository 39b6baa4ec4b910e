// The colour palettes' readers. The tables themselves stay engine-side.
%{
#include "misc/colorpalette.h"
%}

%ignore k_red;
%ignore k_green;
%ignore k_blue;
%ignore k_hexcolors;
%ignore k_paletteSize;
%ignore k_hexcolorCount;

%include "misc/colorpalette.h"
