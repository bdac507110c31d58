// The XMP metadata an archive asks a PDF file to carry: the document
// information again, in XML.
#ifndef QUILLMARK_PDF_XMP_METADATA_H_
#define QUILLMARK_PDF_XMP_METADATA_H_

#include <string>

namespace quillmark {

// The packet for a file titled title (UTF-8), made at date (ISO 8601).
std::string XmpPacket(const std::string& title, const std::string& date);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_XMP_METADATA_H_
