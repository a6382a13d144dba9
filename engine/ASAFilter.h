// Filters of a cursor: TASAFilter keeps one filter, either a CANExpr
// expression block (vcl/BDE.h) or a row function of the component layer, and
// gives its verdict on one work record; TASAFilterList is the cursor's list of
// filters with the operations the facade reaches (AddFilter, DropFilter,
// ActivateFilter, DeactivateFilter) and the row check of the cursor's reads.
//
// The block is copied once, checked and turned into a flat list of nodes in
// evaluation order (operands before the node that uses them), with its
// constants decoded and its field names gathered. The names are matched with
// the cursor's fields once, when the filter is first evaluated and again when
// the number of fields changes, never per row. A row's evaluation reads each
// named field once from the record, then computes the nodes in one pass over
// buffers made when the filter was added: no allocation, no name lookup, no
// recursion (a deep tree cannot overflow the stack).
//
// A verdict is True, False or Unknown (SQL's Null); a row passes only on True.
// Evaluation never throws: a value that cannot be read or converted rejects
// the row. A block that is not well formed (offsets outside it, a text without
// its terminator, a cycle among the nodes) is refused when the filter is
// added, with DBIERR_INVALIDPARAM; node classes and operators that are not
// evaluated (arithmetic, LIKE, IN, functions, ...) give Null where they
// stand; a field name that the cursor does not have rejects every row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ASAField.h"
#include "Container.h"
#include "EngineBDE.h"
#include "FilterValue.h"
#include "vcl/BDE.h"
#include "vcl/System.h"

namespace dorvane {

enum class TVerdict : uint8_t { False, True, Unknown };

class TASAFilter : public vcl::TObject {
  public:
    // Expr (when given with a size above 0) is copied, checked and prepared;
    // a malformed block raises EASAException(DBIERR_INVALIDPARAM); a filter
    // with an expression never calls Function. Without an expression the
    // filter calls Function with ClientData for every row; a filter with
    // neither raises DBIERR_INVALIDPARAM. Fields are the cursor's
    // (not owned; they must outlive the filter). The filter starts inactive.
    TASAFilter(TASAFields* fields, const vcl::CANExpr* expr, vcl::pfGENFilter function, uintptr_t clientData);
    ~TASAFilter() override;
    TASAFilter(const TASAFilter&) = delete;
    TASAFilter& operator=(const TASAFilter&) = delete;

    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    bool HasExpression() const { return !block_.empty(); }
    uint16_t ExpressionSize() const { return static_cast<uint16_t>(block_.size()); }
    uintptr_t ClientData() const { return clientData_; }

    // The verdict on Record: False for an inactive filter; with an
    // expression, the value of its root (True only for a Boolean True);
    // with a row function, True when it answers non-zero for (client data,
    // Record, RecordNumber). Any failure while evaluating gives False.
    TVerdict GetFilterResult(void* record, int32_t recordNumber);

    // The cursor's fields were rebuilt: match the names again before the
    // next evaluation.
    void FieldsChanged() { resolvedCount_ = -1; }

  private:
    struct TNode;
    struct TFieldRef;
    struct TAreas;

    void Prepare();
    TAreas CheckAreas() const;
    void PrepareNodes(const TAreas& areas);
    TNode PrepareNode(const uint8_t* node, int32_t nodeClass, const uint32_t (&operands)[2],
                      const TAreas& areas);
    static TFilterValue ConstantOf(const uint8_t* node, const TAreas& areas);
    void LinkEvaluation();
    uint16_t AddFieldRef(const char* name);
    bool Resolve();
    void ReadField(TFieldRef& ref, void* record);
    TFilterValue CompareNode(const TNode& node, const TFilterValue& v1, const TFilterValue& v2);

    TASAFields* fields_;
    std::vector<uint8_t> block_;  // private copy of the expression, empty without one
    bool active_ = false;
    vcl::pfGENFilter function_;
    uintptr_t clientData_;

    std::vector<TNode> nodes_;            // evaluation order; the root is last
    std::vector<TFieldRef> refs_;         // one per distinct field name
    std::vector<TFilterValue> values_;    // one per node, rewritten for every row
    std::vector<uint32_t> steps_;         // the nodes computed per row, in evaluation order
    const TFilterValue* root_ = nullptr;  // where the root's value is read
    std::vector<char> textBuffers_;       // two text forms per compare node
    int resolvedCount_ = -1;              // field count the names were matched with; -1: not matched
    bool resolved_ = false;               // every name was found
};

// The filters of one cursor, in the order they were added. It owns them; a
// filter handle (hDBIFilter) is the address of one of its TASAFilter objects
// and is only ever compared with them, never followed, so a stale or foreign
// handle is simply not found.
class TASAFilterList {
  public:
    // Fields are the cursor's (not owned).
    explicit TASAFilterList(TASAFields* fields);
    ~TASAFilterList();
    TASAFilterList(const TASAFilterList&) = delete;
    TASAFilterList& operator=(const TASAFilterList&) = delete;

    // A new inactive filter from Expr (none: the row function) at the end of
    // the list; its handle. Priority and CanAbort are accepted and not used:
    // filters are tested in the order they were added.
    hDBIFilter AddFilter(uintptr_t clientData, uint16_t priority, bool canAbort, const vcl::CANExpr* expr,
                         vcl::pfGENFilter function);
    // Frees Filter when the list holds it (a handle it does not hold is
    // ignored); without a handle, frees every filter.
    void DropFilter(hDBIFilter filter);
    // Activates Filter, or every filter without a handle; a handle that the
    // list does not hold raises EASAException(DBIERR_NOSUCHFILTER).
    void ActivateFilter(hDBIFilter filter);
    // Deactivates Filter, or every filter without a handle; a handle that the
    // list does not hold raises EASAException(DBIERR_NOSUCHFILTER).
    void DeactivateFilter(hDBIFilter filter);
    // FilterActive := some filter is active.
    void UpdateFilterStatus();

    // True when at least one filter is active: only then must rows be tested.
    bool FilterActive() const { return filterActive_; }
    int Count() const { return filters_.GetCount(); }
    // The filter of a handle, nullptr when the list does not hold it.
    TASAFilter* Find(hDBIFilter filter) const;

    // True when Record passes every active filter (always, when none is
    // active). RecordNumber is the row's absolute number as the cursor
    // reports it in RECProps.iPhyRecNum; row functions receive it.
    bool FilteredRecord(void* record, int32_t recordNumber);

    // The cursor's fields were rebuilt.
    void FieldsChanged();

    // A work record of Size bytes that the list keeps, for a read that was
    // given no record of its own but must still test its rows.
    void* ScratchRecord(size_t size);

  private:
    TASAFilter* At(int index) const;

    TASAFields* fields_;
    TContainer filters_;
    bool filterActive_ = false;
    std::vector<uint8_t> scratch_;
};

}  // namespace dorvane
