// TDataSet: the window of record buffers and the moves through it.
//
// The window holds WindowRecordCount() records in Buffers(0 ..); the buffer at that
// count is the spare that GetRecord reads into, so a failed read never disturbs the
// records shown. Reading forward appends at the end of the window (dropping the first
// record once the window is full); reading backward inserts at the front. The data
// links' parts of the window follow through deDataSetScroll's distance.
#include <algorithm>

#include "vcl/DataSet.h"
#include "vcl/DataSource.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// The buffer list

void TDataSet::SetBufListSize(int value) {
    const size_t size = static_cast<size_t>(value);
    if (buffers_.size() == size)
        return;
    if (buffers_.size() > size) {
        for (size_t i = size; i < buffers_.size(); ++i)
            FreeRecordBuffer(buffers_[i]);
        buffers_.resize(size);
        return;
    }
    const size_t old = buffers_.size();
    // New slots start as null so that the cleanup below can tell which of them were allocated
    // before a failure.
    buffers_.resize(size, nullptr);
    try {
        for (size_t i = old; i < size; ++i)
            buffers_[i] = AllocRecordBuffer();
    } catch (...) {
        for (size_t i = old; i < size; ++i) {
            if (buffers_[i] != nullptr)
                FreeRecordBuffer(buffers_[i]);
        }
        // Back to the old size, so a failed growth leaves the list as it was before the call.
        buffers_.resize(old);
        throw;
    }
}

// Sizes the window for the link that shows the most records: links of 1, 1 and 12 records need 12.
// It also rebuilds the chain of links that SetBufferCount walks.
void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen())
        return;
    int maxBufferCount = 1;
    firstDataLink_ = nullptr;
    // Each link is put in front of the chain, so walking backward leaves the chain in the order of
    // the sources and their links.
    for (auto source = dataSources_.rbegin(); source != dataSources_.rend(); ++source) {
        for (auto link = (*source)->dataLinks_.rbegin(); link != (*source)->dataLinks_.rend(); ++link) {
            (*link)->next_ = firstDataLink_;
            firstDataLink_ = *link;
            maxBufferCount = std::max(maxBufferCount, (*link)->bufferCount_);
        }
    }
    SetBufferCount(maxBufferCount);
}

void TDataSet::SetBufferCount(int value) {
    if (bufferCount_ == value)
        return;
    // A link's firstRecord_ is an index into the window, so it has to shift whenever records
    // change their place there.
    auto adjustFirstRecord = [this](int delta) {
        if (delta == 0)
            return;
        for (TDataLink* link = firstDataLink_; link != nullptr; link = link->next_) {
            if (link->active_)
                link->firstRecord_ += delta;
        }
    };
    if (bufferCount_ > value && recordCount_ > 0) {
        // Keep the records around the active one that the links still show.
        int delta = activeRecord_;
        // Nothing that a link shows may be cut off at the front. With activeRecord_ 7 and one link
        // whose firstRecord_ is 5, delta is 5: buffers 5, 6 and 7 move to 0, 1 and 2, and the
        // active record becomes 2.
        for (TDataLink* link = firstDataLink_; link != nullptr; link = link->next_) {
            delta = std::min(delta, link->firstRecord_);
        }
        for (int i = 0; i < value; ++i)
            MoveBuffer(i + delta, i);
        activeRecord_ -= delta;
        if (currentRecord_ != -1)
            currentRecord_ -= delta;
        if (recordCount_ > value)
            recordCount_ = value;
        adjustFirstRecord(-delta);
    }
    // One more than the window holds, for the spare buffer.
    SetBufListSize(value + 1);
    bufferCount_ = value;
    GetNextRecords();
    // Records read backward go in at the front and push the others down, so the links shift by the
    // number read. The forward read before it appends and needs no shift.
    adjustFirstRecord(GetPriorRecords());
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    // No buffer matches the cursor any more, so the next SetCurrentRecord positions it anew
    // instead of returning early.
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

// Turns the record just placed in buffer 0 into a window of one, where it is both the active
// record and the one the cursor is on.
void TDataSet::ActivateBuffers() {
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

// Moves the pointer and not the contents, and the buffers between shift by one place. For A B C D,
// moving 0 to 3 gives B C D A, and moving 3 to 0 gives D A B C.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    auto first = buffers_.begin();
    if (curIndex < newIndex) {
        std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
    } else {
        std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
    }
}

// Positions the descendant's cursor on the record of window buffer index.
void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index)
        return;
    char* buffer = buffers_[static_cast<size_t>(index)];
    // Records flagged bfBOF or bfEOF were added at an end of the data and have no stored record to
    // go to, so the cursor goes to that end.
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted:
            InternalSetToRecord(buffer);
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
    }
    // Set last, so that if positioning throws, the index does not claim a place the cursor never
    // reached.
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0)
        SetCurrentRecord(activeRecord_);
}

