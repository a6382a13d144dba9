// The form formats: text to binary and back, byte for byte, for every kind of value and
// object header; the class library's layout of long strings, lists, collections and
// binary data; the dialect's variants that the reader takes; and the errors of both
// readers with their line, column or offset.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "vcl/FormFormat.h"

using namespace vcl;

namespace {

// "02 7F" -> bytes.
std::string Bytes(const char* hex) {
    std::string out;
    // The pointer is moved inside the loop, by one for a blank and by two for a pair, so blanks
    // are optional between pairs but the digits must come in whole pairs.
    for (const char* p = hex; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // The pair is read as a number in base 16: F1 gives 241, which then becomes one byte.
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that bytes from 80 up keep their value. With a signed char,
    // C3 would be negative and the shift would give an index outside the digit table.
    for (unsigned char c : bytes) {
        // The separator goes before each byte but the first, which leaves no blank at the end.
        // Comparing this form makes a failed test show the bytes that differ.
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Fixtures are written with \n; the class library's files end lines with CRLF.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The input must have bare line feeds; a CRLF already there would become CR CR LF.
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The map is filled only for callers that pass one; the default leaves the conversion without line
// records.
std::string ToBinary(const std::string& text, TFormLineMap* map = nullptr) {
    TStringStream in(text);
    TStringStream out;
    ObjectTextToBinary(in, out, map);
    return out.DataString();
}

// The input stream starts at position 0, so the offsets in error messages are also indexes into
// the given string.
std::string ToText(const std::string& binary) {
    TStringStream in(binary);
    TStringStream out;
    ObjectBinaryToText(in, out);
    return out.DataString();
}

// A form of one object A: TA with the single property P.
std::string FormWith(const std::string& value) {
    // P is at level 1, so its line is indented by two blanks, and the further lines of a value
    // given here must bring their own four.
    return Crlf("object A: TA\n  P = " + value + "\nend\n");
}
std::string BinaryWith(const std::string& valueBytes) {
    // After the signature come a length and the class TA, a length and the name A, and a length
    // and the property P. The value follows, then one zero that ends the properties and one that
    // ends the children.
    return "TPF0" + Bytes("02 54 41 01 41 01 50") + valueBytes + Bytes("00 00");
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

std::string HexBytes(int n) {  // 00 01 02 ... as the text writes them, no line breaks
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < n; ++i) {
        // The mask makes the count start again after 255, in step with the bytes that Counting
        // produces.
        out += digits[(i & 0xFF) >> 4];
        out += digits[i & 15];
    }
    return out;
}

// The raw bytes for the digits of HexBytes with the same n; the two must follow the same sequence
// or the binary cases would not match.
std::string Counting(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += static_cast<char>(i);
    }
    return out;
}

std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // The low byte goes first whatever the order of the host: 256 gives 00 01 00 00.
        out += static_cast<char>(v >> (8 * i));
    }
    return out;
}

struct ValueCase {
    // Also serves as the name of the generated test, so it must be unique and hold only letters
    // and digits.
    const char* name;
    std::string text;   // the value as the class library writes it (lines after the first
                        // indented for a property at level 1)
    std::string bytes;  // its binary value, tag first
};

std::vector<ValueCase> ValueCases() {
    // 64 characters is the longest run the writer keeps on one line: String64 stays beside the
    // equals sign, while String65 is broken after the 64th.
    const std::string s64 = Repeat("abcdefgh", 8);
    // The integer cases stand at the edges of each width: 127 takes one byte under tag 02, 128
    // moves to tag 03, and 2147483648 is the first to need tag 13. Zero bytes are appended as
    // counted strings, or given with a length as in SetTwo, because a plain literal would end at
    // the first one. An empty third field means that only the trip through text is checked.
    return {
        {"Int8Zero", "0", Bytes("02 00")},
        {"Int8Min", "-128", Bytes("02 80")},
        {"Int8Max", "127", Bytes("02 7F")},
        {"Int16", "128", Bytes("03 80 00")},
        {"Int16Min", "-32768", Bytes("03 00 80")},
        {"Int32", "-32769", Bytes("04 FF 7F FF FF")},
        {"Int32Max", "2147483647", Bytes("04 FF FF FF 7F")},
        {"Int64", "2147483648", Bytes("13 00 00 00 80 00 00 00 00")},
        {"Int64Min", "-9223372036854775808", Bytes("13 00 00 00 00 00 00 00 80")},
        {"ExtendedOneAndAHalf", "1.500000000000000000", Bytes("05 00 00 00 00 00 00 00 C0 FF 3F")},
        {"ExtendedNegative", "-2.500000000000000000", Bytes("05 00 00 00 00 00 00 00 A0 00 C0")},
        {"ExtendedTenth", "0.100000000000000000", Bytes("05 CD CC CC CC CC CC CC CC FB 3F")},
        {"ExtendedZero", "0.000000000000000000", Bytes("05 00 00 00 00 00 00 00 00 00 00")},
        {"ExtendedThird", "0.333333333333333300", ""},
        {"ExtendedSixteenDigits", "123456789012345.600000000000000000", ""},
        {"ExtendedLarge", "1E20", ""},
        {"ExtendedSmall", "0.000012345678901235", ""},
        {"SingleOneAndAHalf", "1.5s", Bytes("0F 00 00 C0 3F")},
        {"SingleTenth", "0.100000001490116s", Bytes("0F CD CC CC 3D")},
        {"SingleLarge", "1.00000001504747E30s", ""},
        {"CurrencyScaled", "15000c", Bytes("10 98 3A 00 00 00 00 00 00")},
        {"CurrencyNegative", "-1c", Bytes("10 FF FF FF FF FF FF FF FF")},
        {"CurrencyMax", "9223372036854775807c", Bytes("10 FF FF FF FF FF FF FF 7F")},
        {"Date", "45000.5d", Bytes("11 00 00 00 00 10 F9 E5 40")},
        {"DateTime", "36526.7500115741d", ""},
        {"StringPlain", "'abc'", Bytes("06 03 61 62 63")},
        {"StringEmpty", "''", Bytes("06 00")},
        {"StringQuote", "'Don'#39't'",
         "\x06\x05"
         "Don't"},
        {"StringControls", "'a'#13#10'b'#9", Bytes("06 05 61 0D 0A 62 09")},
        {"StringOnlyCodes", "#0#127", Bytes("06 02 00 7F")},
        {"String64", "'" + s64 + "'", "\x06\x40" + s64},
        {"String65", "\n    '" + s64 + "' +\n    'X'", "\x06\x41" + s64 + "X"},
        {"StringCodesCountOne", "\n    '" + s64.substr(0, 63) + "'#9 +\n    #9'tail'",
         "\x06\x45" + s64.substr(0, 63) + "\t\ttail"},
        {"StringQuoteAtBreak", "\n    '" + s64.substr(0, 63) + "'#39 +\n    'z'",
         "\x06\x41" + s64.substr(0, 63) + "'z"},
        {"LString", "\n    '" + s64 + "' +\n    '" + s64 + "' +\n    '" + s64 + "' +\n    '" + s64 + "'",
         "\x0C" + Le32(256) + s64 + s64 + s64 + s64},
        {"NonAscii", "'caf'#233",
         "\x06\x05"
         "caf\xC3\xA9"},
        {"SurrogatePair", "#55357#56832", "\x06\x04\xF0\x9F\x98\x80"},
        {"LoneSurrogate", "'a'#55357", Bytes("12 02 00 00 00 61 00 3D D8")},
        {"NonLatin", "#1055#1088#1080#1074#1077#1090", ""},
        {"Ident", "alClient",
         "\x07\x08"
         "alClient"},
        {"True", "True", Bytes("09")},
        {"False", "False", Bytes("08")},
        {"Nil", "nil", Bytes("0D")},
        {"Null", "Null", Bytes("00")},
        {"SetEmpty", "[]", Bytes("0B 00")},
        {"SetOne", "[fsBold]",
         "\x0B\x06"
         "fsBold" +
             std::string(1, '\0')},
        {"SetTwo", "[akLeft, akTop]",
         std::string("\x0B\x06"
                     "akLeft\x05"
                     "akTop\x00",
                     15)},
        {"ListEmpty", "()", Bytes("01 00")},
        {"ListStrings", "(\n    'select *'\n    'from t')",
         "\x01\x06\x08select *\x06\x06"
         "from t" +
             std::string(1, '\0')},
        {"ListMixed", "(\n    1\n    alNone\n    True\n    nil\n    [])",
         "\x01\x02\x01\x07\x06"
         "alNone\x09\x0D\x0B" +
             std::string(2, '\0')},
        {"ListNested", "(\n    (\n      1)\n    ())", Bytes("01 01 02 01 00 01 00 00")},
        {"ListLongString", "(\n    \n      '" + s64 + "' +\n      'X')",
         "\x01\x06\x41" + s64 + "X" + std::string(1, '\0')},
        {"CollectionEmpty", "<>", Bytes("0E 00")},
        {"CollectionItems",
         "<\n    item\n      FieldName = 'ID'\n      Width = 40\n    end\n    item\n    end>",
         "\x0E\x01\x09"
         "FieldName\x06\x02"
         "ID\x05"
         "Width\x02\x28" +
             std::string(1, '\0') + "\x01" + std::string(2, '\0')},
        {"CollectionOrder", "<\n    item [2]\n      Visible = False\n    end\n    item [300]\n    end>",
         "\x0E\x02\x02\x01\x07Visible\x08" + std::string(1, '\0') + "\x03\x2C\x01\x01" +
             std::string(2, '\0')},
        {"CollectionNested",
         "<\n    item\n      Items = <\n        item\n          Tag = 1\n        end>\n      Lines = (\n     "
         "   'x')\n    end>",
         "\x0E\x01\x05Items\x0E\x01\x03Tag\x02\x01" + std::string(2, '\0') + "\x05Lines\x01\x06\x01x" +
             std::string(3, '\0')},
        {"BinaryEmpty", "{}", Bytes("0A 00 00 00 00")},
        {"BinaryOne", "{\n    00}", Bytes("0A 01 00 00 00 00")},
        {"Binary32", "{\n    " + HexBytes(32) + "}", "\x0A" + Le32(32) + Counting(32)},
        {"Binary33", "{\n    " + HexBytes(32) + "\n    20}", "\x0A" + Le32(33) + Counting(33)},
        {"Binary100",
         "{\n    " + HexBytes(100).substr(0, 64) + "\n    " + HexBytes(100).substr(64, 64) + "\n    " +
             HexBytes(100).substr(128, 64) + "\n    " + HexBytes(100).substr(192) + "}",
         "\x0A" + Le32(100) + Counting(100)},
    };
}

// The test library finds this overload by the argument's type and uses it for messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds nothing of its own; the type exists to carry one ValueCase into each run of the test.
class FormValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormValue, TextToBinaryAndBackByteForByte) {
    const ValueCase& c = GetParam();
    const std::string text = FormWith(c.text);
    // The binary is made once, then checked against the expected bytes and used as the input for
    // the way back.
    const std::string binary = ToBinary(text);
    // A case without expected bytes still has to reproduce its text below, but nothing is claimed
    // about its encoding.
    if (!c.bytes.empty()) {
        EXPECT_EQ(Hex(binary), Hex(BinaryWith(c.bytes)));
    }
    EXPECT_EQ(ToText(binary), text);
    if (!c.bytes.empty()) {
        // The same trip started from the other end. The bytes here are written by hand, so the
        // binary reader is also tested on input that the text reader did not produce.
        EXPECT_EQ(Hex(ToBinary(ToText(BinaryWith(c.bytes)))), Hex(BinaryWith(c.bytes)));
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, FormValue, ::testing::ValuesIn(ValueCases()),
                         [](const ::testing::TestParamInfo<ValueCase>& info) {
                             // This string becomes the last part of the test's name, so a failure
                             // names the kind of value instead of an index.
                             return std::string(info.param.name);
                         });

// Whole forms in the class library's dialect, as its IDE saves them.
struct FormCase {
    const char* name;
    const char* text;
};

// The raw strings are compared byte for byte, so blanks count, including those on the otherwise
// empty line before the broken SQL string. The header test takes the second form by its index, so
// the order of the entries matters as well.
const FormCase kForms[] = {
    {"DataModule", R"(object DataModule1: TDataModule1
  OldCreateOrder = False
  Left = 192
  Top = 114
  Height = 480
  Width = 696
  object ASADatabase1: TASADatabase
    DatabaseName = 'demo'
    Params.Strings = (
      'USER NAME=dba'
      'ENG=demo')
    LoginPrompt = False
    Left = 40
    Top = 16
  end
  object ASAQuery1: TASAQuery
    DatabaseName = 'demo'
    SQL.Strings = (
      
        'select e.emp_id, e.emp_fname, e.emp_lname, d.dept_name from empl' +
        'oyee e join department d on d.dept_id = e.dept_id'
      'where e.salary > :salary')
    Left = 40
    Top = 72
    ParamData = <
      item
        DataType = ftFloat
        Name = 'salary'
        ParamType = ptUnknown
        Value = 40000.000000000000000000
      end>
    object ASAQuery1emp_id: TIntegerField
      FieldName = 'emp_id'
      Required = True
    end
    object ASAQuery1salary: TCurrencyField
      DisplayLabel = 'Salary ('#8364')'
      FieldName = 'salary'
      currency = True
      MaxValue = 1000000c
    end
  end
end
)"},
    {"FormWithFrames", R"(inherited Form2: TForm2
  Caption = 'Employees'
  Font.Charset = DEFAULT_CHARSET
  Font.Style = [fsBold, fsItalic]
  PixelsPerInch = 96
  TextHeight = 13
  inherited Panel1: TPanel
    Align = alTop
    object Button1: TButton [0]
      Caption = '&OK'
      Default = True
      ModalResult = 1
      TabOrder = 0
    end
  end
  inline Frame31: TFrame3
    Left = 8
    Top = 64
    inherited Label1: TLabel [1]
      Width = 32
    end
  end
  object TMenuItem
    Caption = '-'
  end
  object DBGrid1: TDBGrid
    Columns = <
      item
        Expanded = False
        FieldName = 'emp_id'
        Title.Alignment = taCenter
        Visible = True
      end
      item
        Expanded = False
        FieldName = 'emp_lname'
        Width = 120
        Visible = True
      end>
  end
  object Image1: TImage
    Picture.Data = {
      07544269746D617036000000424D360000000000000036000000280000000100
      0000010000000100180000000000000000000000000000000000000000000000
      0000FFFFFF00}
  end
end
)"},
};

TEST(FormText, IdeFormsComeBackByteForByte) {
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.name);
        // The literals hold bare line feeds, while the writer ends its lines with CRLF; without
        // this step the comparison with the written text would fail.
        const std::string text = Crlf(c.text);
        const std::string binary = ToBinary(text);
        EXPECT_EQ(ToText(binary), text);
        // Checks the binary as well, so that two encodings which happen to print alike would still
        // be told apart.
        EXPECT_EQ(ToBinary(ToText(binary)), binary);
    }
}

