// The text of a Rich Text document, for programs on the desktop that paste plain text only.
//
// A reader of the part of Rich Text that carries text: groups, control words and symbols,
// \uN escapes with their \ucN fallbacks, \'hh bytes, \par and its kin. Destinations that hold
// no text of the document (the font and colour tables, pictures, \* groups) are skipped;
// formatting is dropped. Damaged input never fails: an unknown control word is ignored,
// a group left open ends with the data, a stray brace is ignored.
#pragma once

#include <string>

namespace device::services {

// The document's text as UTF-8, each paragraph ended by a line feed. Rich Text stores text
// in reading order, so the result reads as the document does. \'hh bytes are taken as
// Latin-1; an escape that names half a surrogate pair without its other half gives U+FFFD.
std::string RtfToPlainText(const std::string& rtf);

}  // namespace device::services
