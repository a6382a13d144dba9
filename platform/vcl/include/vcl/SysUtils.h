// System utilities of the class-library stand-in: the exception hierarchy, Format and its
// argument record, number and text conversions, the locale settings record, text helpers,
// and the date-time functions over TDateTime and TTimeStamp.
//
// Nothing here consults the C locale: numbers are written and read with the separators of
// the settings record (FormatSettings, '.' as decimal point by default), so SQL text and
// stored values never depend on the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "vcl/System.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// Format arguments

// One argument of Format (Pascal's "array of const" element). Built implicitly from
// integers, floating-point numbers, Currency, texts, characters, pointers and Booleans;
// Variant converts to it as well (vcl/Variants.h).
class TVarRec {
  public:
    enum class Kind { Int, UInt, Float, Currency, String, Pointer, Boolean };

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
        TVarRec(T value)  // NOLINT(google-explicit-constructor)
    {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Int;
            i_ = static_cast<int64_t>(value);
        } else {
            kind_ = Kind::UInt;
            u_ = static_cast<uint64_t>(value);
        }
    }
    TVarRec(bool value) : kind_(Kind::Boolean), i_(value ? 1 : 0) {}                    // NOLINT
    TVarRec(char value) : kind_(Kind::String), s_(1, value) {}                          // NOLINT
    TVarRec(double value) : kind_(Kind::Float), d_(value) {}                            // NOLINT
    TVarRec(float value) : kind_(Kind::Float), d_(value) {}                             // NOLINT
    TVarRec(long double value) : kind_(Kind::Float), d_(static_cast<double>(value)) {}  // NOLINT
    TVarRec(Currency value) : kind_(Kind::Currency), i_(value.Raw()) {}                 // NOLINT
    TVarRec(const std::string& value) : kind_(Kind::String), s_(value) {}               // NOLINT
    TVarRec(std::string&& value) : kind_(Kind::String), s_(std::move(value)) {}         // NOLINT
    TVarRec(const char* value) : kind_(Kind::String), s_(value ? value : "") {}         // NOLINT
    TVarRec(const void* value) : kind_(Kind::Pointer), p_(value) {}                     // NOLINT
    TVarRec(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}                      // NOLINT

    // Also accepted by %s with this text (a variant argument carries its VarToStr).
    TVarRec& WithText(std::string text) {
        s_ = std::move(text);
        hasText_ = true;
        return *this;
    }
    bool HasText() const { return hasText_ || kind_ == Kind::String; }

    Kind GetKind() const { return kind_; }
    int64_t AsInt() const { return i_; }
    uint64_t AsUInt() const { return u_; }
    double AsFloat() const { return d_; }
    Currency AsCurrency() const { return Currency::FromRaw(i_); }
    const std::string& AsString() const { return s_; }
    const void* AsPointer() const { return p_; }
    bool AsBoolean() const { return i_ != 0; }

  private:
    Kind kind_;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    std::string s_;
    const void* p_ = nullptr;
    bool hasText_ = false;
};

// ---------------------------------------------------------------------------------------
// Locale settings

