// TStrings (the list algorithms: names and values, comma and delimited text, Text) and
// TStringList (storage, sorting, duplicates, change events).
#include <algorithm>
#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TStrings

TStrings::~TStrings() = default;

// Throws with the value in brackets after the message, as in "List index out of bounds (5)". It
// does not return, so callers use it to leave.
void TStrings::Error(const char* message, int64_t data) {
    throw EStringListError(std::string(message) + " (" + std::to_string(data) + ")");
}

// Appends by way of Insert. TStringList overrides this, since its Insert refuses to work on a
// sorted list.
int TStrings::Add(const std::string& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
    int index = Add(s);
    PutObject(index, object);
    return index;
}

// A null list adds nothing. The update bracket combines the changes into one notification, and the
// exception path closes it too, as otherwise the update count would stay raised and events would
// stay off.
void TStrings::AddStrings(TStrings* strings) {
    if (strings == nullptr) {
        return;
    }
    BeginUpdate();
    try {
        // A copy first: the source may be this list.
        int n = strings->Count();
        std::vector<std::pair<std::string, TObject*>> items;
        items.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            items.emplace_back(strings->Get(i), strings->GetObject(i));
        }
        for (auto& item : items) {
            AddObject(item.first, item.second);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

// Works through the virtual accessors, so it suits lists with any storage. The first item's text
// and object are saved because the next calls overwrite them.
void TStrings::Exchange(int index1, int index2) {
    BeginUpdate();
    try {
        std::string s = Get(index1);
        TObject* o = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The new index refers to the list after the item has been taken out. Moving 0 to 2 in a, b, c
// first leaves b, c and then inserts a at 2, giving b, c, a.
void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) {
        return;
    }
    BeginUpdate();
    try {
        std::string s = Get(curIndex);
        TObject* o = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Replaces by deleting and inserting for lists without their own Put. The object is fetched first
// because the deletion would lose it.
void TStrings::Put(int index, const std::string& s) {
    TObject* o = GetObject(index);
    Delete(index);
    InsertObject(index, s, o);
}

// The base class stores no objects: this gives null and PutObject does nothing. TStringList
// overrides both.
TObject* TStrings::GetObject(int /*index*/) const {
    return nullptr;
}

void TStrings::PutObject(int /*index*/, TObject* /*object*/) {}

// The equality that the searches here use; it ignores case unless a descendant overrides it.
int TStrings::CompareStrings(const std::string& a, const std::string& b) const {
    return AnsiCompareText(a, b);
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i) {
        if (CompareStrings(Get(i), s) == 0) {
            return i;
        }
    }
    return -1;
}

int TStrings::IndexOfObject(TObject* object) const {
    for (int i = 0; i < Count(); ++i) {
        if (GetObject(i) == object) {
            return i;
        }
    }
    return -1;
}

// The name ends at the first separator, so with "=" the item "a=b=c" has the name "a" and the
// value "b=c". Items without a separator are passed over, and the first match wins.
int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        size_t p = s.find(nameValueSeparator_);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0) {
            return i;
        }
    }
    return -1;
}

std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t p = s.find(nameValueSeparator_);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    size_t p = s.find(nameValueSeparator_);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// An empty value removes the item, so later items move down by one index.
void TStrings::SetValueFromIndex(int index, const std::string& value) {
    if (value.empty()) {
        Delete(index);
    } else {
        Put(index, Names(index) + nameValueSeparator_ + value);
    }
}

// A name that is absent and one with an empty value both give an empty text; IndexOfName tells
// them apart.
std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : std::string();
}

// Adds the pair, replaces the first item of that name, or deletes it when the value is empty. A
// replaced item takes on the spelling of the name passed in.
void TStrings::SetValues(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (!value.empty()) {
        if (i < 0) {
            i = Add(name + nameValueSeparator_ + value);
        } else {
            Put(i, name + nameValueSeparator_ + value);
        }
    } else if (i >= 0) {
        Delete(i);
    }
}

// The last item gets a line break too, which SetText does not read back as an additional empty
// item.
std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        out += sLineBreak;
    }
    return out;
}

