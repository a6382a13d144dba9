// Component streaming: the filer, reader and writer of the binary form format, and the
// helpers that load and save a whole form.
//
// The binary form ("TPF0") is the class library's: after the signature, each object is
// an optional flags prefix, its class name and its name, its properties (name, value)
// up to an empty name, then its children up to a zero byte. Values carry a one-byte tag
// (TValueType). Published properties are found through vcl/TypInfo.h; unpublished data
// (a query's parameter list, raw bytes) through TPersistent::DefineProperties.
//
// Reading is strict: an unknown property, class or value, a value of the wrong type, a
// stream that ends early or nests too deep raises EReadError (EClassNotFound for an
// unknown class; EComponentError for a name in use), the message naming the property
// and the offset in the stream (or the line of a text form). The components the reader
// created are freed, references are not resolved, and the components it was reading
// into are no longer marked as loading.
//
// A successful read resolves references between components after the whole form is
// read (also "Form.Component" references to other loaded roots, now or when that root
// loads), clears csReading, and then calls Loaded on every component read, in the order
// they were read, so stored Connected and Active values apply with all links in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/FormValueTypes.h"
#include "vcl/TypInfo.h"

namespace vcl {

// Object prefix flags (written as 0xF0 | flags).
enum TFilerFlag { ffInherited, ffChildPos, ffInline };
using TFilerFlags = Set<TFilerFlag>;

// 10-byte x87 extended values of the binary form, to and from double (little endian).
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

using TReaderProc = std::function<void(TReader* reader)>;
using TWriterProc = std::function<void(TWriter* writer)>;
using TStreamProc = std::function<void(TStream* stream)>;

// What the reader and the writer share: the stream, the root, and (for the writer) the
// ancestor that decides which values differ and are written.
class TFiler : public TObject {
  public:
    explicit TFiler(TStream* stream) : stream_(stream) {}
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    ~TFiler() override;

    TStream* Stream() const { return stream_; }
    TComponent* Root() const { return root_; }
    void SetRoot(TComponent* root) { root_ = root; }
    TComponent* LookupRoot() const { return lookupRoot_; }
    // The object whose values are compared with the one being written (null: compare
    // with the defaults). Always null while reading.
    TPersistent* Ancestor() const { return ancestor_; }
    void SetAncestor(TPersistent* ancestor) { ancestor_ = ancestor; }
    bool IgnoreChildren() const { return ignoreChildren_; }
    void SetIgnoreChildren(bool value) { ignoreChildren_ = value; }

    // Unpublished data of the object being filed: the reader calls readData when the
    // stream holds a property of this name; the writer calls writeData when hasData.
    virtual void DefineProperty(const std::string& name, const TReaderProc& readData,
                                const TWriterProc& writeData, bool hasData) = 0;
    // Raw bytes (vaBinary): the callbacks see a memory stream of the data.
    virtual void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                      const TStreamProc& writeData, bool hasData) = 0;

  protected:
    TStream* stream_;
    TComponent* root_ = nullptr;
    TComponent* lookupRoot_ = nullptr;
    TPersistent* ancestor_ = nullptr;
    bool ignoreChildren_ = false;
};

class TReader : public TFiler {
  public:
    explicit TReader(TStream* stream);
    ~TReader() override;

    // Objects may nest this deep (components, sub-objects and collections together).
    static constexpr int kMaxDepth = 64;

    // Reads a whole form into root, or into a new root of the form's class (owner:
    // owner) when root is null. Returns the root. See the file comment for the errors.
    TComponent* ReadRootComponent(TComponent* root, TComponent* owner = nullptr);
    // Reads one component (and its children) from the stream's position as a child of
    // Owner()/Parent(), into component when given, else into the one of that name or a
    // new one.
    TComponent* ReadComponent(TComponent* component);
    // The body of a component: properties, then children.
    void ReadData(TComponent* instance);
    // One "name value" pair of instance (dotted names reach sub-objects).
    void ReadProperty(TPersistent* instance);
    // The items of a collection (after its vaCollection tag), replacing the old ones.
    void ReadCollection(TCollection* collection);