TEST(FormText, ObjectHeadersAndFlags) {
    // inherited, child position, inline, no name: flags byte and position as written.
    const std::string binary = ToBinary(Crlf(kForms[1].text));
    // A byte from F0 up holds flags and comes before the class name. F1 marks an inherited object,
    // and the 06 after it is already the length of TForm2.
    const std::string root = "TPF0" + Bytes("F1 06") + "TForm2" + "\x05" + "Form2";
    EXPECT_EQ(binary.substr(0, root.size()), root);
    // F2 announces a child position, which follows as an ordinary integer value: 02 is its
    // one-byte tag and 00 the position [0]. The 07 is the length of TButton.
    EXPECT_NE(binary.find(Bytes("F2 02 00 07") + "TButton"), std::string::npos);
    // F4 stands for inline. No position is announced, so the length of the class name follows at
    // once.
    EXPECT_NE(binary.find(Bytes("F4 07") + "TFrame3"), std::string::npos);
    // The flags combine as bits: F3 is inherited (1) together with a position (2), here [1].
    EXPECT_NE(binary.find(Bytes("F3 02 01 06") + "TLabel"), std::string::npos);
    // An object without flags has no flags byte and starts directly with the length of its class
    // name. The 00 is the empty object name, and 07 is the length of the first property, Caption.
    EXPECT_NE(binary.find(Bytes("09") + "TMenuItem" + Bytes("00 07") + "Caption"), std::string::npos);
}

