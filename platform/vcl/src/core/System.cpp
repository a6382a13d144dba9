// The root object class and the Currency arithmetic.
#include "vcl/System.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// 128-bit intermediate for exact products; __extension__ keeps -Wpedantic quiet.
__extension__ typedef __int128 Int128;

// The demangled name without namespaces: "vcl::TStringList" gives "TStringList". Only
// "::" outside template arguments separate a namespace.
std::string UnqualifiedName(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    // If demangling fails, the mangled name itself is used. The unique_ptr releases the buffer,
    // which __cxa_demangle allocates with malloc.
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<') {
            ++depth;
        } else if (name[i] == '>') {
            --depth;
        } else if (depth == 0 && name[i] == ':' && name[i + 1] == ':') {
            // The last separator at depth 0 wins: "a::B<c::D>" gives "B<c::D>", because the inner
            // "::" sits at depth 1.
            start = i + 2;
        }
    }
    return name.substr(start);
}

// Rounds the exact quotient n / d to the nearest integer, ties to even.
Int128 DivRoundEven(Int128 n, Int128 d) {
    Int128 q = n / d;
    Int128 r = n % d;
    if (r != 0) {
        Int128 twice = (r < 0 ? -r : r) * 2;
        Int128 ad = d < 0 ? -d : d;
        // The sign is taken from the operands because a quotient truncated to 0 has lost it: -3 /
        // 4 gives q = 0 and must become -1.
        bool negative = (n < 0) != (d < 0);
        // On a tie only an odd quotient moves: 5 / 2 stays 2, 7 / 2 becomes 4 and -7 / 2 becomes
        // -4.
        if (twice > ad || (twice == ad && (q % 2 != 0))) {
            q += negative ? -1 : 1;
        }
    }
    return q;
}

// The compound operators assign raw_ only from this result, so an overflow throws and leaves the
// old amount in place.
int64_t CheckedRaw(Int128 value) {
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) {
        throw EOverflow("Floating point overflow");
    }
    return static_cast<int64_t>(value);
}

}  // namespace

TObject::~TObject() = default;

std::string ClassNameOf(const std::type_info& type) {
    return UnqualifiedName(type.name());
}

std::string TObject::ClassName() const {
    return UnqualifiedName(typeid(*this).name());
}

bool TObject::ClassNameIs(const std::string& name) const {
    return SameText(ClassName(), name);
}

Currency::Currency(double value) {
    double scaled = value * static_cast<double>(Scale);
    // Both limits are 2^63 in magnitude: the positive one is already too large for int64_t, the
    // negative one still fits. NaN and infinities must be stopped before the cast, which is
    // undefined for them.
    if (!std::isfinite(scaled) || scaled >= 9.2233720368547758e18 || scaled < -9.2233720368547758e18) {
        throw EOverflow("Floating point overflow");
    }
    raw_ = static_cast<int64_t>(std::nearbyint(scaled));
}

Currency& Currency::operator+=(Currency other) {
    raw_ = CheckedRaw(static_cast<Int128>(raw_) + other.raw_);
    return *this;
}

Currency& Currency::operator-=(Currency other) {
    raw_ = CheckedRaw(static_cast<Int128>(raw_) - other.raw_);
    return *this;
}

Currency& Currency::operator*=(Currency other) {
    // Each factor carries Scale, so the product carries it twice and one division removes the
    // surplus.
    raw_ = CheckedRaw(DivRoundEven(static_cast<Int128>(raw_) * other.raw_, Scale));
    return *this;
}

Currency& Currency::operator/=(Currency other) {
    if (other.raw_ == 0) {
        throw EZeroDivide("Floating point division by zero");
    }
    // Dividing two scaled values would cancel Scale, so the dividend is scaled once more first.
    raw_ = CheckedRaw(DivRoundEven(static_cast<Int128>(raw_) * Scale, other.raw_));
    return *this;
}

std::string Currency::ToString() const {
    return CurrToStr(*this);
}

}  // namespace vcl
