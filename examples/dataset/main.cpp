// A dataset over an in-memory vector: the descendant fills the record-buffer
// contract, the framework supplies fields, navigation, editing and events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vcl/DB.h"

using namespace vcl;

struct Person {
    int32_t id;
    // Room for the 20 characters that NAME is defined with and a terminating zero.
    char name[21];
};

// One record buffer: the person, the row it came from, and its bookmark flag.
struct Record {
    Person person;
    int32_t row;
    TBookmarkFlag flag;
};

// Rows stay in the caller's vector and cursor_ is an index into it. GetRecord copies a row into a
// Record buffer, the fields read and write that copy, and only InternalPost or InternalAddRecord
// puts it back.
class TPeople : public TDataSet {
  public:
    // The vector is held by reference: it must outlive the dataset, and posts and deletes change
    // it directly.
    explicit TPeople(std::vector<Person>& rows) : TDataSet(nullptr), rows_(rows) {}
    ~TPeople() override {
        Destroying();
        // Closed here, while the overrides that closing relies on can still be reached; in the
        // base destructor they no longer could.
        Close();
    }

    bool GetFieldData(TField* field, void* buffer) override {
        auto* r = reinterpret_cast<Record*>(ActiveBuffer());
        // An empty dataset has no record to read while browsing, but during an insert the active
        // buffer holds the new one.
        if (IsEmpty() && State() == dsBrowse)
            return false;
        // A null buffer asks only whether there is a value.
        if (buffer)
            std::memcpy(buffer, field->FieldNo() == 1 ? (void*)&r->person.id : r->person.name,
                        field->DataSize());
        return true;
    }
    void SetFieldData(TField* field, void* buffer) override {
        auto* r = reinterpret_cast<Record*>(ActiveBuffer());
        if (buffer)
            std::memcpy(field->FieldNo() == 1 ? (void*)&r->person.id : r->person.name, buffer,
                        field->DataSize());
        // Sent after the copy, so that whatever reacts reads the new value.
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
    }

  protected:
    void InternalInitFieldDefs() override {
        // Each open fills the definitions again, so old ones go first. The order of the Adds sets
        // FieldNo: 1 is the id, and the copying code takes any other number as the name.
        FieldDefs()->Clear();
        FieldDefs()->Add("ID", ftInteger);
        FieldDefs()->Add("NAME", ftString, 20);
    }
    void InternalOpen() override {
        open_ = true;
        // Marks the definitions stale, so that Update asks InternalInitFieldDefs for them again.
        // Fields are then created from them and bound last.
        FieldDefs()->SetUpdated(false);
        FieldDefs()->Update();
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        // A bookmark is the row's index, copied as four bytes.
        SetBookmarkSize(sizeof(int32_t));
    }
    void InternalClose() override {
        BindFields(false);
        if (DefaultFields())
            DestroyFields();
        open_ = false;
    }
    bool IsCursorOpen() override { return open_; }
    char* AllocRecordBuffer() override { return reinterpret_cast<char*>(new Record{}); }
    void FreeRecordBuffer(char*& buffer) override {
        delete reinterpret_cast<Record*>(buffer);
        buffer = nullptr;
    }
    int GetRecordSize() override { return sizeof(Record); }
    TGetResult GetRecord(char* buffer, TGetMode mode, bool) override {
        int next = mode == gmNext ? cursor_ + 1 : mode == gmPrior ? cursor_ - 1 : cursor_;
        const int count = static_cast<int>(rows_.size());
        // With three rows, gmNext from 2 gives 3: the cursor rests there, the result is grEOF, and
        // a later gmPrior returns row 2. The clamp keeps repeated calls from drifting beyond -1 or
        // 3.
        cursor_ = std::clamp(next, -1, count);
        if (next < 0)
            return grBOF;
        if (next >= count)
            return grEOF;
        *reinterpret_cast<Record*>(buffer) = {rows_[static_cast<size_t>(next)], next, bfCurrent};
        return grOK;
    }
    void InternalInitRecord(char* buffer) override { reinterpret_cast<Record*>(buffer)->person = {}; }
    // Before the first row, so that the next gmNext fetches row 0; InternalLast mirrors this for
    // gmPrior.
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
    void InternalSetToRecord(char* buffer) override { cursor_ = reinterpret_cast<Record*>(buffer)->row; }
    void InternalGotoBookmark(void* bookmark) override { std::memcpy(&cursor_, bookmark, sizeof cursor_); }
    TBookmarkFlag GetBookmarkFlag(char* buffer) override { return reinterpret_cast<Record*>(buffer)->flag; }
    void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) override {
        reinterpret_cast<Record*>(buffer)->flag = flag;
    }
    void GetBookmarkData(char* buffer, void* data) override {
        std::memcpy(data, &reinterpret_cast<Record*>(buffer)->row, 4);
    }
    void SetBookmarkData(char* buffer, void* data) override {
        std::memcpy(&reinterpret_cast<Record*>(buffer)->row, data, 4);
    }
    void InternalPost() override {
        auto* r = reinterpret_cast<Record*>(ActiveBuffer());
        if (State() == dsEdit) {
            rows_[static_cast<size_t>(r->row)] = r->person;
        } else {
            // An inserted record goes to the end wherever the cursor was, and the cursor follows
            // it.
            rows_.push_back(r->person);
            cursor_ = static_cast<int>(rows_.size()) - 1;
        }
    }
    void InternalAddRecord(void* buffer, bool) override {
        rows_.push_back(static_cast<Record*>(buffer)->person);
        cursor_ = static_cast<int>(rows_.size()) - 1;
    }
    int GetRecordCount() override { return static_cast<int>(rows_.size()); }
    void InternalDelete() override {
        // Later rows move down by one: after deleting row 1 of three, index 1 holds the former row
        // 2.
        rows_.erase(rows_.begin() + reinterpret_cast<Record*>(ActiveBuffer())->row);
    }

  private:
    std::vector<Person>& rows_;
    int cursor_ = -1;
    bool open_ = false;
};

int main() {
    std::vector<Person> rows = {{1, "Ada"}, {2, "Brian"}, {3, "Grace"}};
    TPeople people(rows);  // any TDataSet descendant
    people.SetAfterPost(
        [](TDataSet* d) { std::printf("posted %s\n", d->FieldByName("NAME")->AsString().c_str()); });
    people.Open();
    for (; !people.Eof(); people.Next()) {
        std::printf("%s: %s\n", people.FieldByName("ID")->DisplayText().c_str(),
                    people.FieldByName("NAME")->AsString().c_str());
    }
    people.First();
    people.Edit();
    people.FieldByName("NAME")->SetAsString("Ada Lovelace");
    people.Post();  // BeforePost, InternalPost, AfterPost
    // Values go to the fields in order, 4 to ID and Dennis to NAME.
    people.AppendRecord({4, "Dennis"});
    std::printf("%d people, first is %s, last is %s\n", people.RecordCount(), rows.front().name,
                rows.back().name);
}
