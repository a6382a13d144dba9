// The reader and the writer of the binary form, the component side of streaming
// (ReadState, WriteState, GetChildren, the method table), the tables of loaded roots
// and of references waiting for a root, and the descriptions of TComponent and
// TStrings. The contract is in vcl/Streaming.h.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Utf8Text.h"
#include "vcl/FormFormat.h"
#include "vcl/Streaming.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// Descriptions of the core classes

namespace {
// Tag counts as unchanged at 0, so ValueDiffers leaves it out of the stream when there is no
// ancestor to compare with.
const Published<TComponent, void> kComponentProps{
    // The name is in the object's header, never among its properties.
    Prop("Name", &TComponent::Name, &TComponent::SetName).Stored(false),
    Prop("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0),
};
// The lines of a TStrings are not a published property; they travel as the defined property
// "Strings", see TStrings::DefineProperties.
const Published<TStrings, void> kStringsProps{};
const Published<TStringList, TStrings> kStringListProps{};
const Published<TCollection, void> kCollectionProps{};
const Published<TCollectionItem, void> kCollectionItemProps{};

// UTF-16 units (little endian in the stream) to UTF-8 and back; a lone surrogate or a
// malformed sequence becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // The bounds test comes before units[i + 1] is touched, so a high surrogate at the very
        // end falls through to the replacement case. A pair is joined: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the extra ++i steps over the second half.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            detail::AppendUtf8CodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // Only this one unit is replaced; the unit after it is then decoded on its own.
            detail::AppendUtf8CodePoint(out, 0xFFFD);
        } else {
            detail::AppendUtf8CodePoint(out, u);
        }
    }
    return out;
}

std::vector<uint16_t> Utf8ToUtf16(const std::string& text) {
    std::vector<uint16_t> units;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // U+FFFD with a length of 1 is the starting assumption, so a byte that matches no lead
        // pattern below, such as a stray continuation byte 0x80, becomes one replacement character
        // and decoding moves on by one byte.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b >> 5) == 6) {
            len = 2;
        } else if ((b >> 4) == 14) {
            len = 3;
        } else if ((b >> 3) == 30) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end of the text must not read past it; its lead byte is
            // replaced and the remaining bytes are tried one by one.
            if (i + len > text.size()) {
                cp = 0xFFFD;
                len = 1;
            } else {
                // The mask keeps the payload bits of the lead byte. For E2 82 AC, len is 3 and the
                // mask 0x0F, so cp starts at 2, becomes 0x82 after the second byte and 0x20AC
                // after the third.
                cp = b & (0x7F >> len);
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    auto c = static_cast<unsigned char>(text[i + k]);
                    ok = ok && (c >> 6) == 2;
                    cp = (cp << 6) | (c & 0x3F);
                }
                if (!ok || cp > 0x10FFFF) {
                    cp = 0xFFFD;
                    // Going back to a length of 1 keeps a broken sequence from swallowing good
                    // text: E2 41 42 gives U+FFFD, then "A" and "B".
                    len = 1;
                }
            }
        }
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need two units. 0x1F600 less 0x10000 is 0xF600; its upper
            // ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
    return units;
}

// An identifier or a dotted path of them ("Form2.Table1").
bool IsValidIdentPath(const std::string& ident) {
    // Each part between the dots must pass IsValidIdent by itself, so in "Form2..Table1" the empty
    // part in the middle is tested too.
    size_t start = 0;
    for (;;) {
        size_t dot = ident.find('.', start);
        if (!IsValidIdent(ident.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// Starts at the highest byte and shifts down to the first, so 34 12 gives 0x1234. The result is
// not sign-extended; callers cast it to a signed type of the right width when the sign matters.
uint64_t LoadLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Writes the low n bytes and drops the rest. That also serves negative numbers cast to uint64_t:
// -2 in one byte is FE, which reads back as -2 through int8_t.
void StoreLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Extended floating point

void DoubleToExtended(double value, uint8_t out[10]) {
    // The ten bytes are a 64-bit mantissa whose top bit is the explicit leading 1, followed by 15
    // bits of exponent with a bias of 16383 and the sign on top. A double has 52 fraction bits and
    // a bias of 1023, so it fits without rounding.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    uint64_t sign = bits >> 63;
    int exp = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    uint64_t mantissa = 0;
    int extExp = 0;
    if (exp == 0 && frac == 0) {
        extExp = 0;
    } else if (exp == 0x7FF) {
        extExp = 0x7FFF;
        // Infinity has only the leading bit set. A NaN also gets the bit below it, so its mantissa
        // can never look like that of an infinity.
        mantissa = frac == 0 ? (uint64_t{1} << 63) : ((uint64_t{3} << 62) | (frac << 11));
    } else if (exp == 0) {
        // A subnormal double is frac * 2^-1074 without a leading 1. The wider exponent range lets
        // it be normalized: the smallest one, frac = 1, has top = 0, a mantissa of 1 << 63 and an
        // exponent of 0 - 1074 + 16383 = 15309.
        int top = 63 - std::countl_zero(frac);  // highest set bit, below 52
        mantissa = frac << (63 - top);
        extExp = top - 1074 + 16383;
    } else {
        // The implied leading 1 of the double is made explicit and the fraction moves up by 63 -
        // 52 = 11 bits. For 1.0 the mantissa is 1 << 63 and the exponent 16383, stored as seven
        // zero bytes, 80, FF 3F.
        mantissa = (uint64_t{1} << 63) | (frac << 11);
        extExp = exp - 1023 + 16383;
    }
    StoreLE(out, mantissa, 8);
    StoreLE(out + 8, (sign << 15) | static_cast<uint64_t>(extExp), 2);
}

double ExtendedToDouble(const uint8_t in[10]) {
    uint64_t mantissa = LoadLE(in, 8);
    auto se = static_cast<uint16_t>(LoadLE(in + 8, 2));
    bool negative = (se & 0x8000) != 0;
    int e = se & 0x7FFF;
    double v;
    if (e == 0x7FFF) {
        // The shift drops the explicit leading bit; if nothing is left the value is an infinity,
        // otherwise a NaN.
        v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (mantissa == 0) {
        v = 0.0;
    } else {
        // The mantissa is taken as an integer, which is 2^63 times too large, hence the extra -
        // 63. For 1.0 this is 2^63 * 2^-63. The cast rounds 64 bits to the 53 of a double, and a
        // value beyond the range of a double becomes infinite.
        v = std::ldexp(static_cast<double>(mantissa), e - 16383 - 63);
    }
    // The sign is put on last, so a negative zero keeps it.
    return negative ? -v : v;
}

// ---------------------------------------------------------------------------------------
// Roots, pending references

namespace {
// A reference from a loaded form to a component of a root that is not loaded yet. It holds plain
// pointers and owns nothing, so an entry must leave the list before the objects it points to are
// gone; ForgetStreamedComponent, ForgetStreamedItem and TReader::Cleanup take entries out.
struct PendingFixup {
    std::vector<TCollectionItem*> items;  // enclosing collection items
    TComponent* instanceRoot;
    const TComponent* instanceComponent;
    TPersistent* instance;
    const TPropInfo* prop;
    std::string rootName;
    std::string componentName;
};
// The tables are function statics, so they are built on first use, whatever the order in which
// other static objects are initialized.
std::vector<TComponent*>& GlobalRoots() {
    static std::vector<TComponent*> roots;
    return roots;
}
std::vector<PendingFixup>& GlobalFixups() {
    static std::vector<PendingFixup> fixups;
    return fixups;
}
TFormTextConverters& Converters() {
    static TFormTextConverters converters;
    return converters;
}

// The text format's converters, unless a program installed others.
const TFormTextConverters& TextConverters() {
    // One missing converter is enough to call the installer. The result can still hold empty
    // functions, and ReadForm and WriteForm test for that.
    if (!Converters().toBinary || !Converters().toText) {
        InstallFormTextConverters();
    }
    return Converters();
}

// Resolves the waiting references to a root that has just become reachable.
void ResolveGlobalFixups(TComponent* root) {
    auto& list = GlobalFixups();
    for (size_t i = 0; i < list.size();) {
        // A copy is needed because the entry is erased before it is used. Erasing first also means
        // the list no longer holds the entry when the property's setter runs. After the erase i
        // stays put, as the next entry has moved into its place.
        PendingFixup f = list[i];
        if (!SameText(f.rootName, root->Name())) {
            ++i;
            continue;
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        TComponent* target = root->FindComponent(f.componentName);
        // A component that is missing or of the wrong class drops the reference without an error,
        // while TReader::ResolveFixups throws in the same cases.
        if (target != nullptr && f.prop->AcceptsObject(target)) {
            f.prop->SetObject(f.instance, target);
        }
    }
}
}  // namespace

// Takes the component out of the roots and drops the waiting references that were read under it as
// the root or as the component being read. Call it while the component is going away, as both
// tables hold plain pointers. Calling it for a component they don't hold changes nothing.
void ForgetStreamedComponent(TComponent* component) {
    auto& roots = GlobalRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), component), roots.end());
    auto& list = GlobalFixups();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const PendingFixup& f) {
                                  return f.instanceRoot == component || f.instanceComponent == component;
                              }),
               list.end());
}