TEST(FormText, ObjectsNestedToTheLimit) {
    // Builds a chain in which each object is the only child of the one before. Depth 2 gives
    // object O0, object O1 indented by two blanks, then the two end lines from the inside out.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text +=
                std::string(static_cast<size_t>(2 * i), ' ') + "object O" + std::to_string(i) + ": TO\r\n";
        }
        // Runs backwards so that the innermost object closes first with the same indent as its
        // header; the text must match what the writer produces.
        for (int i = depth - 1; i >= 0; --i) {
            text += std::string(static_cast<size_t>(2 * i), ' ') + "end\r\n";
        }
        return text;
    };
    const std::string deepest = nested(kMaxFormDepth);
    // The limit itself is still allowed, in both directions. Only one level more is refused.
    EXPECT_EQ(ToText(ToBinary(deepest)), deepest);
    EXPECT_THROW(ToBinary(nested(kMaxFormDepth + 1)), EParserError);
}

TEST(FormText, ListsNestedToTheLimit) {
    // The root object is one level, each list one more.
    auto form = [](int lists) {
        return FormWith(std::string(static_cast<size_t>(lists), '(') +
                        std::string(static_cast<size_t>(lists), ')'));
    };
    // One object and kMaxFormDepth - 1 lists add up to exactly the limit.
    EXPECT_NO_THROW(ToBinary(form(kMaxFormDepth - 1)));
    EXPECT_THROW(ToBinary(form(kMaxFormDepth)), EParserError);
    // Built by hand because the text reader refuses this depth and so cannot produce it. Each 01
    // opens a list and each 00 closes one, and the last two zeros end the properties and the
    // children.
    std::string binary = "TPF0" + Bytes("02 54 41 01 41 01 50") +
                         std::string(static_cast<size_t>(kMaxFormDepth), '\x01') +
                         std::string(static_cast<size_t>(kMaxFormDepth), '\0') + Bytes("00 00");
    // The binary reader keeps the same limit by itself and reports it with its own exception type.
    EXPECT_THROW(ToText(binary), EReadError);
}