// Reads the record after the last one in the window. Reading needs the cursor on that last record;
// an empty window reads on from wherever the cursor already is.
bool TDataSet::GetNextRecord() {
    TGetMode getMode = gmNext;
    if (recordCount_ > 0) {
        SetCurrentRecord(recordCount_ - 1);
        // An inserted record not yet posted stands in for the cursor's record: the
        // record after it is the one the cursor is on.
        if (state_ == dsInsert && currentRecord_ == activeRecord_ &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
            getMode = gmCurrent;
        }
    }
    const bool result = GetRecord(buffers_[static_cast<size_t>(recordCount_)], getMode, true) == grOK;
    if (result) {
        if (recordCount_ == 0) {
            ActivateBuffers();
        } else if (recordCount_ < bufferCount_) {
            ++recordCount_;
        } else {
            // The new record enters at the end and the old first buffer becomes the spare. A B C
            // with D in the spare becomes B C D with A in the spare. activeRecord_ keeps its
            // number, so it now names the next record, which MoveBy relies on.
            MoveBuffer(0, recordCount_);
        }
        currentRecord_ = recordCount_ - 1;
    } else {
        CursorPosChanged();
    }
    return result;
}

bool TDataSet::GetPriorRecord() {
    CheckBiDirectional();
    if (recordCount_ > 0)
        SetCurrentRecord(0);
    const bool result = GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) == grOK;
    if (result) {
        if (recordCount_ == 0) {
            ActivateBuffers();
        } else {
            // The record read into the spare becomes the first. While there is room, activeRecord_
            // rises with it to stay on the same record. In a full window the last buffer becomes
            // the spare, and the unchanged activeRecord_ names the record before.
            MoveBuffer(recordCount_, 0);
            if (recordCount_ < bufferCount_) {
                ++recordCount_;
                ++activeRecord_;
            }
        }
        currentRecord_ = 0;
    } else {
        CursorPosChanged();
    }
    return result;
}

int TDataSet::GetNextRecords() {
    int result = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++result;
    return result;
}

// Stops when the window is full or no earlier record exists. The count returned is how far the
// records already in the window moved down.
int TDataSet::GetPriorRecords() {
    int result = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++result;
    return result;
}

// ---------------------------------------------------------------------------------------
// Moves

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    // With the window empty, GetNextRecord does not reposition the cursor, so reading starts where
    // InternalFirst left it.
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        // The window was already emptied, so the links are told even when reading fails; otherwise
        // they would go on showing the old records.
        bof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
        throw;
    }
    // ActivateBuffers cleared this when the first record arrived, so it has to be set again after
    // the reading.
    bof_ = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    // Checked first, so a forward-only dataset refuses the move before any pending edit is posted.
    CheckBiDirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        // Each record read while there is room raises activeRecord_, so the last record stays
        // active: ten records and bufferCount_ 5 end with activeRecord_ 4.
        GetPriorRecords();
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Next() {
    if (blockReadSize_ > 0) {
        BlockReadNext();
    } else {
        MoveBy(1);
    }
}

