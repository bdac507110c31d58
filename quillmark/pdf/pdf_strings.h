// How numbers and strings are spelt in a PDF file: numbers as short as
// they can be, codes in hexadecimal, literal strings escaped so that every
// reader takes back the bytes that were written.
#ifndef QUILLMARK_PDF_PDF_STRINGS_H_
#define QUILLMARK_PDF_PDF_STRINGS_H_

#include <string>

namespace quillmark {

// v to three decimals, without trailing zeros ("12.5", "0", "-3").
std::string Format(double v);

// Positions are written in hundredths of a point (under 0.002 mm off).
long Hundredths(double v);
// v hundredths as points, without trailing zeros ("12.5", "-0.07").
std::string FormatHundredths(long v);

// v's low 16 bits as four hexadecimal digits.
void AppendHex16(std::string& out, unsigned v);
// c in UTF-16 as hexadecimal: one unit, or a surrogate pair.
void AppendUtf16(std::string& out, char32_t c);

// A byte of a literal string: as it is, but for the delimiters, the
// escape and the line ends a reader would turn into a plain newline.
void AppendLiteralByte(std::string& out, unsigned char b);

// A PDF text string: literal when plain ASCII, else UTF-16 with its mark.
std::string TextString(const std::u32string& text);

}  // namespace quillmark

#endif  // QUILLMARK_PDF_PDF_STRINGS_H_