// Inputs in other spellings of the dialect, and the text the writer makes of them.
TEST(FormText, ReaderTakesTheDialectsVariants) {
    struct Case {
        const char* name;
        std::string input;
        std::string value;  // as the writer gives it back
    };
    // HexInt64Bits takes the 64 bits as a signed number, hence -1. IntegralCurrency rounds 1.5 to
    // 2, since the written form carries no decimals. In KeywordsAnyCase the expected value
    // includes the line of a second property, because FormWith supplies only the first one.
    const Case cases[] = {
        {"HexInteger", "object A: TA\n  P = $FF\nend\n", "255"},
        {"HexInt64Bits", "object A: TA\n  P = $FFFFFFFFFFFFFFFF\nend\n", "-1"},
        {"DoubledQuote", "object A: TA\n  P = 'it''s'\nend\n", "'it'#39's'"},
        {"HexCharacter", "object A: TA\n  P = #$41#$e9\nend\n", "'A'#233"},
        {"Utf8Literal", "object A: TA\n  P = 'caf\xC3\xA9'\nend\n", "'caf'#233"},
        {"Concatenation", "object A: TA\n  P = 'ab' +\n 'cd'+#33\nend\n", "'abcd!'"},
        {"KeywordsAnyCase", "OBJECT A: TA\n  P = TRUE\n  Q = NIL\nEnd\n", "True\n  Q = nil"},
        {"Exponent", "object A: TA\n  P = 2.5e+3\nend\n", "2500.000000000000000000"},
        {"IntegralCurrency", "object A: TA\n  P = 1.5C\nend\n", "2c"},
        {"Blanks", "\xEF\xBB\xBF  object\tA :TA\r\n P=( 1 2 )\n\nend   \n\n", "(\n    1\n    2)"},
        {"SetSpacing", "object A: TA\n  P = [ a ,b ]\nend\n", "[a, b]"},
        {"BinarySpacing", "object A: TA\n  P = { 0102\n 03 }\nend\n", "{\n    010203}"},
        {"FloatSuffixAnyCase", "object A: TA\n  P = 1.25S\nend\n", "1.25s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is never expected to come back as it was; it has to match the one spelling
        // that the writer uses.
        EXPECT_EQ(ToText(ToBinary(c.input)), FormWith(c.value));
    }
}

// The errors of the text reader, each at its line and column.
TEST(FormText, MalformedTextFailsAtItsPlace) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        int column;
    };
    // Lines and columns count from 1. An unfinished string, code or number is reported where it
    // starts, so 'abc without its closing quote gives column 7. Text that ends too early is
    // reported after its last line. Inside binary data the place is the start of the bad pair:
    // {0G} has its brace at 7 and the pair at 8.
    const Case cases[] = {
        {"Empty", "", 1, 1},
        {"NotAnObject", "form A: TA\nend\n", 1, 1},
        {"MissingClass", "object A: 5\nend\n", 1, 11},
        {"Truncated", "object A: TA\n  P = 1\n", 3, 1},
        {"TruncatedInList", "object A: TA\n  P = (1\n", 3, 1},
        {"TruncatedCollection", "object A: TA\n  P = <\n    item\n", 4, 1},
        {"MissingEquals", "object A: TA\n  P 1\nend\n", 2, 5},
        {"MissingValue", "object A: TA\n  P = =\nend\n", 2, 7},
        {"UnterminatedString", "object A: TA\n  P = 'abc\nend\n", 2, 7},
        {"StringAcrossLines", "object A: TA\n  P = 'abc\n'\nend\n", 2, 7},
        {"CodeTooLarge", "object A: TA\n  P = #65536\nend\n", 2, 7},
        {"CodeWithoutDigits", "object A: TA\n  P = #x\nend\n", 2, 7},
        {"PlusWithoutString", "object A: TA\n  P = 'a' + 1\nend\n", 2, 13},
        {"OddHexDigits", "object A: TA\n  P = {012}\nend\n", 2, 10},
        {"BadHexDigit", "object A: TA\n  P = {0G}\nend\n", 2, 8},
        {"UnterminatedBinary", "object A: TA\n  P = {00\n", 2, 7},
        {"IntegerTooLarge", "object A: TA\n  P = 9223372036854775808\nend\n", 2, 7},
        {"HexTooLong", "object A: TA\n  P = $10000000000000000\nend\n", 2, 7},
        {"NumberRunsIntoName", "object A: TA\n  P = 12ab\nend\n", 2, 7},
        {"FloatWithoutDigits", "object A: TA\n  P = 1.\nend\n", 2, 9},
        {"FloatOutOfRange", "object A: TA\n  P = 1e99999\nend\n", 2, 7},
        {"SingleOutOfRange", "object A: TA\n  P = 1e39s\nend\n", 2, 7},
        {"CurrencyOutOfRange", "object A: TA\n  P = 9223372036854775808c\nend\n", 2, 7},
        {"SetWithoutComma", "object A: TA\n  P = [a b]\nend\n", 2, 10},
        {"SetOfNumbers", "object A: TA\n  P = [1]\nend\n", 2, 8},
        {"NullInList", "object A: TA\n  P = (Null)\nend\n", 2, 8},
        {"CollectionWithoutItem", "object A: TA\n  P = <\n    thing\n    end>\nend\n", 3, 5},
        {"OrderNotInteger", "object A: TA\n  P = <\n    item ['x']\n    end>\nend\n", 3, 11},
        {"PositionNotInteger", "object A: TX [a]\nend\n", 1, 15},
        {"PositionTooLarge", "object A: TX [2147483648]\nend\n", 1, 15},
        {"PropertyAfterChild", "object A: TA\n  object B: TB\n  end\n  P = 1\nend\n", 4, 3},
        {"TrailingText", "object A: TA\nend\nobject B: TB\nend\n", 3, 1},
        {"DotWithoutName", "object A: TA\n  Font. = 1\nend\n", 2, 9},
        {"ControlCharacter", "object A: TA\n  P = \x01\nend\n", 2, 7},
        {"NonAsciiOutsideQuotes", "object A: T\xC3\xA9\nend\n", 1, 12},
        {"InvalidUtf8InQuotes", "object A: TA\n  P = 'a\xFF'\nend\n", 2, 8},
        {"NameTooLong", "object " + std::string(256, 'N') + ": TA\nend\n", 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringStream in(c.text);
        // The stream starts with nine bytes and its position behind them, so even a partial write
        // would show as text after the word.
        TStringStream out("untouched");
        out.SetPosition(9);
        try {
            ObjectTextToBinary(in, out);
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            // The message is added to each check, so a wrong place can be compared with what the
            // reader complained about.
            EXPECT_EQ(e.Line(), c.line) << e.Message();
            EXPECT_EQ(e.Column(), c.column) << e.Message();
        }
        // A failed conversion has to be free of side effects: nothing is written, and the input is
        // back at the position where it began.
        EXPECT_EQ(out.DataString(), "untouched");
        EXPECT_EQ(in.Position(), 0);
    }
}

