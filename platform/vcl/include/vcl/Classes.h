// The classes unit of the library stand-in: persistent objects, components with owners and
// free notification, the pointer list, string lists, collections and streams.
//
// Ownership follows the class library: an owner deletes what it owns (a component its
// owned components, a collection its items), and an owned object deleted on its own
// first leaves its owner. Owners keep raw pointers because an owned object can end its
// own life; everyone else holds non-owning pointers and learns of the end through
// Notification.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/SysUtils.h"
#include "vcl/System.h"

namespace vcl {

class TComponent;
class TStream;
// The form reader and writer come with streaming; descendants can already declare their
// DefineProperties overrides against these.
class TFiler;
class TReader;
class TWriter;

// ---------------------------------------------------------------------------------------
// Exceptions of this unit

class EListError : public Exception {
  public:
    using Exception::Exception;
};
class EStringListError : public Exception {
  public:
    using Exception::Exception;
};
class EComponentError : public Exception {
  public:
    using Exception::Exception;
};
class EStreamError : public Exception {
  public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFilerError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

// ---------------------------------------------------------------------------------------
// TPersistent

// An object that can copy itself from another (Assign) and, later, be streamed.
// Assign(source) asks the source to AssignTo this object when this class does not know
// the source's class; the base AssignTo raises EConvertError "Cannot assign a TX to a TY"
// (for a null source: "Cannot assign a nil to a TY").
class TPersistent : public TObject {
  public:
    TPersistent() = default;
    ~TPersistent() override;

    virtual void Assign(TPersistent* source);
    // The object that owns this one for name paths (a collection for its items).
    virtual TPersistent* GetOwner() const { return nullptr; }
    virtual std::string GetNamePath() const;

    // Declares the unpublished data that the form writer stores for this object (the
    // base stores nothing).
    virtual void DefineProperties(TFiler* /*filer*/) {}