// A reference remembers each collection item that encloses it, not just the innermost, so removing
// an outer item also drops the references read inside nested collections.
void ForgetStreamedItem(TCollectionItem* item) {
    auto& list = GlobalFixups();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const PendingFixup& f) {
                                  return std::find(f.items.begin(), f.items.end(), item) != f.items.end();
                              }),
               list.end());
}

// Makes the root reachable by name and then settles the references that were waiting for it. A
// root that is already listed isn't added twice, but the waiting references are looked at again,
// which helps if it got its name in the meantime. Null is ignored.
void AddGlobalRoot(TComponent* root) {
    if (root == nullptr) {
        return;
    }
    auto& roots = GlobalRoots();
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) {
        roots.push_back(root);
    }
    root->streamingKnown_ = true;
    ResolveGlobalFixups(root);
}

// Only the root's own entry goes. References that wait on behalf of this root stay in the list.
void RemoveGlobalRoot(TComponent* root) {
    auto& roots = GlobalRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
}

// For "Form2.Table1" the root Form2 is found first and asked for Table1; a name without a dot
// gives the root itself. The first root of that name decides: if it lacks the component the result
// is null, and later roots of the same name are not tried.
TComponent* FindGlobalComponent(const std::string& name) {
    size_t dot = name.find('.');
    std::string rootName = dot == std::string::npos ? name : name.substr(0, dot);
    for (TComponent* root : GlobalRoots()) {
        if (SameText(root->Name(), rootName)) {
            return dot == std::string::npos ? root : root->FindComponent(name.substr(dot + 1));
        }
    }
    return nullptr;
}

int PendingGlobalFixups() {
    return static_cast<int>(GlobalFixups().size());
}

void SetFormTextConverters(TFormTextConverters converters) {
    Converters() = std::move(converters);
}

// Returns what is installed at the moment, possibly empty functions; unlike TextConverters it
// doesn't install the default ones.
const TFormTextConverters& FormTextConverters() {
    return Converters();
}

// ---------------------------------------------------------------------------------------
// TComponent's side

void TComponent::ReadState(TReader* reader) {
    // Control goes from the reader to the component and back: TReader::ReadComponent and
    // ReadRootComponent call ReadState, which hands over to ReadData for the properties and
    // children. WriteState and WriteData form the same loop on the writing side.
    reader->ReadData(this);
}

void TComponent::WriteState(TWriter* writer) {
    writer->WriteData(this);
}

// Reports children only when this component is itself the root of the form, and then just those
// without a parent.
void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    if (root != this) {
        return;
    }
    // The walk goes over a copy, so proc may add or remove components without upsetting the loop.
    for (TComponent* c : std::vector<TComponent*>(components_)) {
        if (!c->HasParent()) {
            proc(c);
        }
    }
}

void TComponent::SetMethod(const std::string& name, std::any handler) {
    // Names are compared without regard to case, so setting "onclick" replaces the handler stored
    // as "OnClick" and the table keeps the first spelling.
    for (auto& m : methods_) {
        if (SameText(m.first, name)) {
            m.second = std::move(handler);
            return;
        }
    }
    methods_.emplace_back(name, std::move(handler));
}

// The pointer leads into the table itself, so use it before the next SetMethod, which may replace
// what it points to. Null means that no handler has that name.
const std::any* TComponent::MethodAddress(const std::string& name) const {
    for (const auto& m : methods_) {
        if (SameText(m.first, name)) {
            return &m.second;
        }
    }
    return nullptr;
}

void TStrings::DefineProperties(TFiler* filer) {
    auto* ancestor = dynamic_cast<TStrings*>(filer->Ancestor());
    // With an ancestor the lines are written when they differ, even if this list is empty: the
    // empty list in the stream then clears the inherited lines on reading. Without an ancestor an
    // empty list isn't written.
    bool hasData = ancestor != nullptr ? !Equals(ancestor) : Count() > 0;
    filer->DefineProperty(
        "Strings",
        [this](TReader* reader) {
            reader->ReadListBegin();
            BeginUpdate();
            try {
                // The lines in the stream replace those already present rather than being added to
                // them. Clearing inside the update block makes the whole exchange one change.
                Clear();
                while (!reader->EndOfList()) {
                    Add(reader->ReadString());
                }
            } catch (...) {
                // BeginUpdate must be matched on the failing path too, or the list would stay in
                // its updating state after a read error.
                EndUpdate();
                throw;
            }
            EndUpdate();
            reader->ReadListEnd();
        },
        [this](TWriter* writer) {
            writer->WriteListBegin();
            for (int i = 0; i < Count(); ++i) {
                writer->WriteString(Get(i));
            }
            writer->WriteListEnd();
        },
        hasData);
}

TFiler::~TFiler() = default;

// ---------------------------------------------------------------------------------------
// TReader

struct TReader::Fixup {
    std::vector<TCollectionItem*> items;  // enclosing collection items
    TPersistent* instance;
    const TComponent* instanceComponent;
    const TPropInfo* prop;
    std::string name;
    // The path and offset are kept for the error message, because by the time ResolveFixups finds
    // that the name leads nowhere the reader has moved far past this place.
    std::string path;
    int64_t offset;
};