    void ReadSignature();
    void ReadPrefix(TFilerFlags& flags, int& childPos);
    TValueType ReadValue();
    TValueType NextValue();
    void SkipValue();
    bool EndOfList();
    void ReadListBegin();
    void ReadListEnd();
    int32_t ReadInteger();
    int64_t ReadInt64();
    bool ReadBoolean();
    double ReadFloat();
    float ReadSingle();
    Currency ReadCurrency();
    TDateTime ReadDate();
    // Any text value (short, long, UTF-16 or UTF-8), as UTF-8.
    std::string ReadString();
    std::string ReadWideString() { return ReadString(); }
    char ReadChar();
    // An identifier; False, True, nil and Null come back by those names.
    std::string ReadIdent();
    // A short string (length byte and bytes), as in names.
    std::string ReadStr();
    Variant ReadVariant();

    TComponent* Owner() const { return owner_; }
    void SetOwner(TComponent* owner) { owner_ = owner; }
    TComponent* Parent() const { return parent_; }
    void SetParent(TComponent* parent) { parent_ = parent; }

    // Turns stream offsets into lines of the text the stream was made from, so errors
    // name the line; without it they name the offset.
    void SetLineMap(std::function<int(int64_t offset)> map) { lineMap_ = std::move(map); }

    void DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                              const TStreamProc& writeData, bool hasData) override;

    // [[noreturn]] helpers with the reader's wording.
    [[noreturn]] void PropValueError() const;
    [[noreturn]] void PropertyNotFound(const std::string& name) const;

  private:
    struct Fixup;
    struct Depth;
    uint8_t ReadByte();
    void Read(void* buffer, int64_t count);
    int64_t Remaining();
    void ReadPropValue(TPersistent* instance, const TPropInfo* prop);
    void ReadBinaryValue(std::vector<uint8_t>& bytes);
    uint64_t ReadSetValue(const TEnumInfo* info);
    int64_t ReadOrdinal(const TPropInfo* prop);
    void ResolveFixups();
    // " (at line n)" or " (at offset n)".
    std::string Where(int64_t offset) const;
    void MarkLoading(TComponent* component);
    void Cleanup(TComponent* createdRoot);

    TComponent* owner_ = nullptr;
    TComponent* parent_ = nullptr;
    std::function<int(int64_t)> lineMap_;
    int depth_ = 0;
    // Offset where the item being read began (the error position).
    int64_t itemStart_ = 0;
    std::string propPath_;       // "Table1.Font.Name" for messages
    std::string propName_;       // the last part, matched by DefineProperty
    bool propHandled_ = false;
    bool annotated_ = false;             // the error in flight names its place already
    TComponent* readingComponent_ = nullptr;
    std::vector<TComponent*> loaded_;   // every component read, in order
    std::vector<TComponent*> created_;  // created by this reader
    std::vector<Fixup> fixups_;
    // The collection items being read, outermost first: a reference read inside one is
    // forgotten when a later value of the collection replaces its items.
    std::vector<TCollectionItem*> items_;
};

class TWriter : public TFiler {
  public:
    explicit TWriter(TStream* stream);
    ~TWriter() override;

    // Writes the signature and the root with its children. With an ancestor (a root of
    // the same class), only what differs from it is written, and components that the
    // ancestor has are flagged as inherited.
    void WriteRootComponent(TComponent* root);
    void WriteDescendent(TComponent* root, TComponent* ancestor);
    // One component with its children (the root of the writer is its lookup root).
    void WriteComponent(TComponent* component);
    // Prefix, class and name, properties, children.
    void WriteData(TComponent* instance);
    // Published properties, then DefineProperties.
    void WriteProperties(TPersistent* instance);
    void WriteCollection(TCollection* collection);