  protected:
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;
    virtual void AssignTo(TPersistent* dest);
    [[noreturn]] void AssignError(TPersistent* source);
};

// ---------------------------------------------------------------------------------------
// TComponent

enum TComponentStateFlag {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance
};
using TComponentState = Set<TComponentStateFlag>;

enum TOperation { opInsert, opRemove };

// A named object with an owner. The owner deletes its components when it is deleted,
// last one first; a component deleted on its own leaves its owner first. Names are
// identifiers (or empty), unique among the owner's components without regard to case.
//
// Teardown. C++ runs the destructors of derived classes before ~TComponent, so by the
// time ~TComponent sends its notifications the object is only a TComponent: receivers of
// Notification(c, opRemove) may compare the pointer and read c->ComponentState() (which
// holds csDestroying) or c->Name(), nothing more. Before any notification goes out,
// csDestroying is set on the component and on everything it owns.
//
// A descendant that needs its own virtual functions while going away (a dataset closing
// through its overrides) overrides BeforeDestruction() and calls the inherited one.
// BeforeDestruction() runs while the object is still whole when it is ended by Free(), by
// TComponentDeleter (use ComponentPtr<T> instead of std::unique_ptr<T>), or by its owner.
// For a plain `delete` or an object on the stack, the most derived class's destructor
// must do that work itself: call Destroying() first, then its teardown.
//
// Likewise, owned components are deleted by ~TComponent, where the owner is only a
// TComponent: an owner whose Notification override must hear of them calls
// DestroyComponents() in its own destructor.
class TComponent : public TPersistent {
  public:
    explicit TComponent(TComponent* owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    // Ends the component while it is whole: BeforeDestruction(), then delete.
    void Free();
    // Sets csDestroying on this component and everything it owns (idempotent).
    void Destroying();
    // Deletes the owned components, last first.
    void DestroyComponents();

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // EComponentError "'x' is not a valid component name" or "A component named x
    // already exists".
    virtual void SetName(const std::string& name);
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // EListError "List index out of bounds (i)".
    TComponent* Components(int index) const;
    // The position of this component in its owner's list, -1 without an owner.
    int ComponentIndex() const;
    // The owned component with that name (case ignored), null when none.
    TComponent* FindComponent(const std::string& name) const;
    // Takes over / gives up a component; the component's Owner() follows.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponentState ComponentState() const { return state_; }
    // Includes or excludes csDesigning on this component and everything it owns.
    void SetDesigning(bool value);
    // The reader's brackets: BeginLoading sets csLoading and csReading; EndLoading clears
    // csReading and calls Loaded() (whose base clears csLoading). Both recurse.
    void BeginLoading();
    void EndLoading();

    // --- streaming (see vcl/Streaming.h)
    // Reads this component's properties and children (the base: reader->ReadData).
    virtual void ReadState(TReader* reader);
    // Writes this component's header, properties and children (writer->WriteData).
    virtual void WriteState(TWriter* writer);
    // Calls proc for each component to be written inside this one. The base gives, for
    // the root being written, its owned components that have no parent component;
    // other components have no children.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
    // Owner and parent that the reader gives to the children read inside this one
    // (null owner: the root).
    virtual TComponent* GetChildOwner() { return nullptr; }
    virtual TComponent* GetChildParent() { return this; }
    // A component with a parent component (a field inside its dataset) is written
    // inside that parent rather than at the root.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* /*parent*/) {}

    // The handlers that events read from a form bind to by name: a root registers each
    // under a name before loading (F is the event's std::function type). Writing an
    // event stores the name its handler was bound under.
    template <class F>
    void RegisterMethod(const std::string& name, F handler) {
        SetMethod(name, std::any(std::move(handler)));
    }
    // The handler registered under name (case ignored), null when none.
    const std::any* MethodAddress(const std::string& name) const;

    // Asks for Notification(this, opRemove) on `component` when this one goes away, and
    // the other way round. Both ends forget each other when either is deleted.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Called after the component's properties have been read from a stream.
    virtual void Loaded();
    // Runs while the object is still whole, just before deletion by Free(),
    // TComponentDeleter or the owner: sets csDestroying and sends opRemove to the
    // free-notification subscribers.
    virtual void BeforeDestruction();

    // A component was inserted into or removed from the owner, or a subscribed component
    // is going away. The base forgets a subscribed component that is removed, and passes
    // the notification on to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);

  protected:
    void SetComponentStateFlag(TComponentStateFlag flag, bool on);
    // Whether a name may be given; raises as SetName does.
    virtual void ValidateRename(TComponent* component, const std::string& currentName,
                                const std::string& newName);

  private:
    friend class TReader;
    friend class TWriter;
    friend void AddGlobalRoot(TComponent* root);
    void SetMethod(const std::string& name, std::any handler);
    void SendFreeNotifications();
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    intptr_t tag_ = 0;
    TComponentState state_;
    std::vector<TComponent*> components_;    // owned
    std::vector<TComponent*> freeNotifies_;  // not owned, links kept in both directions
    std::vector<std::pair<std::string, std::any>> methods_;
    bool beforeDestructionDone_ = false;
    // Set while the streaming tables (loaded roots, pending references) know this
    // component, so that the destructor tells them.
    bool streamingKnown_ = false;
};

// Deleter that ends a component through Free(), so BeforeDestruction() runs first.
struct TComponentDeleter {
    void operator()(TComponent* component) const {
        if (component) {
            component->Free();
        }
    }
};
template <class T>
using ComponentPtr = std::unique_ptr<T, TComponentDeleter>;

// ---------------------------------------------------------------------------------------
// TList

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// An ordered list of untyped pointers (null entries allowed). Index errors raise
// EListError "List index out of bounds (i)".
class TList : public TObject {
  public:
    using TListSortCompare = std::function<int(void* a, void* b)>;

    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() override;

    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    int Remove(void* item);     // index it had, -1 when absent
    void* Extract(void* item);  // removes without lnDeleted; null when absent
    int IndexOf(void* item) const;
    void* Items(int index) const;
    void SetItems(int index, void* item);
    void* First() const;
    void* Last() const;
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void Pack();  // removes null entries
    virtual void Clear();
    void Sort(const TListSortCompare& compare);
    TList* Expand() { return this; }

    int Count() const { return static_cast<int>(items_.size()); }
    // Growing the count adds null entries.
    void SetCount(int count);
    int Capacity() const { return static_cast<int>(items_.capacity()); }
    // EListError "List capacity out of bounds (n)" below the count.
    void SetCapacity(int capacity);
    void** List() { return items_.data(); }

  protected:
    virtual void Notify(void* /*item*/, TListNotification /*action*/) {}
    [[noreturn]] static void Error(const char* message, int64_t data);

  private:
    void CheckIndex(int index) const;
    std::vector<void*> items_;
};

// ---------------------------------------------------------------------------------------
// TStrings / TStringList

enum TDuplicates { dupIgnore, dupAccept, dupError };

// An abstract list of texts, each with an attached object (not owned). Descendants
// supply storage (Get, Put, GetCount, Insert, Delete, Clear, GetObject, PutObject); the
// base builds Values, Names, CommaText, Text and the rest on them.
//
// CommaText writes each item quoted with '"' (inner quotes doubled) when it holds a
// character up to blank, a quote or a comma, and an empty last item as "" so that it
// survives reading; reading splits on commas and, outside quotes, on blanks (a zero
// byte ends the text). DelimitedText does the same with Delimiter and QuoteChar.
class TStrings : public TPersistent {
  public:
    TStrings() = default;
    ~TStrings() override;

    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, TObject* object);
    void Append(const std::string& s) { Add(s); }
    virtual void AddStrings(TStrings* strings);
    virtual void Insert(int index, const std::string& s) = 0;
    void InsertObject(int index, const std::string& s, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);