void TStrings::SetText(const std::string& text) {
    BeginUpdate();
    try {
        Clear();
        size_t i = 0;
        // Carriage return, line feed and the two together each end one line. "a\r\n\nb" gives "a",
        // an empty item and "b". A break at the very end leaves the index at the size, so no empty
        // item follows it.
        while (i < text.size()) {
            size_t start = i;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') {
                ++i;
            }
            Add(text.substr(start, i - start));
            // The two tests in this order take a CR LF pair as one break; an LF followed by a CR
            // counts as two.
            if (i < text.size() && text[i] == '\r') {
                ++i;
            }
            if (i < text.size() && text[i] == '\n') {
                ++i;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::JoinDelimited(char delimiter, char quote) const {
    int n = Count();
    // A single empty item is written as two quotes, since an empty text would be read back as a
    // list without items.
    if (n == 1 && Get(0).empty()) {
        return std::string(2, quote);
    }
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        // Blanks need quotes as well as the two special characters, because SplitDelimited ends a
        // bare item at a blank. With a comma and double quotes, the items a, b c and d come out as
        // a,"b c",d.
        bool needsQuotes = std::any_of(s.begin(), s.end(), [&](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == quote || c == delimiter;
        });
        // A trailing empty item written bare ("a,") would be lost on reading; quoted, it
        // comes back. Empty items elsewhere survive bare ("a,,b").
        if (s.empty() && i == n - 1) {
            needsQuotes = true;
        }
        if (i > 0) {
            out += delimiter;
        }
        out += needsQuotes ? AnsiQuotedStr(s, quote) : s;
    }
    return out;
}

// The reverse of JoinDelimited. Blanks outside quotes separate items just as the delimiter does,
// so "a b,c" gives three items.
void TStrings::SplitDelimited(const std::string& text, char delimiter, char quote) {
    BeginUpdate();
    try {
        Clear();
        // The text is walked as zero-terminated, as the class library does: a zero byte
        // ends it.
        const char* p = text.c_str();
        // The terminator is not counted as a blank, so the skipping loops stop at the end of the
        // text.
        auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
        while (blank(*p)) {
            ++p;
        }
        while (*p != '\0') {
            std::string s;
            if (*p == quote) {
                // Moves p past the closing quote, so delimiters and blanks inside the quotes do
                // not split the item.
                s = AnsiExtractQuotedStr(p, quote);
            } else {
                const char* start = p;
                while (static_cast<unsigned char>(*p) > ' ' && *p != delimiter) {
                    ++p;
                }
                s.assign(start, p);
            }
            Add(s);
            while (blank(*p)) {
                ++p;
            }
            // One delimiter is consumed per pass, with the blanks after it. In "a,,b" the second
            // comma then stands where an item would start, which yields the empty item between a
            // and b. After a final delimiter the loop ends without adding one.
            if (*p == delimiter) {
                do {
                    ++p;
                } while (blank(*p));
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    return JoinDelimited(',', '"');
}

void TStrings::SetCommaText(const std::string& text) {
    SplitDelimited(text, ',', '"');
}

std::string TStrings::DelimitedText() const {
    return JoinDelimited(delimiter_, quoteChar_);
}

void TStrings::SetDelimitedText(const std::string& text) {
    SplitDelimited(text, delimiter_, quoteChar_);
}

// Calls nest, and just the outermost one signals the start of the change. The count is raised
// after the signal, so the handler still sees it at 0.
void TStrings::BeginUpdate() {
    if (updateCount_ == 0) {
        SetUpdateState(true);
    }
    ++updateCount_;
}

void TStrings::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the count cannot go negative.
    if (updateCount_ <= 0) {
        return;
    }
    // The count is lowered before the signal because TStringList::Changed stays silent while it is
    // above 0.
    --updateCount_;
    if (updateCount_ == 0) {
        SetUpdateState(false);
    }
}

void TStrings::Assign(TPersistent* source) {
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        // Assigning a list to itself has to stop here, as Clear would empty the source as well.
        if (strings == this) {
            return;
        }
        BeginUpdate();
        try {
            // The delimiter, quote and separator characters are taken over with the items.
            // AddStrings opens a nested update, so its changes are still reported once.
            Clear();
            delimiter_ = strings->delimiter_;
            quoteChar_ = strings->quoteChar_;
            nameValueSeparator_ = strings->nameValueSeparator_;
            AddStrings(strings);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    // A source that is not a string list, null included, is left to the base class.
    TPersistent::Assign(source);
}

// Compares the texts exactly and in order, with case counting whatever CompareStrings does.
// Attached objects are not compared.
bool TStrings::Equals(TStrings* strings) const {
    if (strings == nullptr || strings->Count() != Count()) {
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        if (Get(i) != strings->Get(i)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> TStrings::ToVector() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        out.push_back(Get(i));
    }
    return out;
}

// Reads from the stream's current position to its end, without rewinding as
// TMemoryStream::LoadFromStream does. If fewer bytes arrive than expected, the text is cut to what
// was read.
void TStrings::LoadFromStream(TStream* stream) {
    int64_t size = stream->Size() - stream->Position();
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    int64_t got = text.empty() ? 0 : stream->Read(text.data(), static_cast<int64_t>(text.size()));
    text.resize(static_cast<size_t>(got));
    SetText(text);
}

void TStrings::SaveToStream(TStream* stream) const {
    std::string text = Text();
    stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// ---------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
    // Delphi clears the change handlers first, so destruction fires no events.
    onChange_ = nullptr;
    onChanging_ = nullptr;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        Error("List index out of bounds", index);
    }
}

// Silent during an update, where BeginUpdate has already given the one notification. The methods
// below check their arguments before calling it, so a refused call raises no event.
void TStringList::Changing() {
    if (UpdateCount() == 0 && onChanging_) {
        onChanging_(this);
    }
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && onChange_) {
        onChange_(this);
    }
}

void TStringList::SetUpdateState(bool updating) {
    // Called while the count is still 0 (BeginUpdate) or already back to 0 (EndUpdate).
    if (updating) {
        if (onChanging_) {
            onChanging_(this);
        }
    } else {
        Changed();
    }
}

// Defines both equality and order for the list. Find depends on the items being sorted by this
// same rule, which is why SetCaseSensitive sorts again.
int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Checks neither the index nor the sort order; AddObject and Insert see to that beforehand.
void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
    Changing();
    items_.insert(items_.begin() + index, Item{s, object});
    Changed();
}

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

// An unsorted list appends and does not look for duplicates. In a sorted list Find sets index to
// the insertion place even when it returns false, so the item goes where it keeps the order.
int TStringList::AddObject(const std::string& s, TObject* object) {
    int index = Count();
    if (sorted_) {
        if (Find(s, index)) {
            switch (duplicates_) {
                case dupIgnore:
                    // The existing item keeps its own object; the one passed in is not stored.
                    return index;
                case dupError:
                    throw EStringListError("String list does not allow duplicates");
                case dupAccept:
                    // The new item goes in front of its equals, since Find gives the first of
                    // them.
                    break;
            }
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Insert(int index, const std::string& s) {
    // A position chosen by the caller could break the order that Find relies on, so sorted lists
    // take new items through Add or AddObject.
    if (sorted_) {
        throw EStringListError("Operation not allowed on sorted string list");
    }
    // An index equal to the count is valid and appends.
    if (index < 0 || index > Count()) {
        Error("List index out of bounds", index);
    }
    InsertItem(index, s, nullptr);
}

// The object pointer goes with the item; the object itself is not freed here.
void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list raises no events.
    if (items_.empty()) {
        return;
    }
    Changing();
    items_.clear();
    Changed();
}

// Swaps the stored items directly, text and object together, and so raises one pair of events
// instead of the several that the base version would cause.
void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
    Changed();
}

bool TStringList::Find(const std::string& s, int& index) const {
    // The first position whose item is not below s.
    int low = 0;
    int high = Count();
    // Before low the items are below s, and from high on they are not. In a, c, e the search for d
    // tests c, moves low to 2, tests e, moves high to 2, and returns false with index 2. The list
    // must already be in CompareStrings order.
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (CompareStrings(items_[static_cast<size_t>(mid)].text, s) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    index = low;
    return low < Count() && CompareStrings(items_[static_cast<size_t>(low)].text, s) == 0;
}

// Uses the binary search when the order allows it and the linear one otherwise. Both give the
// first match.
int TStringList::IndexOf(const std::string& s) const {
    if (!sorted_) {
        return TStrings::IndexOf(s);
    }
    int index = 0;
    return Find(s, index) ? index : -1;
}

void TStringList::Sort() {
    CustomSort(
        [](TStringList* list, int a, int b) { return list->CompareStrings(list->Get(a), list->Get(b)); });
}

// The compare function receives indices of the list and returns a negative, zero or positive
// number. Items that compare equal keep their order.
void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& compare) {
    if (items_.size() < 2) {
        return;
    }
    Changing();
    // The comparison sees indices, so sort a permutation and apply it.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    // The items stay in place during the sort, so an index means the same item in each comparison.
    // For c, a, b the order becomes 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) {
        // Moving empties the old entries, which is fine here since the comparisons are over and
        // the swap replaces the whole vector.
        sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
    }
    items_.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (sorted_ == value) {
        return;
    }
    // Sorts before the flag is set, so that Find does not run on unordered items. Switching it off
    // leaves the items in their present order, and existing duplicates stay in either case.
    if (value) {
        Sort();
    }
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (caseSensitive_ == value) {
        return;
    }
    caseSensitive_ = value;
    // The two comparison rules order texts differently: "B" comes before "a" with case and after
    // it without. The binary search would miss items if the old order stayed.
    if (sorted_) {
        Sort();
    }
}

void TStringList::SetCapacity(int value) {
    // The count is at least 0, so this also refuses negative values. Reserving does not shrink the
    // storage, so a smaller capacity has no effect.
    if (value < Count()) {
        Error("List capacity out of bounds", value);
    }
    items_.reserve(static_cast<size_t>(value));
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
    // A replaced text could belong elsewhere in the order, so a sorted list refuses it.
    if (sorted_) {
        throw EStringListError("Operation not allowed on sorted string list");
    }
    CheckIndex(index);
    Changing();
    items_[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].object;
}

// Allowed on sorted lists too, since objects play no part in the order. The pointer is stored as
// given and the previous object is not freed.
void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

}  // namespace vcl