    void WriteSignature();
    void WritePrefix(TFilerFlags flags, int childPos);
    void WriteValue(TValueType value);
    void WriteListBegin();
    void WriteListEnd();
    // The smallest of vaInt8, vaInt16, vaInt32 (vaInt64 beyond 32 bits).
    void WriteInteger(int64_t value);
    void WriteBoolean(bool value);
    void WriteFloat(double value);  // vaExtended
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteCurrency(Currency value);
    void WriteDate(TDateTime value);
    // vaString up to 255 bytes, vaLString beyond.
    void WriteString(const std::string& value);
    void WriteUTF8String(const std::string& value);
    // UTF-8 in, UTF-16 units out (vaWString).
    void WriteWideString(const std::string& value);
    void WriteChar(char value);
    // False, True, nil and Null become their own tags.
    void WriteIdent(const std::string& ident);
    // EWriteError when longer than 255 bytes.
    void WriteStr(const std::string& value);
    void WriteVariant(const Variant& value);
    void WritePropName(const std::string& name);

    void DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                              const TStreamProc& writeData, bool hasData) override;

  private:
    void Write(const void* buffer, int64_t count);
    void WriteByte(uint8_t b) { Write(&b, 1); }
    void WriteProperty(TPersistent* instance, const TPropInfo* prop);
    bool ValueDiffers(TPersistent* instance, const TPropInfo* prop) const;
    std::string ComponentRefName(TComponent* component) const;
    void WriteChildren(TComponent* instance);

    std::string propPath_;
    TComponent* ancestorRoot_ = nullptr;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------------------
// Loaded roots and references between forms

// Roots that references of other forms ("Form1.Table1") can reach. The form loading
// helpers add the roots they load; a root leaves the list when it is destroyed.
void AddGlobalRoot(TComponent* root);
void RemoveGlobalRoot(TComponent* root);
// The global root of that name, or a component of one by "Root.Component"; null when
// none (case ignored).
TComponent* FindGlobalComponent(const std::string& name);
// References to roots that are not loaded yet, waiting for them.
int PendingGlobalFixups();

// ---------------------------------------------------------------------------------------
// Streams and form files

// Reads one component from a binary stream at its position: into instance when given,
// else as a new component of the form's class owned by owner.
TComponent* ReadComponent(TStream* stream, TComponent* instance, TComponent* owner = nullptr);
void WriteComponent(TStream* stream, TComponent* instance);

enum class TFormFormat { Binary, Text };

// Converters between the text and the binary form, installed by the text format's
// unit, so that this unit does not depend on it.
struct TFormTextConverters {
    // Binary from text; lineOf (may be null) receives a function mapping binary offsets
    // to text lines.
    std::function<void(TStream* text, TStream* binary, std::function<int(int64_t)>* lineOf)> toBinary;
    std::function<void(TStream* binary, TStream* text)> toText;
};
void SetFormTextConverters(TFormTextConverters converters);
const TFormTextConverters& FormTextConverters();

// Whether a stream holds a binary form (the signature at its position; the position
// is kept).
bool IsBinaryForm(TStream* stream);
// Loads a form (binary or text, told by the signature) into instance, or into a new
// root of the form's class (owned by owner). The root is added to the global roots. On
// any error a new root is freed and the error passes on.
TComponent* ReadForm(TStream* stream, TComponent* instance, TComponent* owner = nullptr);
TComponent* ReadFormFile(const std::string& fileName, TComponent* instance, TComponent* owner = nullptr);
template <class T>
T* ReadFormFileAs(const std::string& fileName, TComponent* owner = nullptr) {
    TComponent* root = ReadFormFile(fileName, nullptr, owner);
    T* typed = dynamic_cast<T*>(root);
    if (typed == nullptr) {
        root->Free();
        throw EReadError("The form file holds a " + root->ClassName());
    }
    return typed;
}
void WriteForm(TStream* stream, TComponent* root, TFormFormat format = TFormFormat::Binary);
void WriteFormFile(const std::string& fileName, TComponent* root, TFormFormat format = TFormFormat::Text);

}  // namespace vcl