    virtual int Count() const = 0;
    std::string Strings(int index) const { return Get(index); }
    void SetStrings(int index, const std::string& s) { Put(index, s); }
    std::string operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    virtual int IndexOf(const std::string& s) const;
    int IndexOfObject(TObject* object) const;
    // Index of the first "name=value" item whose name matches (case per CompareStrings;
    // without regard to case by default), -1 when none.
    virtual int IndexOfName(const std::string& name) const;
    // The part before '=' of item i ("" when it holds no '=').
    std::string Names(int index) const;
    // The part after the first '=' of item i ("" when it holds no '=').
    std::string ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const std::string& value);
    std::string Values(const std::string& name) const;
    // Replaces or adds "name=value"; an empty value removes the item.
    void SetValues(const std::string& name, const std::string& value);

    // Every item followed by sLineBreak.
    virtual std::string Text() const;
    // Splits at CR, LF or CR LF.
    virtual void SetText(const std::string& text);
    std::string CommaText() const;
    void SetCommaText(const std::string& text);
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& text);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char value) { delimiter_ = value; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char value) { quoteChar_ = value; }
    char NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char value) { nameValueSeparator_ = value; }

    // Nested brackets; the outermost fires the change events once (see TStringList).
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Copies the items (and objects) of another TStrings; other sources go to AssignTo.
    void Assign(TPersistent* source) override;
    // Same count and the same texts in the same order (case counts).
    bool Equals(TStrings* strings) const;
    std::vector<std::string> ToVector() const;

    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;
    // Stores the items as the "Strings" list (when there are any, or when they differ
    // from the filer's ancestor).
    void DefineProperties(TFiler* filer) override;

    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);

  protected:
    // Called by BeginUpdate/EndUpdate at the outermost level.
    virtual void SetUpdateState(bool /*updating*/) {}
    // Compares two items: AnsiCompareText here; TStringList honours CaseSensitive.
    virtual int CompareStrings(const std::string& a, const std::string& b) const;
    [[noreturn]] static void Error(const char* message, int64_t data);

  private:
    std::string JoinDelimited(char delimiter, char quote) const;
    void SplitDelimited(const std::string& text, char delimiter, char quote);

    int updateCount_ = 0;
    char delimiter_ = ',';
    char quoteChar_ = '"';
    char nameValueSeparator_ = '=';
};

// TStrings with storage. OnChanging/OnChange fire around every change, or once around
// an outermost BeginUpdate/EndUpdate. A sorted list keeps its order by binary search and
// handles Duplicates on Add (dupError raises EStringListError "String list does not
// allow duplicates"); Insert and Put on a sorted list raise EStringListError
// "Operation not allowed on sorted string list". Index errors raise EStringListError
// "List index out of bounds (i)".
class TStringList : public TStrings {
  public:
    TStringList() = default;
    ~TStringList() override;

    int Add(const std::string& s) override;
    int AddObject(const std::string& s, TObject* object) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    int Count() const override { return static_cast<int>(items_.size()); }
    int IndexOf(const std::string& s) const override;
    // Binary search of a sorted list: true when found; index is the match or the place
    // where s would go.
    virtual bool Find(const std::string& s, int& index) const;
    virtual void Sort();
    void CustomSort(const std::function<int(TStringList* list, int index1, int index2)>& compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    int Capacity() const { return static_cast<int>(items_.capacity()); }
    void SetCapacity(int value);

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
    const TNotifyEvent& OnChanging() const { return onChanging_; }
    void SetOnChanging(TNotifyEvent handler) { onChanging_ = std::move(handler); }

    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;

  protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool updating) override;
    int CompareStrings(const std::string& a, const std::string& b) const override;
    // Places an item at index without the sorted check.
    void InsertItem(int index, const std::string& s, TObject* object);

  private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;

    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
    TNotifyEvent onChange_;
    TNotifyEvent onChanging_;
};

