// What cached updates are made of: the log of changed records that a dataset
// keeps in memory while CachedUpdates is set, the events that apply or judge
// one logged record, the update object's interface, and the callback object
// through which each logged record is handed to the dataset's handler.
//
// A logged record holds the kind of change, its old and new record images
// (whole record buffers of the dataset's layout) and the key it is known by:
// the cursor's bookmark number for a row of the cursor, a number of the log's
// own (from kInsertedKeyBase on) for a record inserted into the log. Entries
// are applied in the order they were first logged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "ASAAccess.h"
#include "vcl/Classes.h"
#include "vcl/DB.h"

namespace dorvane {

class TASADataSet;

// OnUpdateRecord: the handler writes the record itself and says what became
// of it (uaApplied when written).
using TUpdateRecordEvent =
    std::function<void(vcl::TDataSet* dataSet, vcl::TUpdateKind updateKind, vcl::TUpdateAction& action)>;
// OnUpdateError: a logged record failed to apply; the handler chooses what
// happens next (uaFail raises the error, uaAbort ends silently, uaSkip leaves
// the record in the log, uaRetry applies it again, uaApplied counts it done).
using TUpdateErrorEvent = std::function<void(vcl::TDataSet* dataSet, vcl::EDatabaseError& e,
                                             vcl::TUpdateKind updateKind, vcl::TUpdateAction& action)>;

// Keys of records inserted into the log: above any row number of a cursor.
inline constexpr int32_t kInsertedKeyBase = 0x70000000;

struct TCachedUpdate {
    vcl::TUpdateKind Kind = vcl::ukModify;
    uint64_t Sequence = 0;
    int32_t Key = 0;
    std::vector<char> OldRecord;
    std::vector<char> NewRecord;
    // Written and committed by the dataset's own transaction; kept until
    // CommitUpdates.
    bool Applied = false;
};

class TCachedUpdateLog {
  public:
    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }
    size_t PendingCount() const;
    TCachedUpdate* Find(int32_t key);
    // A new entry for key (which must not be logged yet), last in order.
    TCachedUpdate& Add(vcl::TUpdateKind kind, int32_t key);
    void Remove(int32_t key);
    void Clear();
    // The entries not yet applied, in the order they were logged.
    std::vector<TCachedUpdate*> InOrder();
    // Keys of the inserted records still pending, in the order of insertion.
    const std::vector<int32_t>& Inserted() const { return inserted_; }
    int32_t NextInsertedKey() { return nextInsertedKey_++; }
    // Marks an entry applied (an inserted record leaves the view).
    void MarkApplied(TCachedUpdate& entry);

  private:
    std::map<int32_t, TCachedUpdate> entries_;
    std::vector<int32_t> inserted_;
    uint64_t sequence_ = 0;
    int32_t nextInsertedKey_ = kInsertedKeyBase;
};

// The base of update objects (TASAUpdateSQL): what a dataset needs to write
// a logged record through statements of the object's own.
class TASASQLUpdateObject : public vcl::TComponent {
  public:
    using vcl::TComponent::TComponent;
    virtual TASADataSet* GetDataSet() = 0;
    virtual void SetDataSet(TASADataSet* dataSet) = 0;
    virtual void Apply(vcl::TUpdateKind updateKind) = 0;
    virtual vcl::TStrings* GetSQL(vcl::TUpdateKind updateKind) = 0;
    TASADataSet* DataSet() { return GetDataSet(); }
};

using TASABDECallbackEvent = std::function<vcl::CBRType(void* cbInfo)>;

// The registration of a dataset's cached-update handler: the dataset's apply
// loop invokes it once per logged record with the record pair.
class TASABDECallBack : public vcl::TObject {
  public:
    TASABDECallBack(TSQLAnywhere* engine, vcl::TObject* owner, hDBICur handle, vcl::CBType cbType,
                    void* cbBuf, int cbBufSize, TASABDECallbackEvent handler, bool chain);
    vcl::CBRType Invoke(vcl::CBType callType, void* cbInfo);
    vcl::CBType CallbackType() const { return cbType_; }
    vcl::TObject* Owner() const { return owner_; }
    hDBICur Handle() const { return handle_; }
    TSQLAnywhere* Engine() const { return engine_; }

  private:
    hDBICur handle_;
    vcl::TObject* owner_;
    vcl::CBType cbType_;
    void* chainedData_ = nullptr;
    std::function<vcl::CBRType(vcl::CBType, void*, void*)> chainedHandler_;
    TASABDECallbackEvent handler_;
    TSQLAnywhere* engine_;
};

}  // namespace dorvane