// Counts one level of nesting for the life of the object.
struct TReader::Depth {
    explicit Depth(TReader* r) : reader(r) {
        if (++reader->depth_ > kMaxDepth) {
            // The destructor doesn't run when the constructor throws, so the count has to be taken
            // back here.
            --reader->depth_;
            throw EReadError("Objects are nested too deep");
        }
    }
    ~Depth() { --reader->depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    TReader* reader;
};

TReader::TReader(TStream* stream) : TFiler(stream) {}
TReader::~TReader() = default;

// Reads exactly count bytes or throws; there are no partial results. A count of zero does nothing,
// so empty texts and blocks need no special case.
void TReader::Read(void* buffer, int64_t count) {
    if (count > 0 && stream_->Read(buffer, count) != count) {
        throw EReadError("Stream read error: the form ends early");
    }
}

uint8_t TReader::ReadByte() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

// Used to check a length found in the stream before memory is set aside for it. It can't be
// negative, even if the position is past the end.
int64_t TReader::Remaining() {
    int64_t pos = stream_->Position();
    return std::max<int64_t>(0, stream_->Size() - pos);
}

void TReader::PropValueError() const {
    throw EReadError("Invalid property value");
}

void TReader::PropertyNotFound(const std::string& name) const {
    throw EReadError("Property " + name + " does not exist");
}

void TReader::ReadSignature() {
    char sig[4] = {0, 0, 0, 0};
    if (stream_->Read(sig, 4) != 4 || std::memcmp(sig, kFormSignature, 4) != 0) {
        throw EReadError("Invalid stream format");
    }
}

void TReader::ReadPrefix(TFilerFlags& flags, int& childPos) {
    flags = TFilerFlags();
    childPos = 0;
    // The prefix is optional, so its byte is only looked at. If the upper four bits are not all
    // set it already belongs to the class name and must stay in the stream. 0xF3 is a prefix with
    // the flag bits 3, and the child position follows only if ffChildPos is among them.
    uint8_t b = NextValue();
    if ((b & 0xF0) == 0xF0) {
        ReadByte();
        if ((b & 0x08) != 0) {
            throw EReadError("Invalid stream format");
        }
        flags = TFilerFlags::FromBits(b & 0x07);
        if (flags.Contains(ffChildPos)) {
            childPos = ReadInteger();
        }
    }
}

// Rejects bytes beyond the last known type, so the switches on its result deal with known types
// only.
TValueType TReader::ReadValue() {
    uint8_t b = ReadByte();
    if (b > vaLastValue) {
        PropValueError();
    }
    return static_cast<TValueType>(b);
}

// Reads a byte and steps back, so the stream must be able to seek. Unlike ReadValue it does no
// range check, which lets ReadPrefix use it for bytes that are not value types.
TValueType TReader::NextValue() {
    uint8_t b = ReadByte();
    stream_->Seek(-1, soFromCurrent);
    return static_cast<TValueType>(b);
}

// Only looks at the end mark; ReadListEnd must still consume it. vaNull is also how a Null value
// is stored, so such a value directly in a list would look like its end.
bool TReader::EndOfList() {
    return NextValue() == vaNull;
}

void TReader::ReadListBegin() {
    if (ReadValue() != vaList) {
        PropValueError();
    }
}

void TReader::ReadListEnd() {
    if (ReadValue() != vaNull) {
        PropValueError();
    }
}

// Accepts an integer of any stored width. The casts through int8_t, int16_t and int32_t restore
// the sign: the byte FE becomes -2, not 254.
int64_t TReader::ReadInt64() {
    uint8_t b[8];
    switch (ReadValue()) {
        case vaInt8:
            Read(b, 1);
            return static_cast<int8_t>(b[0]);
        case vaInt16:
            Read(b, 2);
            return static_cast<int16_t>(LoadLE(b, 2));
        case vaInt32:
            Read(b, 4);
            return static_cast<int32_t>(LoadLE(b, 4));
        case vaInt64:
            Read(b, 8);
            return static_cast<int64_t>(LoadLE(b, 8));
        default:
            PropValueError();
    }
}

int32_t TReader::ReadInteger() {
    int64_t v = ReadInt64();
    // The test is on the value and not on the stored width, so a small number stored as vaInt64 is
    // accepted.
    if (v < INT32_MIN || v > INT32_MAX) {
        PropValueError();
    }
    return static_cast<int32_t>(v);
}

bool TReader::ReadBoolean() {
    TValueType t = ReadValue();
    if (t != vaFalse && t != vaTrue) {
        PropValueError();
    }
    return t == vaTrue;
}

double TReader::ReadFloat() {
    uint8_t b[10];
    // The type is only looked at here, because the default case hands the whole value, type byte
    // included, to ReadInt64. A whole number is therefore accepted where a float is expected.
    switch (NextValue()) {
        case vaExtended:
            ReadValue();
            Read(b, 10);
            return ExtendedToDouble(b);
        case vaDouble:
        case vaDate:
            ReadValue();
            Read(b, 8);
            return std::bit_cast<double>(LoadLE(b, 8));
        case vaSingle:
            ReadValue();
            Read(b, 4);
            return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(LoadLE(b, 4))));
        case vaCurrency:
            ReadValue();
            Read(b, 8);
            return Currency::FromRaw(static_cast<int64_t>(LoadLE(b, 8))).ToDouble();
        default:
            return static_cast<double>(ReadInt64());
    }
}

float TReader::ReadSingle() {
    return static_cast<float>(ReadFloat());
}

Currency TReader::ReadCurrency() {
    // A stored Currency is taken over as its raw 64-bit integer and loses nothing. Other numbers
    // go through double first.
    if (NextValue() == vaCurrency) {
        uint8_t b[8];
        ReadValue();
        Read(b, 8);
        return Currency::FromRaw(static_cast<int64_t>(LoadLE(b, 8)));
    }
    return Currency(ReadFloat());
}

TDateTime TReader::ReadDate() {
    return ReadFloat();
}

// A bare length byte and that many bytes, without a type byte in front. Used for class, object and
// property names and for the names in a set, where an empty one marks the end.
std::string TReader::ReadStr() {
    uint8_t len = ReadByte();
    std::string s(len, '\0');
    Read(s.data(), len);
    return s;
}

std::string TReader::ReadString() {
    uint8_t b[4];
    TValueType t = ReadValue();
    switch (t) {
        case vaString:
            return ReadStr();
        case vaLString:
        case vaUTF8String: {
            Read(b, 4);
            auto len = static_cast<int64_t>(static_cast<int32_t>(LoadLE(b, 4)));
            // The length is checked against what is left in the stream before the string is
            // allocated, so a damaged length ends in an error and not in a huge allocation.
            if (len < 0 || len > Remaining()) {
                throw EReadError("Stream read error: a text is longer than the form");
            }
            std::string s(static_cast<size_t>(len), '\0');
            Read(s.data(), len);
            return s;
        }
        case vaWString: {
            Read(b, 4);
            auto count = static_cast<int64_t>(static_cast<int32_t>(LoadLE(b, 4)));
            // The count is in UTF-16 units of two bytes each. It is held in 64 bits, so doubling
            // it can't overflow.
            if (count < 0 || count * 2 > Remaining()) {
                throw EReadError("Stream read error: a text is longer than the form");
            }
            std::vector<uint8_t> raw(static_cast<size_t>(count) * 2);
            Read(raw.data(), count * 2);
            std::vector<uint16_t> units(static_cast<size_t>(count));
            for (size_t i = 0; i < units.size(); ++i) {
                units[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
            }
            return Utf16ToUtf8(units);
        }
        default:
            PropValueError();
    }
}

char TReader::ReadChar() {
    std::string s = ReadString();
    // Exactly one byte is required; a character that takes two or more bytes in UTF-8 is refused
    // like an empty text.
    if (s.size() != 1) {
        PropValueError();
    }
    return s[0];
}

// The counterpart of WriteIdent, which stores four special words as a bare type byte. They come
// back in one fixed spelling, so callers may compare with "nil" directly. Other identifiers may
// have dots, as references to another form do.
std::string TReader::ReadIdent() {
    switch (ReadValue()) {
        case vaIdent: {
            std::string ident = ReadStr();
            if (!IsValidIdentPath(ident)) {
                PropValueError();
            }
            return ident;
        }
        case vaFalse:
            return "False";
        case vaTrue:
            return "True";
        case vaNil:
            return "nil";
        case vaNull:
            return "Null";
        default:
            PropValueError();
    }
}

Variant TReader::ReadVariant() {
    // The type is only looked at, since the typed readers called below consume it themselves.
    // vaNil and vaNull have no such reader here and are consumed on the spot.
    switch (NextValue()) {
        case vaNil:
            ReadValue();
            return Variant();
        case vaNull:
            ReadValue();
            return Variant::Null();
        case vaInt8:
        case vaInt16:
        case vaInt32:
            return Variant(ReadInteger());
        case vaInt64:
            return Variant(static_cast<long long>(ReadInt64()));
        case vaExtended:
        case vaDouble:
            return Variant(ReadFloat());
        case vaSingle:
            return Variant(ReadSingle());
        case vaCurrency:
            return Variant(ReadCurrency());
        case vaDate:
            return Variant::FromDateTime(ReadDate());
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            return Variant(ReadString());
        case vaFalse:
        case vaTrue:
            return Variant(ReadBoolean());
        default:
            PropValueError();
    }
}

void TReader::ReadBinaryValue(std::vector<uint8_t>& bytes) {
    if (ReadValue() != vaBinary) {
        PropValueError();
    }
    uint8_t b[4];
    Read(b, 4);
    auto len = static_cast<int64_t>(static_cast<int32_t>(LoadLE(b, 4)));
    if (len < 0 || len > Remaining()) {
        throw EReadError("Stream read error: binary data longer than the form");
    }
    bytes.resize(static_cast<size_t>(len));
    Read(bytes.data(), len);
}

void TReader::SkipValue() {
    // A value can hold lists and collections to any depth, so the recursion counts against the
    // same limit as nested objects.
    Depth depth(this);
    uint8_t b[10];
    switch (NextValue()) {
        case vaList:
            ReadValue();
            while (!EndOfList()) {
                SkipValue();
            }
            ReadListEnd();
            break;
        case vaCollection:
            ReadValue();
            while (!EndOfList()) {
                // An item may start with its order number, which stands before the list of the
                // item's properties and has to be passed over separately.
                if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32) {
                    ReadInteger();
                }
                ReadListBegin();
                while (!EndOfList()) {
                    // Inside an item each entry is a name without a type byte, followed by a value
                    // with one.
                    ReadStr();
                    SkipValue();
                }
                ReadListEnd();
            }
            ReadListEnd();
            break;
        case vaSet:
            ReadValue();
            // A set is a run of names closed by an empty one; there is no count to go by.
            while (!ReadStr().empty()) {
            }
            break;
        case vaBinary: {
            std::vector<uint8_t> bytes;
            ReadBinaryValue(bytes);
            break;
        }
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull:
            ReadIdent();
            break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            ReadString();
            break;
        case vaExtended:
        case vaDouble:
        case vaDate:
        case vaSingle:
        case vaCurrency:
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            // ReadFloat passes integers on to ReadInt64, so this one call consumes each of the
            // numeric forms listed above.
            ReadFloat();
            break;
        default:
            (void)b;
            PropValueError();
    }
}

