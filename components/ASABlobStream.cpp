// TASABlobStream (see ASABlobStream.h) and the dataset's CreateBlobStream.
#include "ASABlobStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/Forms.h"

namespace dorvane {

namespace {

// A value changed in cached-updates mode would outlive the engine's copy
// of it before it is applied: such changes are refused, never lost.
constexpr const char* SBlobCachedUpdates = "Field '%s' cannot be changed while updates are cached";

}  // namespace

// Hands the caller a new stream that it owns. A field that is not a blob field is refused before a
// stream is made.
std::unique_ptr<vcl::TStream> TASADataSet::CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) {
    auto* blob = dynamic_cast<vcl::TBlobField*>(field);
    if (blob == nullptr)
        vcl::DatabaseErrorFmt(vcl::SFieldAccessError, {field->DisplayName(), "Blob"}, this);
    return std::make_unique<TASABlobStream>(blob, mode);
}

// Returns early, with opened_ still false, when there is no record buffer or the current record
// cannot be read. Such a stream reads and writes 0 bytes and reports size 0 without raising an
// error.
TASABlobStream::TASABlobStream(vcl::TBlobField* field, vcl::TBlobStreamMode mode)
    : field_(field),
      dataSet_(dynamic_cast<TASADataSet*>(field->DataSet())),
      mode_(mode),
      fieldNo_(static_cast<uint16_t>(field->FieldNo())) {
    if (dataSet_ == nullptr)
        throw vcl::EInvalidOperation("Invalid class typecast");
    buffer_ = dataSet_->GetActiveRecBuf();
    if (buffer_ == nullptr)
        return;
    if (dataSet_->State() == vcl::dsFilter)
        vcl::DatabaseErrorFmt(vcl::SNoFieldAccess, {field->DisplayName()}, dataSet_);
    vcl::DBIOpenMode openMode = vcl::dbiREADWRITE;
    // A field already marked modified still has its blob open in the engine from the earlier
    // change, so it is not opened again.
    if (!field->Modified()) {
        if (mode == vcl::bmRead) {
            // The engine can be bypassed when the active record's value is already in the
            // dataset's cache, or when the field is null and there is nothing to fetch.
            cached_ = dataSet_->CacheBlobs() && buffer_ == dataSet_->ActiveBuffer() &&
                      (field->IsNull() || !dataSet_->GetBlobData(field, buffer_).empty());
            openMode = vcl::dbiREADONLY;
            // The record is read again so that the engine's current row is
            // the one whose value is read.
            if (dataSet_->State() == vcl::dsBrowse && !dataSet_->GetCurrentRecord(dataSet_->ActiveBuffer()))
                return;
        } else {
            // Drops the dataset's cached copy, which would otherwise hide the value about to be
            // written. An empty entry counts as not cached.
            dataSet_->SetBlobData(field, buffer_, std::string());
            if (field->ReadOnly())
                vcl::DatabaseErrorFmt(vcl::SFieldReadOnly, {field->DisplayName()}, dataSet_);
            if (dataSet_->State() != vcl::dsEdit && dataSet_->State() != vcl::dsInsert)
                vcl::DatabaseError(vcl::SNotEditing, dataSet_);
            if (dataSet_->CachedUpdates())
                vcl::DatabaseErrorFmt(SBlobCachedUpdates, {field->DisplayName()}, dataSet_);
        }
        if (!cached_)
            Check(Engine()->OpenBlob(dataSet_->Handle(), buffer_, fieldNo_, openMode));
    } else if (mode != vcl::bmRead && dataSet_->CachedUpdates()) {
        vcl::DatabaseErrorFmt(SBlobCachedUpdates, {field->DisplayName()}, dataSet_);
    }
    opened_ = true;
    // A stream opened for writing starts from nothing: the cut is made at position 0. It also
    // marks the stream modified, so even without a later Write the value ends up empty.
    if (mode == vcl::bmWrite)
        Truncate();
}

TASABlobStream::~TASABlobStream() {
    if (opened_) {
        // The field is marked before the test below, so a changed value keeps its engine blob for
        // the post. A cached stream has none to free: it was not opened, or was released when the
        // cache filled.
        if (modified_)
            field_->SetModified(true);
        if (!field_->Modified() && !cached_)
            Engine()->FreeBlob(dataSet_->Handle(), buffer_, fieldNo_);
    }
    if (modified_) {
        // An exception must not leave a destructor, so whatever the change event raises is passed
        // to the application's handler.
        try {
            dataSet_->DataEvent(vcl::deFieldChange, reinterpret_cast<intptr_t>(field_));
        } catch (const std::exception& e) {
            vcl::Application().HandleException(this, e);
        }
    }
}

