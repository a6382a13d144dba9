// TASABlobStream: the stream through which a memo, graphic or other blob
// field of a TASADataSet is read and written (the dataset's CreateBlobStream
// returns it). It works on one field of one record buffer: reads come from
// the engine's blob calls, in pieces, or from the dataset's cache of blob
// values; writes go to the engine's copy of the value for the record, which
// the post hands to the server; texts are translated when the field asks.
//
// A value read in order from its start into the active record is kept whole
// in the dataset's blob cache (when the dataset caches blobs), so that a
// second stream on it does not go to the engine; the engine's blob is
// released as soon as the cache is complete, and otherwise when a stream
// that only read is destroyed. Writing or truncating marks the field
// modified, which keeps the engine's blob until the record is posted or
// cancelled.
#pragma once

#include <cstdint>
#include <string>

#include "ASADataSet.h"
#include "vcl/Classes.h"
#include "vcl/Fields.h"

namespace dorvane {

class TASABlobStream : public vcl::TStream {
  public:
    TASABlobStream(vcl::TBlobField* field, vcl::TBlobStreamMode mode);
    ~TASABlobStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;
    // Cuts the value at the current position.
    void Truncate();
    int32_t GetBlobSize();
    TSQLAnywhere* Engine() { return dataSet_->OpenEngine(); }
    bool PositionDataset() const { return true; }
    bool Opened() const { return opened_; }
    bool Modified() const { return modified_; }
    bool Cached() const { return cached_; }

  private:
    void Check(DBIResult result) { dataSet_->Check(result); }
    void LoadForChange();

    vcl::TBlobField* field_;
    TASADataSet* dataSet_;
    char* buffer_ = nullptr;
    vcl::TBlobStreamMode mode_;
    uint16_t fieldNo_;
    bool opened_ = false;
    bool modified_ = false;
    bool loaded_ = false;
    int32_t position_ = 0;
    std::string cacheText_;
    bool cached_ = false;
    int32_t cacheSize_ = 0;
    // The value's size, asked once while the cache fills.
    int32_t blobSize_ = -1;
};

}  // namespace dorvane