uint64_t TReader::ReadSetValue(const TEnumInfo* info) {
    if (ReadValue() != vaSet) {
        PropValueError();
    }
    uint64_t bits = 0;
    for (;;) {
        std::string name = ReadStr();
        if (name.empty()) {
            break;
        }
        // Each name sets the bit of its ordinal, so names with the ordinals 0 and 3 give 1 | 8 =
        // 9. An unknown name or an ordinal that doesn't fit in 64 bits is an error; a repeated
        // name changes nothing.
        int v = GetEnumValue(info, name);
        if (v < 0 || v >= 64) {
            PropValueError();
        }
        bits |= uint64_t{1} << v;
    }
    return bits;
}

int64_t TReader::ReadOrdinal(const TPropInfo* prop) {
    switch (prop->Kind()) {
        case tkInteger:
        case tkInt64: {
            int64_t v = ReadInt64();
            // The range of the property's own type is enforced here, so an oversized number is an
            // error and is not cut down silently.
            if (v < prop->MinValue() || v > prop->MaxValue()) {
                PropValueError();
            }
            return v;
        }
        case tkEnumeration: {
            // A bool is stored as vaFalse or vaTrue and not as an identifier, so it must be picked
            // out before the check for vaIdent below.
            if (prop->EnumInfo() == TypeInfo<bool>()) {
                return ReadBoolean() ? 1 : 0;
            }
            // ReadIdent would also turn bytes such as vaTrue or vaNil into words; for an
            // enumeration only a real identifier will do.
            if (NextValue() != vaIdent) {
                PropValueError();
            }
            int v = GetEnumValue(prop->EnumInfo(), ReadIdent());
            if (v < 0) {
                PropValueError();
            }
            return v;
        }
        case tkSet:
            return static_cast<int64_t>(ReadSetValue(prop->EnumInfo()));
        default:
            PropValueError();
    }
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo* prop) {
    // An object that belongs to the instance is filled in place and never replaced, so it needs no
    // setter. A reference to a component does need one.
    bool subObject = prop->Kind() == tkClass && !prop->IsComponentRef();
    if (!prop->Writable() && !subObject) {
        throw EReadError("Property " + prop->Name() + " is read-only");
    }
    switch (prop->Kind()) {
        case tkInteger:
        case tkInt64:
        case tkEnumeration:
        case tkSet:
            prop->SetOrd(instance, ReadOrdinal(prop));
            break;
        case tkFloat:
            if (prop->FloatType() == TPropInfo::FloatKind::Currency) {
                prop->SetCurrency(instance, ReadCurrency());
            } else {
                prop->SetFloat(instance, ReadFloat());
            }
            break;
        case tkLString:
            prop->SetStr(instance, ReadString());
            break;
        case tkVariant:
            prop->SetVariant(instance, ReadVariant());
            break;
        case tkMethod: {
            std::string name = ReadIdent();
            if (name == "nil") {
                prop->ClearMethod(instance);
                break;
            }
            // Handlers are looked up by name in the method table of the root alone, whichever
            // component the event belongs to. They must have been registered with SetMethod before
            // the form is read.
            const std::any* handler = root_ != nullptr ? root_->MethodAddress(name) : nullptr;
            if (handler == nullptr && root_ != nullptr && root_->ComponentState().Contains(csDesigning)) {
                prop->BindMethodName(instance, name);  // a designed form: the name alone
                break;
            }
            if (handler == nullptr) {
                throw EReadError("Method '" + name + "' not found");
            }
            if (!prop->BindMethod(instance, name, *handler)) {
                throw EReadError("Method '" + name + "' is not of the event's type");
            }
            break;
        }
        case tkClass:
            if (prop->IsComponentRef()) {
                std::string name = ReadIdent();
                if (name == "nil") {
                    prop->SetObject(instance, nullptr);
                } else {
                    // The target may come later in the stream, so only the name is noted here.
                    // ResolveFixups does the assignment once the whole form has been read.
                    fixups_.push_back(Fixup{items_, instance, readingComponent_, prop, name, propPath_, itemStart_});
                }
            } else {
                // A collection is the one kind of owned object that is stored as a value. Others
                // are written as dotted properties such as "Font.Size", which ReadProperty
                // follows.
                auto* collection = dynamic_cast<TCollection*>(prop->GetObject(instance));
                if (collection == nullptr || ReadValue() != vaCollection) {
                    PropValueError();
                }
                ReadCollection(collection);
            }
            break;
        default:
            PropValueError();
    }
}

void TReader::ReadProperty(TPersistent* instance) {
    int64_t start = stream_->Position();
    // Reading a value can lead back into this method through the items of a collection, so the
    // state of the enclosing property is put back at the end.
    std::string savedPath = propPath_;
    std::string savedName = propName_;
    bool savedHandled = propHandled_;
    std::string name = ReadStr();
    // The path only serves error messages. A property of the component itself starts from the
    // component's name; one inside a collection item starts from the item's path, giving for
    // example "Grid1.Columns[0].Width".
    std::string owner = instance == readingComponent_ && readingComponent_ != nullptr ? readingComponent_->Name()
                                                                                        : savedPath;
    propPath_ = owner.empty() ? name : owner + "." + name;
    itemStart_ = start;
    try {
        if (name.empty()) {
            PropValueError();
        }
        TPersistent* target = instance;
        size_t from = 0;
        // Walks a dotted name from left to right. For "Font.Size" the part Font must be an object
        // owned by the target, which becomes the new target, and Size is then read on it. The walk
        // may not pass through a reference to another component, since that would change a
        // component this entry doesn't belong to.
        for (;;) {
            size_t dot = name.find('.', from);
            std::string part = name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
            if (part.empty()) {
                throw EReadError("Invalid property path");
            }
            const TPropInfo* prop = GetPropInfo(target, part);
            if (dot == std::string::npos) {
                if (prop != nullptr) {
                    ReadPropValue(target, prop);
                } else {
                    propName_ = part;
                    propHandled_ = false;
                    // The name isn't published, so the object is asked for it: DefineProperties
                    // calls back DefineProperty or DefineBinaryProperty for what it knows, and the
                    // one whose name equals propName_ reads the value and sets propHandled_. If
                    // none does, the name is unknown.
                    target->DefineProperties(this);
                    if (!propHandled_) {
                        PropertyNotFound(part);
                    }
                }
                break;
            }
            if (prop == nullptr || prop->Kind() != tkClass || prop->IsComponentRef()) {
                PropertyNotFound(part);
            }
            target = dynamic_cast<TPersistent*>(prop->GetObject(target));
            if (target == nullptr) {
                throw EReadError("Invalid property path");
            }
            from = dot + 1;
        }
    } catch (Exception& e) {
        // Nested properties pass the same exception through several of these handlers. annotated_
        // makes the innermost one, which knows the full path, the only one to add it.
        if (!annotated_) {
            annotated_ = true;
            e.SetMessage("Error reading " + propPath_ + ": " + e.Message() + Where(start));
        }
        throw;
    }
    propPath_ = savedPath;
    propName_ = savedName;
    propHandled_ = savedHandled;
}

void TReader::DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc& /*writeData*/,
                             bool /*hasData*/) {
    // propHandled_ lets just the first match read, because the value is in the stream only once.
    // hasData plays no part in reading.
    if (!propHandled_ && readData && SameText(name, propName_)) {
        propHandled_ = true;
        std::string saved = propName_;
        readData(this);
        propName_ = saved;
        propHandled_ = true;
    }
}

void TReader::DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                   const TStreamProc& /*writeData*/, bool /*hasData*/) {
    if (!propHandled_ && readData && SameText(name, propName_)) {
        propHandled_ = true;
        std::vector<uint8_t> bytes;
        // The block is read in full before the callback runs, so a callback that reads too little
        // or too much can't shift the reader's position in the form.
        ReadBinaryValue(bytes);
        TMemoryStream data;
        data.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        data.SetPosition(0);
        readData(&data);
    }
}