void TDataSet::Prior() {
    MoveBy(-1);
}

// Returns how many records it really moved, negative when moving backward, which is less than
// asked for when an end is reached.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = false;
        eof_ = false;
        int scrollCount = 0;
        auto finish = [&] {
            // Tells the links how far the rows moved under them. In a full window of 5 with
            // activeRecord_ 4, MoveBy(2) reads two records: scrollCount is -2, activeRecord_ stays
            // 4 and the result is 2.
            DataEvent(deDataSetScroll, scrollCount);
            DoAfterScroll();
        };
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else {
                    // A full window scrolls: its first record goes, the links shift.
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (GetNextRecord()) {
                        scrollCount -= shift;
                    } else {
                        // Set only when a read past the last record fails, so merely standing on
                        // the last record does not set eof_.
                        eof_ = true;
                        break;
                    }
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrollCount += shift;
                    } else {
                        bof_ = true;
                        break;
                    }
                }
                ++distance;
                --result;
            }
        } catch (...) {
            // Rows scrolled before the failure have moved in the window, so the links must still
            // hear of them.
            finish();
            throw;
        }
        finish();
    }
    return result;
}

// Rebuilds the window around the record the cursor is on, so callers position the cursor first.
// With rmExact a missing record is an error; otherwise the next and then the prior record take its
// place, and with none of them the window becomes empty.
void TDataSet::Resync(TResyncMode mode) {
    char* spare = buffers_[static_cast<size_t>(recordCount_)];
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // The number of records to read before the current one. Taken from activeRecord_ it keeps the
    // record on its row; rmCenter with bufferCount_ 11 gives 5. It must be read before
    // ActivateBuffers resets activeRecord_.
    int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        // Near the end of the data too few records follow to fill the window, so the rest comes
        // from before.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        // InternalRefresh may have failed halfway, so the window is read again before the error
        // goes on.
        Resync({});
        throw;
    }
    Resync({});
    DoAfterRefresh();
}

// ---------------------------------------------------------------------------------------
// Bookmarks

bool TDataSet::BookmarkAvailable() {
    return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

// The caller owns the result and releases it with FreeBookmark, whose delete[] matches the char
// array allocated here. Null means that there is no record to mark.
TBookmark TDataSet::GetBookmark() {
    if (!BookmarkAvailable())
        return nullptr;
    char* result = new char[static_cast<size_t>(bookmarkSize_)]();
    GetBookmarkData(ActiveBuffer(), result);
    return result;
}

void TDataSet::FreeBookmark(TBookmark bookmark) {
    delete[] static_cast<char*>(bookmark);
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
    if (bookmark == nullptr)
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // With rmExact a bookmark whose record is gone raises an error instead of landing on a
    // neighbour. DoAfterScroll is then not reached.
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

TBookmarkStr TDataSet::Bookmark() {
    if (!BookmarkAvailable())
        return {};
    TBookmarkStr result(static_cast<size_t>(bookmarkSize_), '\0');
    GetBookmarkData(ActiveBuffer(), result.data());
    return result;
}

void TDataSet::SetBookmark(const TBookmarkStr& value) {
    if (value.empty())
        return;
    // GotoBookmark takes a pointer to writable data, which a const string cannot give.
    TBookmarkStr copy = value;
    GotoBookmark(copy.data());
}

// The base class cannot interpret a descendant's bookmarks, so it vouches for none of them.
bool TDataSet::BookmarkValid(TBookmark /*bookmark*/) {
    return false;
}

// The constant 0 tells nothing about the order of the records; a descendant has to override this
// for a real comparison.
int TDataSet::CompareBookmarks(TBookmark /*bookmark1*/, TBookmark /*bookmark2*/) {
    return 0;
}

}  // namespace vcl