// The errors of the binary reader, each at the offset of the offending byte.
TEST(FormBinary, MalformedBinaryFailsAtItsOffset) {
    const std::string head = "TPF0" + Bytes("02 54 41 01 41 01 50");  // P starts its value at 11
    struct Case {
        const char* name;
        std::string binary;
        int offset;
    };
    // The value's tag is at 11 and its data begins at 12. A missing byte is reported where it
    // should have been: TruncatedInt32 has its data at 12, and the four length bytes of
    // LStringPastEnd put its characters at 16. A float whose bytes are all present but form no
    // finite number is reported at its tag, 11.
    const Case cases[] = {
        {"Empty", "", 0},
        {"Signature", "TPF1" + Bytes("02 54 41 00 00 00"), 0},
        {"TruncatedHeader", "TPF0" + Bytes("05 54 41"), 5},
        {"NoEndOfProperties", "TPF0" + Bytes("02 54 41 00"), 8},
        {"NoEndOfChildren", "TPF0" + Bytes("02 54 41 00 00"), 9},
        {"UnknownTag", head + Bytes("16 00 00"), 11},
        {"TruncatedInt32", head + Bytes("04 01 02"), 12},
        {"TruncatedExtended", head + Bytes("05 00 00"), 12},
        {"Unnormal", head + Bytes("05 00 00 00 00 00 00 00 40 FF 3F 00 00"), 11},
        {"Infinity", head + Bytes("05 00 00 00 00 00 00 00 80 FF 7F 00 00"), 11},
        {"SingleNaN", head + Bytes("0F 00 00 C0 7F 00 00"), 11},
        {"LStringPastEnd", head + Bytes("0C 00 00 01 00 41 00 00"), 16},
        {"LStringNegative", head + Bytes("0C FF FF FF FF 00 00"), 12},
        {"WStringPastEnd", head + Bytes("12 02 00 00 00 41 00 00"), 16},
        {"BinaryPastEnd", head + Bytes("0A FF FF FF 7F 00"), 16},
        {"ShortStringPastEnd", head + Bytes("06 09 41"), 13},
        {"ListNotEnded", head + Bytes("01 02 01"), 14},
        {"SetNotEnded", head + Bytes("0B 01 61"), 14},
        {"IdentNotAName", head + Bytes("07 01 31 00 00"), 12},
        {"SetElementNotAName", head + Bytes("0B 01 2D 00 00 00"), 12},
        {"PropertyNameNotAName", "TPF0" + Bytes("02 54 41 00 02 41 2D 02 01 00 00"), 8},
        {"PropertyNamedEnd", "TPF0" + Bytes("02 54 41 00 03 45 6E 64 02 01 00 00"), 8},
        {"PropertyNameEmptySegment", "TPF0" + Bytes("02 54 41 00 02 41 2E 02 01 00 00"), 8},
        {"ClassNameEmpty", "TPF0" + Bytes("00 00 00 00"), 4},
        {"ObjectNameNotAName", "TPF0" + Bytes("02 54 41 01 20 00 00"), 7},
        {"UnknownFlag", "TPF0" + Bytes("F8 02 54 41 00 00 00"), 4},
        {"ChildPositionNotInteger", "TPF0" + Bytes("F2 06 00 02 54 41 00 00 00"), 5},
        {"ItemWithoutList", head + Bytes("0E 02 01 00 00 00 00"), 14},
        {"ItemNotEnded", head + Bytes("0E 01 01 50 02 01"), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringStream in(c.binary);
        TStringStream out;
        try {
            ObjectBinaryToText(in, out);
            ADD_FAILURE() << "no error: " << out.DataString();
        } catch (const EParserError& e) {
            // The two readers have separate error types. A parser error here counts as a failure
            // of the case and is reported with its text.
            ADD_FAILURE() << "parser error from the binary reader: " << e.Message();
        } catch (const EReadError& e) {
            // The offset is available only inside the message, so it is searched for there.
            EXPECT_NE(e.Message().find("at offset " + std::to_string(c.offset)), std::string::npos)
                << e.Message();
        }
        // As with the text reader, no output may appear before the whole input has been accepted.
        EXPECT_EQ(out.DataString(), "");
        EXPECT_EQ(in.Position(), 0);
    }
}

TEST(FormBinary, OffsetsCountFromTheStreamsStart) {
    TStringStream in(std::string("junkTPF0") + Bytes("02 54 41 01 41 01 50 16 00 00"));
    // Starts behind the four bytes of junk. The bad tag 16 is the 11th byte counted from the
    // signature, so it is expected at 4 + 11 = 15 in the stream.
    in.SetPosition(4);
    TStringStream out;
    try {
        ObjectBinaryToText(in, out);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("at offset 15"), std::string::npos) << e.Message();
    }
}