void TReader::ReadCollection(TCollection* collection) {
    Depth depth(this);
    std::string path = propPath_;
    collection->BeginUpdate();
    try {
        // The old items go only when the value has at least one item; an empty value leaves them
        // in place.
        if (!EndOfList()) {
            // A second value for the same collection: what was read into the items
            // that go now must not be resolved later.
            for (int i = 0; i < collection->Count(); ++i) {
                TCollectionItem* doomed = collection->Items(i);
                fixups_.erase(std::remove_if(fixups_.begin(), fixups_.end(),
                                             [&](const Fixup& f) {
                                                 return std::find(f.items.begin(), f.items.end(), doomed) !=
                                                        f.items.end();
                                             }),
                              fixups_.end());
            }
            collection->Clear();
        }
        int index = 0;
        while (!EndOfList()) {
            TValueType next = NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                ReadInteger();  // the item's order; items come in order anyway
            }
            TCollectionItem* item = collection->Add();
            ReadListBegin();
            propPath_ = path + "[" + std::to_string(index++) + "]";
            // Works as a stack of the items being read. Each reference noted meanwhile gets a copy
            // of it, which is how the removal of an item can later find the references inside it.
            items_.push_back(item);
            while (!EndOfList()) {
                ReadProperty(item);
            }
            items_.pop_back();
            ReadListEnd();
            propPath_ = path;
        }
        ReadListEnd();
    } catch (...) {
        // An error thrown by EndUpdate is swallowed here so that the one that broke off the
        // reading reaches the caller.
        try {
            collection->EndUpdate();
        } catch (...) {
        }
        throw;
    }
    collection->EndUpdate();
}

void TReader::MarkLoading(TComponent* component) {
    component->state_.Include(csLoading).Include(csReading);
}

void TReader::ReadData(TComponent* instance) {
    TComponent* savedReading = readingComponent_;
    std::string savedPath = propPath_;
    readingComponent_ = instance;
    propPath_ = instance->Name();
    // An object's body is two lists, each closed by vaNull: first its properties, then its
    // children. WriteData writes them in the same order.
    while (!EndOfList()) {
        ReadProperty(instance);
    }
    ReadListEnd();
    TComponent* savedOwner = owner_;
    TComponent* savedParent = parent_;
    if (!ignoreChildren_) {
        // The children may belong to a different owner or parent than the instance itself, so it
        // is asked for both once its own properties are set. Without an answer for the owner, the
        // root takes that role. The former values return below for the siblings that follow.
        parent_ = instance->GetChildParent();
        owner_ = instance->GetChildOwner();
        if (owner_ == nullptr) {
            owner_ = root_;
        }
        while (!EndOfList()) {
            // Null lets ReadComponent find the child by its name or create it.
            ReadComponent(nullptr);
        }
        ReadListEnd();
    }
    owner_ = savedOwner;
    parent_ = savedParent;
    readingComponent_ = savedReading;
    propPath_ = savedPath;
}

namespace {

// What opens every object of the form: the flags prefix (an inline object is refused),
// the class name, which must be an identifier, and the object name.
void ReadObjectHeader(TReader& reader, TFilerFlags& flags, std::string& className, std::string& name) {
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    if (flags.Contains(ffInline)) {
        throw EReadError("Inline components are not supported");
    }
    className = reader.ReadStr();
    name = reader.ReadStr();
    if (!IsValidIdent(className)) {
        throw EReadError("Invalid stream format");
    }
}

}  // namespace

TComponent* TReader::ReadComponent(TComponent* component) {
    Depth depth(this);
    itemStart_ = stream_->Position();
    TFilerFlags flags;
    std::string className;
    std::string name;
    ReadObjectHeader(*this, flags, className, name);
    TComponent* result = component;
    if (result == nullptr) {
        TComponent* owner = owner_ != nullptr ? owner_ : root_;
        // A component that already exists under this name is read into and not created again. That
        // is how a form built on an ancestor, or an instance that brings its own components, gets
        // its values. An object without a name is never looked up.
        result = name.empty() || owner == nullptr ? nullptr : owner->FindComponent(name);
        // Having been read already in this run means that the stream holds the same name twice,
        // which is not the same as filling a component that was there before.
        if (result != nullptr && std::find(loaded_.begin(), loaded_.end(), result) != loaded_.end()) {
            throw EComponentError("A component named " + name + " already exists");
        }
        // Reading into a component of another class would give it properties it lacks.
        if (result != nullptr && !SameText(result->ClassName(), className)) {
            throw EReadError("Component " + name + " is a " + result->ClassName() + ", the form holds a " +
                             className);
        }
        if (result == nullptr) {
            // An inherited object stores only its differences from an ancestor, so it can't be
            // built from the stream alone.
            if (flags.Contains(ffInherited)) {
                throw EReadError("Ancestor for '" + name + "' not found");
            }
            result = FindClass(className)->Create(owner);
            // Noted before the name is set: if SetName throws, Cleanup already knows about the new
            // component and frees it.
            created_.push_back(result);
            MarkLoading(result);
            result->SetName(name);
        }
    }
    MarkLoading(result);
    // Added before its children are read, so in loaded_ a component stands ahead of what it
    // contains. Loaded is later called in this order, starting with the root.
    loaded_.push_back(result);
    result->ReadState(this);
    return result;
}

std::string TReader::Where(int64_t offset) const {
    if (lineMap_) {
        // With a text form the reader works on a converted binary copy, whose offsets mean nothing
        // to the user. The map turns them into lines of the text; a result of zero or less falls
        // back to the offset.
        int line = lineMap_(offset);
        if (line > 0) {
            return " (at line " + std::to_string(line) + ")";
        }
    }
    return " (at offset " + std::to_string(offset) + ")";
}

void TReader::ResolveFixups() {
    // The list is moved out first, so the setters called below run while fixups_ is empty.
    std::vector<Fixup> fixups = std::move(fixups_);
    fixups_.clear();
    for (const Fixup& f : fixups) {
        try {
            TComponent* target = nullptr;
            size_t dot = f.name.find('.');
            bool pending = false;
            std::string rootName;
            std::string componentName = f.name;
            // ComponentRefName writes "Owner" for the root of the form, so it is taken as the root
            // before a component of that name is looked for.
            if (SameText(f.name, "Owner")) {
                target = root_;
            } else if (dot == std::string::npos) {
                // A plain name is tried as the root itself, then as one of its components, and
                // last as another loaded root. Nothing found is an error here; only a dotted name
                // can wait for a form to come.
                target = SameText(root_->Name(), f.name) ? root_ : root_->FindComponent(f.name);
                if (target == nullptr) {
                    target = FindGlobalComponent(f.name);
                }
            } else {
                rootName = f.name.substr(0, dot);
                componentName = f.name.substr(dot + 1);
                // At most one dot is allowed: "Form2.Table1" is fine, "A.B.C" and "Form2." are
                // refused.
                if (componentName.empty() || componentName.find('.') != std::string::npos) {
                    PropValueError();
                }
                TComponent* otherRoot = nullptr;
                if (SameText(rootName, root_->Name())) {
                    otherRoot = root_;
                } else {
                    otherRoot = FindGlobalComponent(rootName);
                }
                if (otherRoot == nullptr) {
                    // The other form isn't loaded yet, so the reference is put in the global table
                    // and AddGlobalRoot settles it later. If the form is loaded but lacks the
                    // component, target stays null and the error below is raised.
                    pending = true;
                } else {
                    target = otherRoot->FindComponent(componentName);
                }
            }
            if (pending) {
                GlobalFixups().push_back(
                    PendingFixup{f.items, root_, f.instanceComponent, f.instance, f.prop, rootName, componentName});
                for (TCollectionItem* item : f.items) {
                    // Marks each object that the global table now points to, the root and the
                    // component below included, as known to the streaming tables.
                    item->streamingKnown_ = true;
                }
                root_->streamingKnown_ = true;
                if (f.instanceComponent != nullptr) {
                    const_cast<TComponent*>(f.instanceComponent)->streamingKnown_ = true;
                }
                continue;
            }
            if (target == nullptr) {
                throw EReadError("Component " + f.name + " not found");
            }
            if (!f.prop->AcceptsObject(target)) {
                throw EReadError("Invalid property value: " + f.name + " is a " + target->ClassName());
            }
            f.prop->SetObject(f.instance, target);
        } catch (Exception& e) {
            if (!annotated_) {
                annotated_ = true;
                e.SetMessage("Error reading " + f.path + ": " + e.Message() + Where(f.offset));
            }
            throw;
        }
    }
}