// The locale-dependent texts and separators, with Delphi's values for an English (United
// States) locale. The library's functions read the process-wide FormatSettings unless
// given a record of their own.
struct TFormatSettings {
    uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    uint8_t NegCurrFormat = 0;   // 0 "($1)", 1 "-$1", ... as Delphi's 0..15
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    std::string CurrencyString = "$";
    std::string ShortDateFormat = "M/d/yyyy";
    std::string LongDateFormat = "dddd, MMMM d, yyyy";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "h:mm AMPM";
    std::string LongTimeFormat = "h:mm:ss AMPM";
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
    // Two-digit years read by StrToDate fall within this many years before the current
    // year and 100 - window after it; 0 means the current century.
    int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings (written only from the application's thread).
extern TFormatSettings FormatSettings;

// ---------------------------------------------------------------------------------------
// Exceptions

// Root of the library's exceptions. Derives from std::exception so that C++ code can
// catch everything uniformly; what() gives the message.
class Exception : public TObject, public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    explicit Exception(const char* message) : message_(message ? message : "") {}
    // Delphi's CreateFmt: the message is Format(format, args).
    Exception(const std::string& format, std::initializer_list<TVarRec> args);

    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int value) { helpContext_ = value; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
    int helpContext_ = 0;
};

// The silent exception: it unwinds like any other, but the application's exception
// handler does not report it.
class EAbort : public Exception {
  public:
    using Exception::Exception;
};

class EConvertError : public Exception {
  public:
    using Exception::Exception;
};
class EOutOfMemory : public Exception {
  public:
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
  public:
    using Exception::Exception;
};
class EInvalidPointer : public Exception {
  public:
    using Exception::Exception;
};
class EVariantError : public Exception {
  public:
    using Exception::Exception;
};
// A variant could not be converted to the type asked for.
class EVariantTypeCastError : public EVariantError {
  public:
    using EVariantError::EVariantError;
};
class EIntError : public Exception {
  public:
    using Exception::Exception;
};
class EMathError : public Exception {
  public:
    using Exception::Exception;
};
class EOverflow : public EMathError {
  public:
    using EMathError::EMathError;
};
class EZeroDivide : public EMathError {
  public:
    using EMathError::EMathError;
};
class EIntOverflow : public EIntError {
  public:
    using EIntError::EIntError;
};
class EDivByZero : public EIntError {
  public:
    using EIntError::EIntError;
};
// The data-access framework's error (the framework's DatabaseError raises it); kept here
// so that every layer can catch it without the dataset headers.
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

// Raises EAbort ("Operation aborted").
[[noreturn]] void Abort();

// ---------------------------------------------------------------------------------------
// Format

// Delphi's Format: "%" ["index:"] ["-"] [width] ["." precision] type, with types
// d u x e f g n m p s, "*" taking width or precision from the arguments and "%%" a
// percent sign. A specifier that does not fit its argument, or a missing argument,
// raises EConvertError. Booleans are accepted by %s ("True"/"False") and by %d (1/0);
// a Variant argument is accepted by %s as its VarToStr text.
std::string Format(const std::string& format, std::initializer_list<TVarRec> args = {});
std::string Format(const std::string& format, const std::vector<TVarRec>& args);
std::string Format(const std::string& format, const std::vector<TVarRec>& args,
                   const TFormatSettings& settings);
template <class... A>
requires(sizeof...(A) > 0 && (std::is_constructible_v<TVarRec, const A&> && ...)) std::string
    Format(const std::string& format, const A&... args) {
    return Format(format, std::vector<TVarRec>{TVarRec(args)...});
}

// ---------------------------------------------------------------------------------------
// Numbers

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General format with 15 significant digits: "0.1", "1E15", "1E-5", "-2.5".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings);
// Pictures with 0 # . , E+ E- "text" 'text' and up to three ';' sections.
std::string FormatFloat(const std::string& picture, double value);
std::string FormatFloat(const std::string& picture, double value, const TFormatSettings& settings);
std::string FormatCurr(const std::string& picture, Currency value);
// Leading and trailing blanks are ignored; EConvertError "'x' is not a valid floating
// point value" otherwise.
double StrToFloat(const std::string& text);
double StrToFloat(const std::string& text, const TFormatSettings& settings);
double StrToFloatDef(const std::string& text, double defaultValue);
bool TryStrToFloat(const std::string& text, double& value);
bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings);

std::string CurrToStr(Currency value);
std::string CurrToStrF(Currency value, TFloatFormat format, int digits);
Currency StrToCurr(const std::string& text);
bool TryStrToCurr(const std::string& text, Currency& value);

std::string IntToStr(int64_t value);
std::string UIntToStr(uint64_t value);
// Upper-case hexadecimal, at least `digits` digits; negative values in two's complement.
std::string IntToHex(int64_t value, int digits);
// Decimal, or hexadecimal with a leading '$' or "0x"; leading blanks allowed. Raises
// EConvertError "'x' is not a valid integer value" (also when out of range).
int StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
int StrToIntDef(const std::string& text, int defaultValue);
int64_t StrToInt64Def(const std::string& text, int64_t defaultValue);
bool TryStrToInt(const std::string& text, int& value);
bool TryStrToInt64(const std::string& text, int64_t& value);

std::string BoolToStr(bool value, bool useBoolStrs = false);  // "-1"/"0" or "True"/"False"
bool StrToBool(const std::string& text);                      // "True"/"False" or a number
bool TryStrToBool(const std::string& text, bool& value);

// ---------------------------------------------------------------------------------------
// Text

