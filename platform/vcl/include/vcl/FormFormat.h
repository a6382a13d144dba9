// The two forms of a stored form, and the conversion between them.
//
// The binary form ("TPF0" and then one object) is what the component reader and writer
// stream; the text form ("object Name: TClass ... end") is what people and version control
// see. ObjectTextToBinary and ObjectBinaryToText translate one into the other without
// knowing any class: they check the grammar of the form, not its meaning.
//
// The binary form. Per object: an optional flags byte (0xF0 | ffInherited 1, ffChildPos 2,
// ffInline 4), with ffChildPos the child position as an integer value; the class name and
// the object name as short strings; the properties (name as a short string, then a value),
// ended by a 0 byte; the children, ended by a 0 byte. Values start with a TValueType tag;
// numbers are little-endian; vaExtended is the 10-byte x87 extended format. The tags
// (TValueType) and the signature are declared in vcl/FormValueTypes.h.
//
// The text writer writes what the class library's own writer writes, so a text form saved
// by the class library comes back byte for byte:
// - CRLF line ends, two spaces of indentation per level, `object X: TY` / `end`
//   (`inherited`, `inline`, ` [n]` for a child position, `object TY` without a name);
//   `Name = value` for each property.
// - Integers in decimal; True, False, nil, Null (vaNull) and identifiers as they are.
// - Strings: printable ASCII inside quotes, every other character (the quote itself,
//   control characters, anything above 126) as #n of its UTF-16 code unit; 8-bit strings
//   hold UTF-8 text (a byte outside valid UTF-8 goes out as #n of its value). A string of
//   more than 64 characters starts on a new line one level deeper and is cut every 64
//   characters (a #n counts as one) into pieces joined by " +" line ends; as an item of a
//   list it therefore leaves a line of indentation alone before it, as the class
//   library's writer does.
// - Extended floats as the class library's fixed format with 16 significant digits and 18
//   decimals ("1.500000000000000000", "1E20" from 1e16 up); single ('s'), date ('d') and
//   currency ('c', written as the scaled integer: 1.5 is "15000c") as its general format
//   with 15 digits. Where those digits would not read back to the same value (the class
//   library loses it there), more digits are written, up to what the type needs, so no
//   conversion of ours changes a value. An extended that holds a double exactly (the
//   writer stores double properties so) counts as that double: 0.1 goes out as
//   "0.100000000000000000", which reads back as the extended nearest 0.1, and a double
//   property gets 0.1 from it again. vaDouble goes out as an extended of its value.
//   Currency is always the exact scaled integer (the class library's 15 digits lose
//   values from 1e15 up).
// - Sets `[a, b]` on one line; lists `(` with each item on its own line one level deeper
//   and `)` after the last; collections `<` with `item` / `end` blocks (an order value as
//   `item [n]`) and `>` after the last, `<>` when empty; binary data `{` with lines of 32
//   bytes as uppercase hex one level deeper and `}` after the last.
//
// The text reader takes that dialect and also: LF line ends, a UTF-8 byte order mark,
// $hex integers, '' inside quotes, #$hex characters, literal UTF-8 inside quotes, any
// spacing between tokens, keywords and True/False/nil/Null in any case, and floats with an
// exponent. It writes integers with the smallest tag that holds them (vaInt8, vaInt16,
// vaInt32, vaInt64); floats as vaExtended, or vaSingle/vaCurrency/vaDate by their suffix;
// strings as UTF-8 in vaString (vaLString beyond 255 bytes), as the component writer
// stores text, and only a string with a lone surrogate as vaWString.
// So a binary written with those choices comes back byte for byte from its text; other
// tags (vaInt32 holding 5, vaUTF8String, vaWString, vaDouble) come back as their
// canonical tag with
// the same value, an extended holding a double exactly as the extended of its digits,
// and an object both inherited and inline as inherited.
//
// Both readers are strict and bounded: an unexpected token or byte, a truncated form, a
// length beyond the remaining input, a value that does not fit its tag, or nesting of
// objects, lists and collections deeper than kMaxFormDepth raise EParserError (text: the
// message names the line and column) or EReadError (binary: the message names the byte
// offset in the input stream). Nothing is written to the output when the input is bad.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

// Objects, lists, collections and collection items nested in one another, at most.
inline constexpr int kMaxFormDepth = 64;

// A syntax error in a text form: Line() and Column() (1-based, column in bytes) point at
// the offending token; the message reads "<what> on line L, column C".
class EParserError : public EReadError {
  public:
    EParserError(const std::string& what, int line, int column);
    int Line() const { return line_; }
    int Column() const { return column_; }

  private:
    int line_;
    int column_;
};

// Pairs (position in the binary output stream, line of the text), in rising position:
// one for each object and each property, where its binary starts.
using TFormLineMap = std::vector<std::pair<int64_t, int>>;

// Reads one text form from the input's position to its end (only blanks may follow the
// root object's `end`) and writes its binary form, signature first, at the output's
// position. On an error the input is back at its starting position. With a lineMap,
// fills it (cleared first) so that an error found later while reading the binary can
// name the text line: see FormLineAt.
void ObjectTextToBinary(TStream& input, TStream& output, TFormLineMap* lineMap = nullptr);

// Reads one binary form (signature and root object) from the input's position and writes
// its text form at the output's position; the input is left just after the root object
// (on an error, at its starting position).
// EReadError also for what the text form cannot carry: names that are not identifiers,
// non-finite or malformed floats.
void ObjectBinaryToText(TStream& input, TStream& output);

// The text line of the object or property whose binary holds `position`, 0 when the map
// has nothing at or before it.
int FormLineAt(const TFormLineMap& lineMap, int64_t position);

// Hands ObjectTextToBinary and ObjectBinaryToText to the form reader and writer of
// Streaming.h (SetFormTextConverters), so that ReadForm takes text forms (its errors then
// name the text line) and WriteForm writes them. Runs by itself before main wherever its
// unit is linked in (the shared libraries take the whole core); a program that links the
// core's archive and reads text forms only through ReadForm calls it once.
void InstallFormTextConverters();

// The 10-byte extended format, exactly where long double has at least its precision
// (x86-64: the same format; aarch64: binary128) and rounded to nearest otherwise.
// ExtendedFromBytes reports false for encodings the FPU does not take as numbers
// (unnormals, pseudo-denormals); infinities and NaNs convert.
bool ExtendedFromBytes(const uint8_t bytes[10], long double& value);
void ExtendedToBytes(long double value, uint8_t bytes[10]);

}  // namespace vcl