TEST(FormBinary, ReadsOneObjectAndLeavesTheRest) {
    // The smallest form: signature, the class TA, an empty object name, no properties and no
    // children, ten bytes in all.
    const std::string form = "TPF0" + Bytes("02 54 41 00 00 00");
    TStringStream in(form + "rest");
    TStringStream out;
    ObjectBinaryToText(in, out);
    EXPECT_EQ(out.DataString(), Crlf("object TA\nend\n"));
    // The reader must stop right after the object and not read ahead, so that a caller can go on
    // with what follows in the same stream.
    EXPECT_EQ(in.Position(), static_cast<int64_t>(form.size()));
}

// Tags that the text reader never writes come back with their value and canonical tag.
TEST(FormBinary, OtherTagsComeBackCanonical) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        std::string canonical;
    };
    // The expected canonical tag is the one the text reader picks for the value: a 5 held in four
    // bytes under tag 04 returns as 02 05. In InvalidUtf8Byte a lone FF is taken as character 255,
    // and it returns as the two UTF-8 bytes C3 BF.
    const Case cases[] = {
        {"Int32HoldingSmall", Bytes("04 05 00 00 00"), "5", Bytes("02 05")},
        {"Int64HoldingSmall", Bytes("13 FF FF FF FF FF FF FF FF"), "-1", Bytes("02 FF")},
        {"Utf8String", "\x14" + Le32(5) + "caf\xC3\xA9", "'caf'#233",
         "\x06\x05"
         "caf\xC3\xA9"},
        {"WideString", Bytes("12 02 00 00 00 63 00 E9 00"), "'c'#233",
         "\x06\x03"
         "c\xC3\xA9"},
        {"InvalidUtf8Byte", "\x06\x01\xFF", "#255", "\x06\x02\xC3\xBF"},
        {"AsciiLString", "\x0C" + Le32(2) + "ab", "'ab'", Bytes("06 02 61 62")},
        {"AsciiWString", Bytes("12 01 00 00 00 41 00"), "'A'", Bytes("06 01 41")},
        {"DoubleTenth", Bytes("15 9A 99 99 99 99 99 B9 3F"), "0.100000000000000000",
         Bytes("05 CD CC CC CC CC CC CC CC FB 3F")},
        {"DoubleOneAndAHalf", Bytes("15 00 00 00 00 00 00 F8 3F"), "1.500000000000000000",
         Bytes("05 00 00 00 00 00 00 00 C0 FF 3F")},
        {"IdentTrue", "\x07\x04True", "True", Bytes("09")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ToText(BinaryWith(c.bytes));
        EXPECT_EQ(text, FormWith(c.text));
        // Compares with the canonical bytes and not with the input, since the text does not record
        // which tag the value came from.
        EXPECT_EQ(Hex(ToBinary(text)), Hex(BinaryWith(c.canonical)));
    }
}