void TReader::Cleanup(TComponent* createdRoot) {
    // The references go before the objects are freed, both those of this reader and those it has
    // already put in the global table, since they point into these objects.
    fixups_.clear();
    auto& global = GlobalFixups();
    global.erase(std::remove_if(global.begin(), global.end(),
                                [&](const PendingFixup& f) { return f.instanceRoot == root_; }),
                 global.end());
    if (createdRoot != nullptr) {
        // Freeing the root also frees the components it owns, so the ones created on the way must
        // not be freed one by one as well.
        createdRoot->Free();
    } else {
        // The root was there before, so only what this run created is freed. Going backwards frees
        // a component before the one created ahead of it, which may be its owner and would
        // otherwise free it first.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            (*it)->Free();
        }
        for (TComponent* c : loaded_) {
            // Components that existed before the read live on and must not stay marked as loading.
            // The created ones are already freed by now; the search compares only pointers and
            // doesn't touch them.
            if (std::find(created_.begin(), created_.end(), c) == created_.end()) {
                c->state_.Exclude(csLoading).Exclude(csReading);
            }
        }
    }
    created_.clear();
    loaded_.clear();
}

TComponent* TReader::ReadRootComponent(TComponent* root, TComponent* owner) {
    TComponent* createdRoot = nullptr;
    annotated_ = false;
    // Gives the error message a place even when the signature itself is wrong.
    itemStart_ = stream_->Position();
    try {
        ReadSignature();
        Depth depth(this);
        itemStart_ = stream_->Position();
        TFilerFlags flags;
        std::string className;
        std::string name;
        ReadObjectHeader(*this, flags, className, name);
        // Without a given root the class name in the stream decides what is created. Only such a
        // root is remembered in createdRoot and freed on failure; a root passed in stays with the
        // caller.
        if (root == nullptr) {
            root = FindClass(className)->Create(owner);
            createdRoot = root;
        }
        root_ = root;
        lookupRoot_ = root;
        owner_ = root;
        parent_ = root;
        MarkLoading(root);
        loaded_.push_back(root);
        // An object without a name in the stream leaves the root's name as it is, and an equal
        // name isn't set again.
        if (!name.empty() && name != root->Name()) {
            root->SetName(name);
        }
        root->ReadState(this);
        // Must come after ReadState, when each component of the form exists and can be found by
        // name.
        ResolveFixups();
    } catch (Exception& e) {
        if (!annotated_) {
            annotated_ = true;
            e.SetMessage(e.Message() + Where(itemStart_));
        }
        Cleanup(createdRoot);
        throw;
    } catch (...) {
        Cleanup(createdRoot);
        throw;
    }
    // Everything is read and linked: now each component may act on what it was given.
    std::vector<TComponent*> loaded = std::move(loaded_);
    loaded_.clear();
    created_.clear();
    // csReading is cleared on the whole form in a loop of its own, so no component still carries
    // it when the first Loaded runs.
    for (TComponent* c : loaded) {
        c->state_.Exclude(csReading);
    }
    std::exception_ptr first;
    for (TComponent* c : loaded) {
        try {
            c->Loaded();
        } catch (...) {
            // Only the first error is kept, and the loop goes on so that the other components get
            // their Loaded call too. The one that failed has csLoading cleared by hand.
            if (!first) {
                first = std::current_exception();
            }
            c->state_.Exclude(csLoading);
        }
    }
    if (first) {
        if (createdRoot != nullptr) {
            createdRoot->Free();
        }
        std::rethrow_exception(first);
    }
    return root;
}

// ---------------------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream* stream) : TFiler(stream) {}
TWriter::~TWriter() = default;

void TWriter::Write(const void* buffer, int64_t count) {
    stream_->WriteBuffer(buffer, count);
}

void TWriter::WriteSignature() {
    Write(kFormSignature, 4);
}

void TWriter::WritePrefix(TFilerFlags flags, int childPos) {
    // Without flags nothing is written at all, and ReadPrefix tells from the upper four bits of
    // the next byte that there is no prefix.
    if (!flags.Empty()) {
        WriteByte(static_cast<uint8_t>(0xF0 | flags.Bits()));
        if (flags.Contains(ffChildPos)) {
            WriteInteger(childPos);
        }
    }
}

void TWriter::WriteValue(TValueType value) {
    WriteByte(value);
}

void TWriter::WriteListBegin() {
    WriteValue(vaList);
}

void TWriter::WriteListEnd() {
    WriteValue(vaNull);
}

