// Font files read through FreeType's stream interface instead of being mapped.
//
// A mapped font file counts in the process's resident memory by the pages FreeType touched and
// every page the kernel maps around each of them: a few glyphs and tables of a 700 KB face cost
// a quarter of it. Read, a face costs the tables FreeType keeps and one glyph's bytes at a time.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace device::gdi {

// FT_New_Face, but reading the file as needed; the file stays open until FT_Done_Face.
FT_Error OpenFontFile(FT_Library library, const std::string& path, int index, FT_Face* face);

}  // namespace device::gdi