// Trim* remove characters up to and including the blank (control characters too).
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
// ASCII letters only.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
// Letters of the application's character set (UTF-8: Latin, Greek and Cyrillic letters).
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
// Negative, zero or positive. CompareStr/CompareText compare bytes (Text: ASCII case
// folded); the Ansi forms compare the characters of the application's character set in
// code point order, AnsiCompareText after AnsiUpperCase.
int CompareStr(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
int AnsiCompareStr(const std::string& a, const std::string& b);
int AnsiCompareText(const std::string& a, const std::string& b);
bool AnsiSameStr(const std::string& a, const std::string& b);
bool AnsiSameText(const std::string& a, const std::string& b);

// 'it''s': the text in single quotes, inner quotes doubled.
std::string QuotedStr(const std::string& s);
std::string AnsiQuotedStr(const std::string& s, char quote);
// Reads a quoted text starting at p (which must point at the quote; otherwise returns ""
// and leaves p), undoubling inner quotes; p ends after the closing quote, or at the
// terminator when there is none.
std::string AnsiExtractQuotedStr(const char*& p, char quote);
// The text without its quotes when it is quoted, else the text itself.
std::string AnsiDequotedStr(const std::string& s, char quote);

// 1-based position of sub in s, 0 when absent.
size_t Pos(const std::string& sub, const std::string& s);
size_t AnsiPos(const std::string& sub, const std::string& s);
// Pascal's Copy: count characters from the 1-based index, clipped to the text.
std::string Copy(const std::string& s, size_t index, size_t count);
enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = Set<TReplaceFlag>;
std::string StringReplace(const std::string& s, const std::string& oldPattern, const std::string& newPattern,
                          TReplaceFlags flags);
bool IsValidIdent(const std::string& ident);

// Zero-terminated text helpers. Copies never write past the capacity they are given.
std::string StrPas(const char* s);
size_t StrLen(const char* s);
// Copies at most maxLen characters and the terminator: dest holds maxLen + 1 bytes.
char* StrPLCopy(char* dest, const std::string& source, size_t maxLen);
char* StrLCopy(char* dest, const char* source, size_t maxLen);
// Copies into a fixed array, cutting the text to fit with its terminator.
template <size_t N>
char* StrPLCopy(char (&dest)[N], const std::string& source) {
    return StrPLCopy(dest, source, N - 1);
}
int StrComp(const char* a, const char* b);
int StrIComp(const char* a, const char* b);
int StrLComp(const char* a, const char* b, size_t maxLen);
int StrLIComp(const char* a, const char* b, size_t maxLen);

// File names ('/' and '\' both separate folders).
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& extension);
bool FileExists(const std::string& path);

// ---------------------------------------------------------------------------------------
// Dates and times

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = HoursPerDay * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days between 1 January 0001 and 30 December 1899.
inline constexpr int DateDelta = 693594;
// Days between 30 December 1899 and 1 January 1970.
inline constexpr int UnixDateDelta = 25569;

// A date and time as two integers: Time is milliseconds since midnight, Date is the
// number of days since 1 January 0001 plus one (1 January 0001 is day 1).
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
};

// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& date);
bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& time);
// Both round to the nearest millisecond; dates before year 1 decode as zeros.
void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime date);
bool IsLeapYear(uint16_t year);
int DaysInMonth(uint16_t year, uint16_t month);

TDateTime Date();  // today, local time
TDateTime Time();  // the time of day, local time
TDateTime Now();

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime);
// Raises EConvertError "'t.d' is not a valid timestamp" for a negative time or a day
// number below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& timeStamp);
// Milliseconds since the start of day 0 (an integer held in a double, exact to 2^53).
double TimeStampToMSecs(const TTimeStamp& timeStamp);
TTimeStamp MSecsToTimeStamp(double msecs);

std::string DateToStr(TDateTime date);
std::string TimeToStr(TDateTime time);
std::string DateTimeToStr(TDateTime dateTime);
std::string DateToStr(TDateTime date, const TFormatSettings& settings);
std::string TimeToStr(TDateTime time, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime dateTime, const TFormatSettings& settings);
// Read dates in the order of ShortDateFormat (M/D/Y by default) with DateSeparator, and
// times as h[:n[:s[.z]]] with an optional AM/PM. EConvertError "'x' is not a valid date"
// (time, date and time) on bad text.
TDateTime StrToDate(const std::string& text);
TDateTime StrToTime(const std::string& text);
TDateTime StrToDateTime(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings);
bool TryStrToTime(const std::string& text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings);
bool TryStrToDateTime(const std::string& text, TDateTime& value,
                      const TFormatSettings& settings = FormatSettings);
// Pictures: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt
// am/pm a/p ampm / : and quoted text ('...' or "...").
std::string FormatDateTime(const std::string& picture, TDateTime dateTime);
std::string FormatDateTime(const std::string& picture, TDateTime dateTime, const TFormatSettings& settings);

}  // namespace vcl