// Uses the narrowest form that holds the value: 100 becomes vaInt8 with the byte 64, while 200 is
// beyond 127 and becomes vaInt16 with C8 00. ReadInt64 takes either.
void TWriter::WriteInteger(int64_t value) {
    uint8_t b[8];
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(vaInt8);
        StoreLE(b, static_cast<uint64_t>(value), 1);
        Write(b, 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(vaInt16);
        StoreLE(b, static_cast<uint64_t>(value), 2);
        Write(b, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        StoreLE(b, static_cast<uint64_t>(value), 4);
        Write(b, 4);
    } else {
        WriteValue(vaInt64);
        StoreLE(b, static_cast<uint64_t>(value), 8);
        Write(b, 8);
    }
}

void TWriter::WriteBoolean(bool value) {
    WriteValue(value ? vaTrue : vaFalse);
}

// Stored as ten-byte extended, which ReadFloat turns back into the same double. WriteDouble stores
// the eight bytes as they are, and the reader accepts both.
void TWriter::WriteFloat(double value) {
    uint8_t b[10];
    DoubleToExtended(value, b);
    WriteValue(vaExtended);
    Write(b, 10);
}

void TWriter::WriteSingle(float value) {
    uint8_t b[4];
    StoreLE(b, std::bit_cast<uint32_t>(value), 4);
    WriteValue(vaSingle);
    Write(b, 4);
}

void TWriter::WriteDouble(double value) {
    uint8_t b[8];
    StoreLE(b, std::bit_cast<uint64_t>(value), 8);
    WriteValue(vaDouble);
    Write(b, 8);
}

void TWriter::WriteCurrency(Currency value) {
    uint8_t b[8];
    StoreLE(b, static_cast<uint64_t>(value.Raw()), 8);
    WriteValue(vaCurrency);
    Write(b, 8);
}

void TWriter::WriteDate(TDateTime value) {
    uint8_t b[8];
    StoreLE(b, std::bit_cast<uint64_t>(value), 8);
    WriteValue(vaDate);
    Write(b, 8);
}

void TWriter::WriteStr(const std::string& value) {
    // The length has to fit in one byte. Cutting a name short would produce a different name, so
    // it is an error.
    if (value.size() > 255) {
        throw EWriteError("Stream write error: a name is longer than 255 bytes");
    }
    WriteByte(static_cast<uint8_t>(value.size()));
    Write(value.data(), static_cast<int64_t>(value.size()));
}

void TWriter::WriteString(const std::string& value) {
    // A text of up to 255 bytes gets a one-byte length; from 256 bytes on it is a vaLString with a
    // four-byte one. ReadString accepts both.
    if (value.size() <= 255) {
        WriteValue(vaString);
        WriteStr(value);
    } else {
        uint8_t b[4];
        StoreLE(b, value.size(), 4);
        WriteValue(vaLString);
        Write(b, 4);
        Write(value.data(), static_cast<int64_t>(value.size()));
    }
}

void TWriter::WriteUTF8String(const std::string& value) {
    uint8_t b[4];
    StoreLE(b, value.size(), 4);
    WriteValue(vaUTF8String);
    Write(b, 4);
    Write(value.data(), static_cast<int64_t>(value.size()));
}

void TWriter::WriteWideString(const std::string& value) {
    std::vector<uint16_t> units = Utf8ToUtf16(value);
    std::vector<uint8_t> raw(units.size() * 2 + 4);
    // The first four bytes hold the number of UTF-16 units, not of bytes, and the units follow.
    // "A" is stored as 01 00 00 00 41 00.
    StoreLE(raw.data(), units.size(), 4);
    for (size_t i = 0; i < units.size(); ++i) {
        StoreLE(raw.data() + 4 + 2 * i, units[i], 2);
    }
    WriteValue(vaWString);
    Write(raw.data(), static_cast<int64_t>(raw.size()));
}

void TWriter::WriteChar(char value) {
    WriteString(std::string(1, value));
}

void TWriter::WriteIdent(const std::string& ident) {
    // These four words are stored as a single type byte, whatever their case, and ReadIdent
    // returns them in its own spelling.
    if (SameText(ident, "False")) {
        WriteValue(vaFalse);
    } else if (SameText(ident, "True")) {
        WriteValue(vaTrue);
    } else if (SameText(ident, "nil")) {
        WriteValue(vaNil);
    } else if (SameText(ident, "Null")) {
        WriteValue(vaNull);
    } else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteVariant(const Variant& value) {
    switch (value.VType()) {
        case varEmpty:
            WriteValue(vaNil);
            break;
        case varNull:
            WriteValue(vaNull);
            break;
        case varString:
        case varOleStr:
            WriteString(value.AsString());
            break;
        case varShortInt:
        case varByte:
        case varSmallint:
        case varWord:
        case varInteger:
        case varLongWord:
        case varInt64:
            // The integer types share one form and only the value is kept: a varByte of 5 is
            // stored as vaInt8 and comes back from ReadVariant as an Integer.
            WriteInteger(value.AsInt64());
            break;
        case varSingle:
            WriteSingle(value.AsSingle());
            break;
        case varDouble:
            WriteFloat(value.AsDouble());
            break;
        case varCurrency:
            WriteCurrency(value.AsCurrency());
            break;
        case varDate:
            WriteDate(value.AsDateTime());
            break;
        case varBoolean:
            WriteBoolean(value.AsBoolean());
            break;
        default:
            throw EWriteError("Stream write error: a " + VarTypeAsText(value.VType()) +
                              " variant cannot be stored");
    }
}

void TWriter::WritePropName(const std::string& name) {
    // propPath_ is empty or ends with a dot, so "Font." and "Size" make "Font.Size". The whole
    // path must fit in the 255 bytes that WriteStr allows.
    WriteStr(propPath_ + name);
}

void TWriter::DefineProperty(const std::string& name, const TReaderProc& /*readData*/, const TWriterProc& writeData,
                             bool hasData) {
    if (hasData && writeData) {
        WritePropName(name);
        writeData(this);
    }
}

void TWriter::DefineBinaryProperty(const std::string& name, const TStreamProc& /*readData*/,
                                   const TStreamProc& writeData, bool hasData) {
    if (hasData && writeData) {
        // The size stands ahead of the data, so the callback first writes into memory. Its name
        // goes out only after that, so a callback that throws leaves no name without a value.
        TMemoryStream data;
        writeData(&data);
        // The length is read back as a signed 32-bit number, so a larger block could not be read.
        if (data.Size() > INT32_MAX) {
            throw EWriteError("Stream write error: binary data too large");
        }
        WritePropName(name);
        WriteValue(vaBinary);
        uint8_t b[4];
        StoreLE(b, static_cast<uint64_t>(data.Size()), 4);
        Write(b, 4);
        Write(data.Memory(), data.Size());
    }
}

// Chooses the form that ResolveFixups understands: the plain name for a component of this form,
// "Owner" for the form itself, and "Form2.Table1" for one of another form. An empty result means
// that the component can't be named, and WriteProperty then leaves the property out.
std::string TWriter::ComponentRefName(TComponent* component) const {
    if (component->Owner() == lookupRoot_) {
        return component->Name();
    }
    if (component == lookupRoot_) {
        return "Owner";
    }
    if (component->Owner() != nullptr && !component->Owner()->Name().empty() && !component->Name().empty()) {
        return component->Owner()->Name() + "." + component->Name();
    }
    return component->Name();
}

bool TWriter::ValueDiffers(TPersistent* instance, const TPropInfo* prop) const {
    TPersistent* ancestor = ancestor_;
    // The values can be compared only if both objects have the same description. Otherwise the
    // instance is treated as having no ancestor and is measured against the defaults.
    if (ancestor != nullptr && GetClassInfo(ancestor) != GetClassInfo(instance)) {
        ancestor = nullptr;
    }
    switch (prop->Kind()) {
        case tkInteger:
        case tkInt64:
        case tkEnumeration:
        case tkSet: {
            int64_t v = prop->GetOrd(instance);
            if (ancestor != nullptr) {
                return v != prop->GetOrd(ancestor);
            }
            // A property without a declared default is written whatever its value is.
            return !prop->HasDefault() || v != prop->DefaultOrd();
        }
        case tkFloat:
            if (prop->FloatType() == TPropInfo::FloatKind::Currency) {
                Currency v = prop->GetCurrency(instance);
                return ancestor != nullptr ? !(v == prop->GetCurrency(ancestor)) : !(v == Currency(0));
            } else {
                double v = prop->GetFloat(instance);
                // Comparing bits treats a NaN as equal to itself, so it isn't written again and
                // again, and tells 0.0 from -0.0. Without an ancestor anything other than zero is
                // written.
                return ancestor != nullptr ? std::bit_cast<uint64_t>(v) != std::bit_cast<uint64_t>(prop->GetFloat(ancestor))
                                           : v != 0.0;
            }
        case tkLString: {
            std::string v = prop->GetStr(instance);
            return ancestor != nullptr ? v != prop->GetStr(ancestor) : !v.empty();
        }
        case tkVariant: {
            Variant v = prop->GetVariant(instance);
            if (ancestor != nullptr) {
                Variant a = prop->GetVariant(ancestor);
                // The types are compared first, so 1 and "1" count as different. Two Empty or two
                // Null values are equal by type alone and aren't compared by value.
                return v.VType() != a.VType() || (!VarIsClear(v) && !VarIsNull(v) && v != a);
            }
            return !VarIsEmpty(v);
        }
        case tkMethod: {
            std::string v = prop->GetMethodName(instance);
            return ancestor != nullptr ? !SameText(v, prop->GetMethodName(ancestor)) : !v.empty();
        }
        case tkClass: {
            auto* v = dynamic_cast<TComponent*>(prop->GetObject(instance));
            if (ancestor != nullptr) {
                auto* a = dynamic_cast<TComponent*>(prop->GetObject(ancestor));
                if ((v == nullptr) != (a == nullptr)) {
                    return true;
                }
                // The ancestor refers to components of its own form, which are other objects, so
                // the names are compared and not the pointers.
                return v != nullptr && !SameText(v->Name(), a->Name());
            }
            return v != nullptr;
        }
        default:
            return false;
    }
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo* prop) {
    if (prop->Kind() == tkClass && !prop->IsComponentRef()) {
        auto* object = dynamic_cast<TPersistent*>(prop->GetObject(instance));
        if (object == nullptr) {
            return;
        }
        TPersistent* ancestorObject = nullptr;
        if (ancestor_ != nullptr && GetClassInfo(ancestor_) == GetClassInfo(instance)) {
            ancestorObject = dynamic_cast<TPersistent*>(prop->GetObject(ancestor_));
        }
        if (auto* collection = dynamic_cast<TCollection*>(object)) {
            if (auto* ancestorCollection = dynamic_cast<TCollection*>(ancestorObject)) {
                // Equal collections are not written: compare what each would write.
                TMemoryStream a;
                TMemoryStream b;
                TWriter wa(&a);
                TWriter wb(&b);
                // The trial writers need the real root, or ComponentRefName would write different
                // names for references to components of this form.
                wa.root_ = wa.lookupRoot_ = lookupRoot_;
                wb.root_ = wb.lookupRoot_ = lookupRoot_;
                wa.WriteCollection(collection);
                wb.WriteCollection(ancestorCollection);
                if (a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())) == 0) {
                    return;
                }
            }
            // A collection that differs in any way is written as a whole; there is no form for
            // changes to single items.
            WritePropName(prop->Name());
            WriteCollection(collection);
            return;
        }
        std::string savedPath = propPath_;
        TPersistent* savedAncestor = ancestor_;
        // An owned object adds no level to the stream: its properties are written among those of
        // the instance with a prefix such as "Font.". The ancestor moves along to its own Font, so
        // that each value is compared with the matching one.
        propPath_ += prop->Name() + ".";
        ancestor_ = ancestorObject;
        WriteProperties(object);
        propPath_ = savedPath;
        ancestor_ = savedAncestor;
        return;
    }
    if (!prop->Writable() || !ValueDiffers(instance, prop)) {
        return;
    }
    switch (prop->Kind()) {
        case tkInteger:
        case tkInt64:
            WritePropName(prop->Name());
            WriteInteger(prop->GetOrd(instance));
            break;
        case tkEnumeration:
            WritePropName(prop->Name());
            if (prop->EnumInfo() == TypeInfo<bool>()) {
                WriteBoolean(prop->GetOrd(instance) != 0);
            } else {
                WriteIdent(GetEnumName(prop->EnumInfo(), static_cast<int>(prop->GetOrd(instance))));
            }
            break;
        case tkSet: {
            WritePropName(prop->Name());
            WriteValue(vaSet);
            auto bits = static_cast<uint64_t>(prop->GetOrd(instance));
            for (int i = 0; i < prop->EnumInfo()->Count() && i < 64; ++i) {
                if ((bits >> i) & 1) {
                    WriteStr(prop->EnumInfo()->Names()[static_cast<size_t>(i)]);
                }
            }
            // The empty name closes the set; ReadSetValue reads until it meets it, so it is needed
            // even when no bit is set.
            WriteStr(std::string());
            break;
        }
        case tkFloat:
            WritePropName(prop->Name());
            if (prop->FloatType() == TPropInfo::FloatKind::Currency) {
                WriteCurrency(prop->GetCurrency(instance));
            } else {
                WriteFloat(prop->GetFloat(instance));
            }
            break;
        case tkLString:
            WritePropName(prop->Name());
            WriteString(prop->GetStr(instance));
            break;
        case tkVariant:
            WritePropName(prop->Name());
            WriteVariant(prop->GetVariant(instance));
            break;
        case tkMethod: {
            std::string name = prop->GetMethodName(instance);
            if (name.empty() && prop->HasMethod(instance)) {
                break;  // a handler bound in code, under no name: nothing to store
            }
            WritePropName(prop->Name());
            // An empty name gets this far when the ancestor has a handler and the instance has
            // none. "nil" makes the reader clear the inherited one.
            WriteIdent(name.empty() ? "nil" : name);
            break;
        }
        case tkClass: {
            auto* component = dynamic_cast<TComponent*>(prop->GetObject(instance));
            std::string name = component == nullptr ? "nil" : ComponentRefName(component);
            if (name.empty()) {
                break;
            }
            WritePropName(prop->Name());
            WriteIdent(name);
            break;
        }
        default:
            break;
    }
}

