// The XMP metadata an archive asks a PDF file to carry: the document
// information again, in XML.
#ifndef QUILLMARK_PDF_XMP_METADATA_H_
#define QUILLMARK_PDF_XMP_METADATA_H_

#include <string>

namespace quillmark {

// The title as the document information and the XMP packet both carry it:
// valid UTF-8, whatever bytes an export's name held (U+FFFD for a byte
// that starts no character), without the control characters and the two
// non-characters XML cannot hold.
std::string CarriedTitle(const std::string& title);

// The packet for a file titled title (UTF-8), made at date (ISO 8601).
std::string XmpPacket(const std::string& title, const std::string& date);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_XMP_METADATA_H_