// Values that the class library's digits would change keep their bits through the text.
TEST(FormBinary, FloatsKeepTheirBitsThroughText) {
    // Values at the ends of the range, neighbours one step apart, and fractions that no decimal
    // text ends exactly. These need more digits than the usual sixteen.
    const long double extendedValues[] = {
        1.0L / 3,
        std::nextafter(1.0L, 2.0L),
        std::nextafter(0.1L, 1.0L),  // 16 digits give its neighbour
        LDBL_MAX,
        -LDBL_MAX,
        LDBL_MIN,
        std::numeric_limits<long double>::denorm_min(),
        1e-20L,
        -0.0L,
        123456789012345678.0L,
        9.999999999999999999e15L,
    };
    for (long double v : extendedValues) {
        SCOPED_TRACE(static_cast<double>(v));
        uint8_t raw[10];
        ExtendedToBytes(v, raw);
        // The length is given explicitly because the ten bytes may contain zeros, at which a plain
        // conversion would stop.
        const std::string binary = BinaryWith("\x05" + std::string(reinterpret_cast<char*>(raw), 10));
        // Comparing bytes is stricter than comparing numbers: -0.0 equals 0.0 as a number but
        // differs in its sign bit.
        EXPECT_EQ(Hex(ToBinary(ToText(binary))), Hex(binary));
    }
    const double doubles[] = {45000.123456789012, 1.0 / 3, DBL_MAX, DBL_MIN, 5e-324, -0.0};
    for (double v : doubles) {
        SCOPED_TRACE(v);
        std::string raw(8, '\0');
        // Copies the bytes in the order of the host, while the format stores the low byte first,
        // so the test expects a little-endian machine.
        std::memcpy(raw.data(), &v, 8);
        const std::string binary = BinaryWith("\x11" + raw);
        EXPECT_EQ(Hex(ToBinary(ToText(binary))), Hex(binary));
    }
    // The last two are the smallest single above zero, which has a single mantissa bit set, and
    // negative zero.
    const float singles[] = {1.0f / 3, FLT_MAX, FLT_MIN, 1e-45f, -0.0f};
    for (float v : singles) {
        SCOPED_TRACE(v);
        std::string raw(4, '\0');
        std::memcpy(raw.data(), &v, 4);
        const std::string binary = BinaryWith("\x0F" + raw);
        EXPECT_EQ(Hex(ToBinary(ToText(binary))), Hex(binary));
    }
}