void TWriter::WriteProperties(TPersistent* instance) {
    if (const TClassInfo* info = GetClassInfo(instance)) {
        for (const TPropInfo* prop : info->Properties()) {
            // IsStored is asked first; what passes is then compared with its default or ancestor
            // in WriteProperty.
            if (prop->IsStored(instance)) {
                WriteProperty(instance, prop);
            }
        }
    }
    // Comes after the published properties and runs even for a class without a description. The
    // object offers its extra data through DefineProperty and DefineBinaryProperty, which write it
    // if hasData is set.
    instance->DefineProperties(this);
}

void TWriter::WriteCollection(TCollection* collection) {
    if (++depth_ > TReader::kMaxDepth) {
        --depth_;
        throw EWriteError("Objects are nested too deep");
    }
    WriteValue(vaCollection);
    std::string savedPath = propPath_;
    TPersistent* savedAncestor = ancestor_;
    // Items are written in full against their defaults and not against an ancestor. Their property
    // names start afresh as well, since the reader resolves them on the item itself.
    ancestor_ = nullptr;
    propPath_.clear();
    for (int i = 0; i < collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection->Items(i));
        WriteListEnd();
    }
    WriteListEnd();
    propPath_ = savedPath;
    ancestor_ = savedAncestor;
    --depth_;
}

void TWriter::WriteData(TComponent* instance) {
    if (++depth_ > TReader::kMaxDepth) {
        --depth_;
        throw EWriteError("Objects are nested too deep");
    }
    // A component without a description would be written without its published properties, so this
    // is an error and not a silent loss.
    if (GetClassInfo(instance) == nullptr) {
        throw EWriteError("Class " + instance->ClassName() + " has no description of its published properties");
    }
    TFilerFlags flags;
    if (ancestor_ != nullptr) {
        // The flag tells ReadComponent that the object must already exist, because only the
        // differences from the ancestor follow.
        flags.Include(ffInherited);
    }
    WritePrefix(flags, 0);
    WriteStr(instance->ClassName());
    WriteStr(instance->Name());
    std::string savedPath = propPath_;
    // Names are relative to the object whose header was just written, so a prefix from outside
    // must not be carried over.
    propPath_.clear();
    WriteProperties(instance);
    WriteListEnd();
    propPath_ = savedPath;
    if (!ignoreChildren_) {
        WriteChildren(instance);
    }
    WriteListEnd();
    --depth_;
}

void TWriter::WriteChildren(TComponent* instance) {
    TPersistent* savedAncestor = ancestor_;
    instance->GetChildren(
        [&](TComponent* child) {
            TComponent* ancestorChild = nullptr;
            if (ancestorRoot_ != nullptr && !child->Name().empty()) {
                ancestorChild = ancestorRoot_->FindComponent(child->Name());
                // A component of the same name but another class is not the same component in an
                // earlier state; it is written as a new one, in full and without the inherited
                // flag.
                if (ancestorChild != nullptr && ancestorChild->ClassName() != child->ClassName()) {
                    ancestorChild = nullptr;
                }
            }
            ancestor_ = ancestorChild;
            // WriteState leads back to WriteData, which uses ancestor_ both for the flag and for
            // comparing the values. It is put back after each child, so the next one doesn't
            // inherit it.
            child->WriteState(this);
            ancestor_ = savedAncestor;
        },
        root_);
}

void TWriter::WriteComponent(TComponent* component) {
    component->WriteState(this);
}

void TWriter::WriteRootComponent(TComponent* root) {
    root_ = root;
    lookupRoot_ = root;
    WriteSignature();
    WriteComponent(root);
}

void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
    // Both have to be set before the writing starts: ancestor_ is what the root is compared with,
    // and ancestorRoot_ is where WriteChildren looks up the counterparts of the children by name.
    ancestorRoot_ = ancestor;
    ancestor_ = ancestor;
    WriteRootComponent(root);
}

// ---------------------------------------------------------------------------------------
// Streams and files

TComponent* ReadComponent(TStream* stream, TComponent* instance, TComponent* owner) {
    // The root is not entered in the table of global roots here; ReadForm does that as an extra
    // step.
    TReader reader(stream);
    return reader.ReadRootComponent(instance, owner);
}

void WriteComponent(TStream* stream, TComponent* instance) {
    TWriter writer(stream);
    writer.WriteRootComponent(instance);
}

bool IsBinaryForm(TStream* stream) {
    int64_t pos = stream->Position();
    char sig[4] = {0, 0, 0, 0};
    int64_t got = stream->Read(sig, 4);
    // The position is put back whatever was read, so the caller can read the signature again or
    // convert the stream from its start. The stream must therefore be able to seek.
    stream->SetPosition(pos);
    return got == 4 && std::memcmp(sig, kFormSignature, 4) == 0;
}

TComponent* ReadForm(TStream* stream, TComponent* instance, TComponent* owner) {
    TMemoryStream binary;
    std::function<int(int64_t)> lineOf;
    TStream* source = stream;
    if (!IsBinaryForm(stream)) {
        const TFormTextConverters& conv = TextConverters();
        if (!conv.toBinary) {
            throw EReadError("Invalid stream format: not a binary form, and no text form reader is installed");
        }
        // The text is turned into the binary form in memory, so a single reader serves both
        // formats. lineOf lets that reader report errors by lines of the text.
        conv.toBinary(stream, &binary, &lineOf);
        binary.SetPosition(0);
        source = &binary;
    }
    TReader reader(source);
    if (lineOf) {
        reader.SetLineMap(lineOf);
    }
    TComponent* root = reader.ReadRootComponent(instance, owner);
    // Done only once the form has been read completely, so a failed form never becomes reachable.
    // This also settles references in other forms that were waiting for this one.
    AddGlobalRoot(root);
    return root;
}

TComponent* ReadFormFile(const std::string& fileName, TComponent* instance, TComponent* owner) {
    TFileStream file(fileName, fmOpenRead);
    return ReadForm(&file, instance, owner);
}

void WriteForm(TStream* stream, TComponent* root, TFormFormat format) {
    if (format == TFormFormat::Binary) {
        WriteComponent(stream, root);
        return;
    }
    const TFormTextConverters& conv = TextConverters();
    if (!conv.toText) {
        throw EWriteError("Stream write error: no text form writer is installed");
    }
    TMemoryStream binary;
    // The text form is made from the binary one, so both formats hold the same properties in the
    // same order.
    WriteComponent(&binary, root);
    binary.SetPosition(0);
    conv.toText(&binary, stream);
}

void WriteFormFile(const std::string& fileName, TComponent* root, TFormFormat format) {
    // Written in memory first, so a failure leaves no half-written file behind.
    TMemoryStream data;
    WriteForm(&data, root, format);
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(data.Memory(), data.Size());
}

}  // namespace vcl
