#pragma once
// NQ::PVRReader: fills a texture from a PVR version 3 file (nqpvrformat.h):
// 2-D or cube map, uncompressed RGBA8, DXT1 or DXT5, every MIP level, with
// the sRGB internal formats when asked. Files in memory (archive entries,
// memory files) are read in place; disk files are read into a temporary
// buffer.
//
// Header values outside the accepted set raise assertion reports and
// reading goes on. A file that is not PVR version 3, or whose header,
// metadata or level data run past its end, is logged ("Error reading
// texture") and refused: nothing more is uploaded, the texture keeps its
// GL name.
//
// Thread: render thread only, with the GL context current.
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class PVRReader {
 public:
  // True when every level of every face was uploaded. An empty or invalid
  // handle changes nothing and returns false.
  static bool Read(Texture& texture, const FileHandle& file, bool sRGB);
};

}  // namespace NQ