// The writer stores double properties as extended: the class library's 16 digits stand
// when they bring the same double back.
TEST(FormBinary, DoublesCarriedAsExtendedKeepTheClassLibrarysDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Sixteen digits of 0.1 + 0.2 would read 0.3, which is a different double, so this case must
    // come out with seventeen. The others survive with the shorter digits.
    const Case cases[] = {
        {0.1, "0.100000000000000000"},         {1.1, "1.100000000000000000"},
        {-123.456, "-123.456000000000000000"}, {1e300, "1E300"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t raw[10];
        // Widening a double to long double is exact, so the stored value is still the double
        // itself.
        ExtendedToBytes(static_cast<long double>(c.value), raw);
        const std::string text = ToText(BinaryWith("\x05" + std::string(reinterpret_cast<char*>(raw), 10)));
        EXPECT_EQ(text, FormWith(c.text));
        const std::string binary = ToBinary(text);
        long double back = 0;
        // The value's tag is at offset 11, as laid out in BinaryWith, so its ten bytes start at
        // 12.
        ASSERT_TRUE(ExtendedFromBytes(reinterpret_cast<const uint8_t*>(binary.data()) + 12, back));
        // The comparison is made after narrowing. The short digits may give an extended value that
        // differs in its last bits, and that is accepted as long as it rounds to the same double.
        EXPECT_EQ(static_cast<double>(back), c.value);
    }
}

TEST(FormBinary, ExtendedEncodings) {
    struct Case {
        const char* name;
        long double value;
        const char* bytes;
    };
    // Eight mantissa bytes come first, low byte first, then two bytes with the exponent and the
    // sign. One has only the top mantissa bit set and the exponent 3FFF. For minus two the
    // exponent is 4000, and the sign bit turns it into C000.
    const Case cases[] = {
        {"One", 1.0L, "00 00 00 00 00 00 00 80 FF 3F"},
        {"MinusTwo", -2.0L, "00 00 00 00 00 00 00 80 00 C0"},
        {"Zero", 0.0L, "00 00 00 00 00 00 00 00 00 00"},
        {"NegativeZero", -0.0L, "00 00 00 00 00 00 00 00 00 80"},
        {"Largest", LDBL_MAX, "FF FF FF FF FF FF FF FF FE 7F"},
        {"SmallestNormal", LDBL_MIN, "00 00 00 00 00 00 00 80 01 00"},
        {"SmallestDenormal", std::numeric_limits<long double>::denorm_min(), "01 00 00 00 00 00 00 00 00 00"},
        {"Infinity", std::numeric_limits<long double>::infinity(), "00 00 00 00 00 00 00 80 FF 7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t raw[10];
        ExtendedToBytes(c.value, raw);
        EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(raw), 10)), c.bytes);
        long double back = 0;
        const std::string bytes = Bytes(c.bytes);
        ASSERT_TRUE(ExtendedFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), back));
        EXPECT_EQ(back, c.value);
        // Equality treats both zeros alike, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
    // In this format the top mantissa bit is stored, and it must agree with the exponent: set for
    // normal numbers and infinity, clear when the exponent is zero. Each of these patterns breaks
    // that rule.
    const char* invalid[] = {
        "00 00 00 00 00 00 00 40 FF 3F",  // unnormal
        "00 00 00 00 00 00 00 80 00 00",  // pseudo-denormal
        "00 00 00 00 00 00 00 00 FF 7F",  // pseudo-infinity
    };
    for (const char* hex : invalid) {
        SCOPED_TRACE(hex);
        const std::string bytes = Bytes(hex);
        long double back = 0;
        // The result tells whether the pattern is acceptable, so a caller has to test it before
        // using the number.
        EXPECT_FALSE(ExtendedFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), back));
    }
}

TEST(FormText, LineMapNamesTheLineOfEachPropertyAndObject) {
    const std::string text = Crlf(
        "object A: TA\n  Left = 1\n  Items = (\n    1\n    2)\n  object B: TB\n    Top = 7\n  end\nend\n");
    TStringStream in(text);
    // Two bytes stand in the output beforehand, so a map that counted from the start of the form
    // instead of the stream would be off by two.
    TStringStream out("xy");
    out.SetPosition(2);  // positions count in the output stream
    TFormLineMap map;
    ObjectTextToBinary(in, out, &map);
    const std::string& binary = out.DataString();
    // Each search text begins with the length byte of the name, which keeps it from matching the
    // same letters inside a longer name.
    const auto at = [&](const std::string& what) { return static_cast<int64_t>(binary.find(what)); };
    // Five bytes are the length and the four letters, which leads to the tag of the value. An
    // offset within a property gives that property's line.
    EXPECT_EQ(FormLineAt(map, at("\x04Left") + 5), 2);
    EXPECT_EQ(FormLineAt(map, at("\x05Items") + 8), 3);  // inside the list
    EXPECT_EQ(FormLineAt(map, at("\x02TB")), 6);
    EXPECT_EQ(FormLineAt(map, at("\x03Top")), 7);
    // Nothing is recorded before the first object, and 0 says that there is no line.
    EXPECT_EQ(FormLineAt(map, 0), 0);
    // The two earlier bytes and the four of the signature put the start of object A at 6.
    EXPECT_EQ(FormLineAt(map, 6), 1);
}

}  // namespace
