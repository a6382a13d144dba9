// TDataSet: editing, inserting, posting, cancelling and deleting records, with the
// Before/After events in the order applications rely on, and the error events of
// CheckOperation (fail, abort or retry).
#include "vcl/DataSet.h"

namespace vcl {

// Puts the descendant's cursor on the active record and runs operation, repeating both until the
// pair succeeds or the handler gives up. The action is preset to daFail, so without a handler, or
// with one that leaves it alone, the original exception is rethrown. Exceptions other than
// EDatabaseError pass straight through without reaching the handler.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
            // daRetry: run the operation again.
        }
    }
}

// Called before a move or a new edit, so that no half-finished record is left behind. A Post that
// fails throws out of here, and the caller then stays on its record.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
        case dsEdit:
        case dsInsert:
            // This must come before modified_ is tested: it makes the controls write their pending
            // input into the fields, which can be the first change to the record.
            UpdateRecord();
            if (modified_) {
                Post();
            } else {
                Cancel();
            }
            break;
        case dsSetKey:
            Post();
            break;
        default:
            break;
    }
}

void TDataSet::UpdateRecord() {
    if (!dsEditModes.Contains(state_))
        DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // There is no record to edit in an empty dataset, so editing begins a new one.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // The state changes only after InternalEdit succeeds, so a failed edit leaves the dataset in
    // the state it had.
    CheckOperation([this] { InternalEdit(); }, onEditError_);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

// The state is dsInsert before DoOnNewRecord, so its handler can assign fields. If it throws, the
// new record is dropped and the window is read again around the cursor.
void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Clearing this after the handler means its default values do not count as changes:
    // CheckBrowseMode cancels a new record that nobody touched.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The new record takes the active record's place; it keeps that record's bookmark
    // so that posting can insert it there.
    TBookmarkStr oldCurrent = Bookmark();
    // The spare buffer moves into the active slot and the records from there shift down. With
    // recordCount_ 3 and activeRecord_ 1, buffer 3 goes to 1, and the old 1 and 2 go to 2 and 3.
    MoveBuffer(recordCount_, activeRecord_);
    char* buffer = ActiveBuffer();
    InitRecord(buffer);
    if (recordCount_ == 0) {
        SetBookmarkFlag(buffer, bfBOF);
    } else {
        SetBookmarkData(buffer, oldCurrent.data());
    }
    // In a full window the count stays as it is, and the buffer pushed off the end becomes the
    // spare.
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    char* buffer = buffers_[0];
    InitRecord(buffer);
    // The flag makes SetCurrentRecord call InternalLast for this buffer, so GetPriorRecords reads
    // back from the end of the data. With bufferCount_ 5 and at least four existing records, the
    // new one ends up at activeRecord_ 4.
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post() {
    UpdateRecord();
    if (state_ == dsEdit || state_ == dsInsert) {
        // Through a master link this reaches the detail datasets, which finish their own edits
        // before the master record is posted.
        DataEvent(deCheckBrowseMode, 0);
        DoBeforePost();
        CheckOperation([this] { InternalPost(); }, onPostError_);
        // Reached only when InternalPost succeeded. After a failure the dataset is still editing
        // or inserting, with its values kept.
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        DoAfterPost();
    }
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Read before SetState changes it. Dropping a new record also moves to another record, so an
    // insert gets the scroll events and an edit does not.
    const bool doScrollEvents = state_ == dsInsert;
    if (doScrollEvents)
        DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
    if (doScrollEvents)
        DoAfterScroll();
}

void TDataSet::Delete() {
    CheckActive();
    // A record still being inserted is not stored yet, so deleting it means cancelling it, without
    // the delete events.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError(SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, onDeleteError_);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

// Values go to the fields by position, and fields beyond the last value keep what they had.
void TDataSet::SetFields(const std::vector<Variant>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        fields_->Fields(static_cast<int>(i))->AssignValue(values[i]);
}

void TDataSet::ClearFields() {
    if (!dsEditModes.Contains(state_))
        DatabaseError(SNotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    FreeFieldBuffers();
    InternalInitRecord(ActiveBuffer());
    if (state_ != dsSetKey)
        GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange, 0);
}

// Insert or Append, the values, then the post of Post with InternalAddRecord in
// place of InternalPost, so the descendant receives the whole record at once. Values
// that cannot be assigned cancel the new record; a failed post leaves it being
// inserted, as a failed Post does.
void TDataSet::InsertAppendRecord(const std::vector<Variant>& values, bool append) {
    if (append) {
        Append();
    } else {
        Insert();
    }
    try {
        SetFields(values);
        UpdateRecord();
    } catch (...) {
        Cancel();
        throw;
    }
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckOperation([this, append] { InternalAddRecord(ActiveBuffer(), append); }, onPostError_);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    InsertAppendRecord(values, false);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    InsertAppendRecord(values, true);
}

}  // namespace vcl