int64_t TASABlobStream::Read(void* buffer, int64_t count) {
    if (!opened_ || count <= 0)
        return 0;
    if (cached_) {
        const std::string value = dataSet_->GetBlobData(field_, buffer_);
        // Limits the read to what is left: from position 8 of a 10-byte value, a request for 4
        // gives 2. At or past the end the result is 0.
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(value.size()) - position_);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, value.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<int32_t>(n);
        return n;
    }
    int32_t n = 0;
    const DBIResult r =
        Engine()->GetBlob(dataSet_->Handle(), buffer_, fieldNo_, position_,
                          static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), buffer, n);
    if (r == vcl::DBIERR_INVALIDBLOBOFFSET)
        return n;
    // Reaching the end of the value is not a failure; n then holds the bytes that were still
    // there.
    if (r != 0 && r != vcl::DBIERR_ENDOFBLOB)
        Check(r);
    // The text is translated in place before it is cached below, which is why the cached branch
    // above returns it untranslated.
    if (field_->Transliterate() && n > 0) {
        bool dataLoss = false;
        auto* text = static_cast<char*>(buffer);
        Engine()->NativeToAnsi(nullptr, text, text, static_cast<uint32_t>(n), dataLoss);
    }
    // Only a piece that starts where the cached text ends is added, so reads after a seek cannot
    // leave gaps or repeats. A 100-byte value read as 60 and then 40 bytes is complete after the
    // second call.
    if (dataSet_->CacheBlobs() && buffer_ == dataSet_->ActiveBuffer() && mode_ == vcl::bmRead &&
        !field_->Modified() && position_ == cacheSize_) {
        cacheText_.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        cacheSize_ = position_ + n;
        if (blobSize_ < 0)
            blobSize_ = GetBlobSize();
        if (cacheSize_ == blobSize_) {
            dataSet_->SetBlobData(field_, buffer_, cacheText_);
            cacheText_.clear();
            // From here on reads come from the dataset's cache, and the flag also keeps the
            // destructor from freeing the blob a second time.
            cached_ = true;
            Engine()->FreeBlob(dataSet_->Handle(), buffer_, fieldNo_);
        }
    }
    position_ += n;
    return n;
}

// The engine starts a written value empty: a stream that changes a value in
// place first hands it the value as it stands, so the bytes around the
// change are kept.
void TASABlobStream::LoadForChange() {
    // Needed once, and only for a read-write stream on an unchanged field. After an earlier change
    // the engine's copy is already the current value, and loading again would overwrite it.
    if (mode_ != vcl::bmReadWrite || loaded_ || field_->Modified() || modified_)
        return;
    loaded_ = true;
    int32_t size = 0;
    Check(Engine()->GetBlobSize(dataSet_->Handle(), buffer_, fieldNo_, size));
    std::vector<char> value(static_cast<size_t>(std::max(size, 0)));
    int32_t read = 0;
    if (size > 0)
        Check(Engine()->GetBlob(dataSet_->Handle(), buffer_, fieldNo_, 0, size, value.data(), read));
    Check(Engine()->PutBlob(dataSet_->Handle(), buffer_, fieldNo_, 0, read, value.data()));
}

int64_t TASABlobStream::Write(const void* buffer, int64_t count) {
    if (!opened_ || count <= 0)
        return 0;
    // Must come before the first PutBlob, or the bytes outside the written range would be lost.
    LoadForChange();
    const auto length = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    if (field_->Transliterate()) {
        // The caller's buffer is const, so the translation goes into a copy of the same length.
        std::vector<char> native(static_cast<size_t>(length));
        bool dataLoss = false;
        Engine()->AnsiToNative(nullptr, native.data(), static_cast<const char*>(buffer),
                               static_cast<uint32_t>(length), dataLoss);
        Check(Engine()->PutBlob(dataSet_->Handle(), buffer_, fieldNo_, position_, length, native.data()));
    } else {
        Check(Engine()->PutBlob(dataSet_->Handle(), buffer_, fieldNo_, position_, length, buffer));
    }
    position_ += length;
    modified_ = true;
    dataSet_->SetBlobData(field_, buffer_, std::string());
    return length;
}

int64_t TASABlobStream::Seek(int64_t offset, uint16_t origin) {
    // The new position is not compared with the value's size. From the end, an offset of -10 on
    // 100 bytes gives 90; an unknown origin leaves the position alone.
    switch (origin) {
        case vcl::soFromBeginning:
            position_ = static_cast<int32_t>(offset);
            break;
        case vcl::soFromCurrent:
            position_ += static_cast<int32_t>(offset);
            break;
        case vcl::soFromEnd:
            position_ = GetBlobSize() + static_cast<int32_t>(offset);
            break;
        default:
            break;
    }
    return position_;
}

void TASABlobStream::Truncate() {
    if (!opened_)
        return;
    // Loads the value first in read-write mode, so the bytes before the cut survive.
    LoadForChange();
    Check(Engine()->TruncateBlob(dataSet_->Handle(), buffer_, fieldNo_, position_));
    modified_ = true;
    dataSet_->SetBlobData(field_, buffer_, std::string());
}

int32_t TASABlobStream::GetBlobSize() {
    if (!opened_)
        return 0;
    if (cached_)
        return static_cast<int32_t>(dataSet_->GetBlobData(field_, buffer_).size());
    int32_t size = 0;
    // The engine is asked on each call, because writes and cuts change the size.
    Check(Engine()->GetBlobSize(dataSet_->Handle(), buffer_, fieldNo_, size));
    return size;
}

}  // namespace dorvane
