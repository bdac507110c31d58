/*
 * Prepares a title for the PDF metadata and builds the XMP packet that repeats it with the
 * creation date. CarriedTitle re-encodes the title as valid UTF-8 without controls or the two
 * non-characters. XmpPacket escapes the title for XML and splices it and the date into a fixed
 * packet.
 */
#include "pdf/xmp_metadata.h"

#include "common/text_decoding.h"

namespace quillmark {
namespace {

std::string XmlEscaped(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        // Bytes from 0x80 up pass through, so multi-byte UTF-8 sequences stay whole. Quotes are
        // kept, as the title goes only into element content.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;  // XML has no controls
    }
  }
  return out;
}

}  // namespace

std::string CarriedTitle(const std::string& title) {
  std::string carried;
  for (std::size_t at = 0; at < title.size();) {
    const std::size_t start = at;
    // at moves past the code point read; start keeps where it began, so the original bytes can be
    // copied.
    const char32_t c = common::NextCodePoint(title, at);
    // Drops C0 controls, DEL and the C1 range 0x80 to 0x9F, besides U+FFFE and U+FFFF.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) continue;
    // A replacement is written as its own three UTF-8 bytes, since the source bytes it stands for
    // are not valid UTF-8.
    if (c == U'\uFFFD')
      carried += "\xEF\xBF\xBD";
    else
      carried.append(title, start, at - start);
  }
  return carried;
}

std::string XmpPacket(const std::string& title, const std::string& date) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
         " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "<dc:format>application/pdf</dc:format>\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         XmlEscaped(title) +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "<xmp:CreatorTool>quillmark</xmp:CreatorTool>\n"
         "<xmp:CreateDate>" +
         date +
         "</xmp:CreateDate>\n"
         "<pdf:Producer>quillmark</pdf:Producer>\n"
         "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
}

}  // namespace quillmark