// ---------------------------------------------------------------------------------------
// TCollection / TCollectionItem

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// One item of a collection. Creating an item with a collection adds it there, and the
// collection owns it; deleting it removes it; SetCollection moves it (null: detached, the
// caller then owns it).
class TCollectionItem : public TPersistent {
  public:
    explicit TCollectionItem(TCollection* collection);
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    virtual void SetCollection(TCollection* value);
    // Unique within the collection, given at insertion, never reused.
    int ID() const { return id_; }
    int Index() const;
    virtual void SetIndex(int value);
    // The class name unless a descendant says better.
    virtual std::string DisplayName() const;
    virtual void SetDisplayName(const std::string& value);
    TPersistent* GetOwner() const override;
    std::string GetNamePath() const override;

  protected:
    // Tells the collection (Update(this), or Update(nullptr) with allItems) unless it is
    // inside BeginUpdate/EndUpdate.
    void Changed(bool allItems);

  private:
    friend class TCollection;
    friend class TReader;
    TCollection* collection_ = nullptr;
    int id_ = 0;
    // Set while a reference read into this item waits for another form.
    bool streamingKnown_ = false;
};

// A list of items of one class, owning them. The item class is given as a factory that
// makes an item in the collection, e.g. TCollection::ItemClass<TMyItem>(). Index errors
// raise EListError "List index out of bounds (i)".
class TCollection : public TPersistent {
  public:
    using TItemFactory = std::function<TCollectionItem*(TCollection* collection)>;
    template <class T>
    static TItemFactory ItemClass() {
        return [](TCollection* collection) -> TCollectionItem* { return new T(collection); };
    }

    explicit TCollection(TItemFactory itemClass, TPersistent* owner = nullptr);
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    ~TCollection() override;

    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* Items(int index) const;
    // Items(index)->Assign(value).
    void SetItems(int index, TCollectionItem* value);
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* FindItemID(int id) const;

    virtual void BeginUpdate();
    virtual void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Replaces the items with copies of a source collection's (one Add and Assign each).
    void Assign(TPersistent* source) override;
    TPersistent* GetOwner() const override { return owner_; }
    std::string GetNamePath() const override;
    const TItemFactory& ItemFactory() const { return itemClass_; }

  protected:
    // An item changed (null: all or the set of items). Called outside update brackets.
    virtual void Update(TCollectionItem* /*item*/) {}
    virtual void Notify(TCollectionItem* /*item*/, TCollectionNotification /*action*/) {}
    void Changed();

  private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TItemFactory itemClass_;
    TPersistent* owner_ = nullptr;
    std::vector<TCollectionItem*> items_;  // owned
    int nextId_ = 0;
    int updateCount_ = 0;
};

// A collection with an owner for name paths, constructed in the class library's order.
class TOwnedCollection : public TCollection {
  public:
    TOwnedCollection(TPersistent* owner, TItemFactory itemClass) : TCollection(std::move(itemClass), owner) {}
};

// ---------------------------------------------------------------------------------------
// Streams

enum : uint16_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// A sequence of bytes with a position. Descendants implement Read, Write, Seek and
// (when they can) SetSize.
class TStream : public TObject {
  public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    ~TStream() override;

    // Bytes actually transferred (fewer at the end of the stream).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, uint16_t origin) = 0;

    int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(int64_t position) { Seek(position, soFromBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);

    // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from the source's position; count 0 copies the whole source
    // from its start. Returns the bytes copied.
    int64_t CopyFrom(TStream* source, int64_t count);
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    // Keeps the leading bytes; new bytes are zero; the position stays within the size.
    void SetSize(int64_t newSize) override;

    void* Memory() { return data_.data(); }
    const void* Memory() const { return data_.data(); }
    void Clear();
    // Replaces the content with the whole of the other stream; the position goes to 0.
    void LoadFromStream(TStream* stream);
    // Writes the whole content to the other stream.
    void SaveToStream(TStream* stream);
    void LoadFromFile(const std::string& fileName);  // EFOpenError when unreadable
    void SaveToFile(const std::string& fileName);    // EFCreateError when unwritable

  private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// File open modes, with the class library's values.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// A stream over a file. fmCreate creates or empties the file (EFCreateError when it
// cannot); the other modes open an existing file (EFOpenError). The file is closed with
// the stream.
class TFileStream : public TStream {
  public:
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;
    void SetSize(int64_t newSize) override;
    const std::string& FileName() const { return fileName_; }

  private:
    std::string fileName_;
    int fd_ = -1;
};

// A stream over a text.
class TStringStream : public TStream {
  public:
    explicit TStringStream(std::string data = {}) : data_(std::move(data)) {}
    ~TStringStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t newSize) override;

    const std::string& DataString() const { return data_; }
    std::string ReadString(int64_t count);
    void WriteString(const std::string& s);

  private:
    std::string data_;
    int64_t position_ = 0;
};

}  // namespace vcl
