// The root of the class-library stand-in: the root object class, the set type that stands
// for Pascal's "set of", the date-time number and the fixed-point money type. Everything
// else in namespace vcl builds on these; this header needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <typeinfo>

namespace vcl {

// Text is UTF-8 (the application's character set) held in std::string.
using String = std::string;

// Line break written by TStrings::Text and the other multi-line texts of the library.
inline constexpr const char* sLineBreak = "\r\n";

// The root of every class of the library. ClassName() gives the unqualified C++ class
// name of the most derived object ("TStringList"), which is what messages show.
class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject();

    std::string ClassName() const;
    bool ClassNameIs(const std::string& name) const;
};

// Deletes the object and clears the pointer first, so a destructor that looks at the
// pointer sees it already cleared.
template <class T>
void FreeAndNil(T*& object) {
    T* doomed = object;
    object = nullptr;
    delete doomed;
}

// The unqualified class name of a type, as ClassName() gives it for an object.
std::string ClassNameOf(const std::type_info& type);

using TNotifyEvent = std::function<void(TObject* sender)>;

// Pascal's "set of E" for an enumeration whose values are 0 .. 63.
template <class E>
class Set {
  public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<E> elements) {
        for (E e : elements) {
            Include(e);
        }
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr Set& Include(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr Set& Exclude(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr void Clear() { bits_ = 0; }
    constexpr uint64_t Bits() const { return bits_; }
    static constexpr Set FromBits(uint64_t bits) {
        Set s;
        s.bits_ = bits;
        return s;
    }
    // Pascal's +, - and * on sets: union, difference, intersection.
    friend constexpr Set operator+(Set a, Set b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr Set operator-(Set a, Set b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr Set operator*(Set a, Set b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }
    // a <= b: every element of a is in b.
    friend constexpr bool operator<=(Set a, Set b) { return (a.bits_ & ~b.bits_) == 0; }

  private:
    static constexpr uint64_t Bit(E e) { return uint64_t{1} << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};

// Pascal's "set of Char": any of the 256 byte values.
class TSysCharSet {
  public:
    TSysCharSet() = default;
    TSysCharSet(std::initializer_list<char> chars) {
        for (char c : chars) {
            Include(c);
        }
    }
    // The characters first .. last (as unsigned bytes), like ['A'..'Z'].
    static TSysCharSet Range(char first, char last) {
        TSysCharSet s;
        for (unsigned c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) {
            s.Include(static_cast<char>(c));
        }
        return s;
    }
    bool Contains(char c) const {
        unsigned u = static_cast<unsigned char>(c);
        return (bits_[u / 64] >> (u % 64)) & 1;
    }
    TSysCharSet& Include(char c) {
        unsigned u = static_cast<unsigned char>(c);
        bits_[u / 64] |= uint64_t{1} << (u % 64);
        return *this;
    }
    TSysCharSet& Exclude(char c) {
        unsigned u = static_cast<unsigned char>(c);
        bits_[u / 64] &= ~(uint64_t{1} << (u % 64));
        return *this;
    }
    friend TSysCharSet operator+(TSysCharSet a, const TSysCharSet& b) {
        for (int i = 0; i < 4; ++i) {
            a.bits_[i] |= b.bits_[i];
        }
        return a;
    }
    friend bool operator==(const TSysCharSet& a, const TSysCharSet& b) {
        for (int i = 0; i < 4; ++i) {
            if (a.bits_[i] != b.bits_[i]) {
                return false;
            }
        }
        return true;
    }

  private:
    uint64_t bits_[4] = {0, 0, 0, 0};
};

// Days since 30 December 1899; the fraction is the time of day. A negative value counts
// days before that date, its fraction is still the time of day (-1.25 is 29 December
// 1899, 06:00).
using TDateTime = double;

// Money: a 64-bit integer holding the value times 10,000, so four decimals are exact.
class Currency {
  public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // Conversions from numbers round half to even at the fourth decimal, as the FPU does.
    Currency(double value);  // NOLINT(google-explicit-constructor): Delphi assigns freely
    constexpr Currency(int value) : raw_(int64_t{value} * Scale) {}        // NOLINT
    constexpr Currency(long value) : raw_(int64_t{value} * Scale) {}       // NOLINT
    constexpr Currency(long long value) : raw_(int64_t{value} * Scale) {}  // NOLINT

    // The scaled integer itself: FromRaw(15000) is 1.5.
    static constexpr Currency FromRaw(int64_t raw) {
        Currency c;
        c.raw_ = raw;
        return c;
    }
    constexpr int64_t Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / Scale; }
    std::string ToString() const;  // as CurrToStr

    Currency& operator+=(Currency other);
    Currency& operator-=(Currency other);
    Currency& operator*=(Currency other);
    Currency& operator/=(Currency other);
    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    // Products and quotients are exact before the final rounding (half to even); an
    // overflow of the 64-bit range raises EOverflow, a zero divisor EZeroDivide.
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator/(Currency a, Currency b) { return a /= b; }
    friend constexpr Currency operator-(Currency a) { return FromRaw(-a.raw_); }
    friend constexpr bool operator==(Currency a, Currency b) { return a.raw_ == b.raw_; }
    friend constexpr auto operator<=>(Currency a, Currency b) { return a.raw_ <=> b.raw_; }

  private:
    int64_t raw_ = 0;
};

}  // namespace vcl
