// Filters of a cursor (see ASAFilter.h): preparing a CANExpr block, evaluating
// it against a work record, and the cursor's list of filters.
#include "ASAFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "EngineErrors.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

constexpr uint32_t kNoOperand = UINT32_MAX;

enum class TNodeKind : uint8_t { Null, Operator, Compare, Field, Const };

[[noreturn]] void Malformed(const char* what) {
    throw EASAException(DBIERR_INVALIDPARAM, std::string("Filter expression is malformed: ") + what + ".");
}

template <class T>
T Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// A timestamp in float milliseconds, rounded to the millisecond; Null for a
// value that is no moment at all.
TFilterValue StampFromMs(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15) {
        return TFilterValue::Null();
    }
    return TFilterValue::Stamp(std::llround(ms));
}

}  // namespace

struct TASAFilter::TNode {
    TNodeKind Kind = TNodeKind::Null;
    int32_t Op = vcl::canNOTDEFINED;
    uint32_t Operand1 = kNoOperand;  // indices into nodes_
    uint32_t Operand2 = kNoOperand;
    bool CaseInsensitive = false;
    uint16_t PartialLength = 0;
    uint32_t Ref = 0;         // field nodes: index into refs_
    uint32_t TextBuffer = 0;  // compare nodes: offset into textBuffers_
    TFilterValue Constant;    // constant nodes
    // Operator and compare nodes: where their operands' values are read
    // (a constant, a field's value, an earlier node's result).
    const TFilterValue* Arg1 = nullptr;
    const TFilterValue* Arg2 = nullptr;
};

struct TASAFilter::TFieldRef {
    std::string Name;
    uint16_t Number = 0;          // the cursor's field, once matched
    std::vector<uint8_t> Buffer;  // the field's logical value of the current row
    TFilterValue Value;
};

// ---- preparing the block ----------------------------------------------------

TASAFilter::TASAFilter(TASAFields* fields, const vcl::CANExpr* expr, vcl::pfGENFilter function,
                       uintptr_t clientData)
    : fields_(fields), function_(function), clientData_(clientData) {
    if (expr != nullptr && expr->iTotalSize > 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(expr);
        block_.assign(bytes, bytes + expr->iTotalSize);
        Prepare();
    } else if (function_ == nullptr) {
        throw EASAException(DBIERR_INVALIDPARAM, "A filter needs an expression or a row function.");
    }
}

TASAFilter::~TASAFilter() = default;

// The two areas of a block, checked against its size when the block is
// taken: the nodes and the literals that the nodes point into.
struct TASAFilter::TAreas {
    const uint8_t* Nodes = nullptr;
    size_t NodesSize = 0;
    const uint8_t* Literals = nullptr;
    size_t LiteralsSize = 0;

    // A zero-terminated text of the literal area.
    const char* Text(uint16_t offset) const {
        if (offset >= LiteralsSize || std::memchr(Literals + offset, 0, LiteralsSize - offset) == nullptr) {
            Malformed("a text of the literal area is outside the block or has no end");
        }
        return reinterpret_cast<const char*>(Literals + offset);
    }
    // A constant of width bytes in the literal area.
    const uint8_t* Literal(uint16_t offset, size_t width) const {
        if (offset + width > LiteralsSize) {
            Malformed("a constant lies outside the block");
        }
        return Literals + offset;
    }
};

namespace {

// A node's size by its class and where its followed operands are; other
// classes have none that are followed (their values are Null).
struct TNodeShape {
    size_t Size = sizeof(vcl::CANHdr);
    size_t OperandAt[2] = {0, 0};
    int Operands = 0;
};

TNodeShape ShapeOf(int32_t nodeClass) {
    switch (nodeClass) {
        case vcl::nodeUNARY:
            return {sizeof(vcl::CANUnary), {offsetof(vcl::CANUnary, iOperand1), 0}, 1};
        case vcl::nodeBINARY:
            return {sizeof(vcl::CANBinary),
                    {offsetof(vcl::CANBinary, iOperand1), offsetof(vcl::CANBinary, iOperand2)},
                    2};
        case vcl::nodeCOMPARE:
            return {sizeof(vcl::CANCompare),
                    {offsetof(vcl::CANCompare, iOperand1), offsetof(vcl::CANCompare, iOperand2)},
                    2};
        case vcl::nodeFIELD:
            return {sizeof(vcl::CANField), {0, 0}, 0};
        case vcl::nodeCONST:
            return {sizeof(vcl::CANConst), {0, 0}, 0};
        default:
            return {};
    }
}

}  // namespace

// Checks the block, lays its nodes out in evaluation order and links each
// computed node to where its operands' values are read.
void TASAFilter::Prepare() {
    PrepareNodes(CheckAreas());
    LinkEvaluation();
}

TASAFilter::TAreas TASAFilter::CheckAreas() const {
    const size_t total = block_.size();
    if (total < sizeof(vcl::CANExpr)) {
        Malformed("the block is shorter than its header");
    }
    const auto nodeStart = Load<uint16_t>(block_.data() + offsetof(vcl::CANExpr, iNodeStart));
    const auto literalStart = Load<uint16_t>(block_.data() + offsetof(vcl::CANExpr, iLiteralStart));
    if (nodeStart < sizeof(vcl::CANExpr) || nodeStart >= total) {
        Malformed("the node area lies outside the block");
    }
    if (literalStart < sizeof(vcl::CANExpr) || literalStart > total) {
        Malformed("the literal area lies outside the block");
    }
    return {block_.data() + nodeStart, total - nodeStart, block_.data() + literalStart, total - literalStart};
}

// The walk from the root keeps its own stack, so a deep or hostile block
// cannot exhaust the machine's; a node reached twice is prepared once and
// shared. A node is visited twice: first its operands are pushed, then,
// with every operand prepared, the node itself.
void TASAFilter::PrepareNodes(const TAreas& areas) {
    constexpr int32_t kUnseen = -1;
    constexpr int32_t kOpen = -2;  // on the path from the root: its operands are in progress
    std::vector<int32_t> state(areas.NodesSize, kUnseen);
    std::vector<uint16_t> stack{0};
    while (!stack.empty()) {
        const uint16_t offset = stack.back();
        const uint8_t* node = areas.Nodes + offset;
        if (state[offset] >= 0) {
            stack.pop_back();
            continue;
        }
        if (offset + sizeof(vcl::CANHdr) > areas.NodesSize) {
            Malformed("a node lies outside the block");
        }
        const auto nodeClass = Load<int32_t>(node + offsetof(vcl::CANHdr, nodeClass));
        const TNodeShape shape = ShapeOf(nodeClass);
        if (offset + shape.Size > areas.NodesSize) {
            Malformed("a node lies outside the block");
        }
        if (state[offset] == kUnseen) {
            state[offset] = kOpen;
            // Operand 2 is pushed first, so operand 1 is prepared first.
            for (int i = shape.Operands - 1; i >= 0; --i) {
                const auto operand = Load<uint16_t>(node + shape.OperandAt[i]);
                if (operand >= areas.NodesSize) {
                    Malformed("an operand lies outside the block");
                }
                if (state[operand] == kOpen) {
                    Malformed("a node is its own operand");
                }
                if (state[operand] == kUnseen) {
                    stack.push_back(operand);
                }
            }
            continue;
        }
        uint32_t operands[2] = {kNoOperand, kNoOperand};
        for (int i = 0; i < shape.Operands; ++i) {
            operands[i] = static_cast<uint32_t>(state[Load<uint16_t>(node + shape.OperandAt[i])]);
        }
        state[offset] = static_cast<int32_t>(nodes_.size());
        nodes_.push_back(PrepareNode(node, nodeClass, operands, areas));
        stack.pop_back();
    }
}

TASAFilter::TNode TASAFilter::PrepareNode(const uint8_t* node, int32_t nodeClass,
                                          const uint32_t (&operands)[2], const TAreas& areas) {
    TNode prepared;
    prepared.Op = Load<int32_t>(node + offsetof(vcl::CANHdr, canOp));
    prepared.Operand1 = operands[0];
    prepared.Operand2 = operands[1];
    switch (nodeClass) {
        case vcl::nodeUNARY:
        case vcl::nodeBINARY:
            prepared.Kind = TNodeKind::Operator;
            break;
        case vcl::nodeCOMPARE:
            prepared.Kind = TNodeKind::Compare;
            prepared.CaseInsensitive =
                Load<uint16_t>(node + offsetof(vcl::CANCompare, bCaseInsensitive)) != 0;
            prepared.PartialLength = Load<uint16_t>(node + offsetof(vcl::CANCompare, iPartialLen));
            prepared.TextBuffer = static_cast<uint32_t>(textBuffers_.size());
            textBuffers_.resize(textBuffers_.size() + 2 * kValueTextCapacity);
            break;
        case vcl::nodeFIELD:
            prepared.Kind = TNodeKind::Field;
            prepared.Ref =
                AddFieldRef(areas.Text(Load<uint16_t>(node + offsetof(vcl::CANField, iNameOffset))));
            break;
        case vcl::nodeCONST:
            prepared.Kind = TNodeKind::Const;
            prepared.Constant = ConstantOf(node, areas);
            break;
        default:
            prepared.Kind = TNodeKind::Null;
            break;
    }
    return prepared;
}

TFilterValue TASAFilter::ConstantOf(const uint8_t* node, const TAreas& areas) {
    const auto type = Load<uint16_t>(node + offsetof(vcl::CANConst, iType));
    const auto at = Load<uint16_t>(node + offsetof(vcl::CANConst, iOffset));
    switch (type) {
        case vcl::fldZSTRING:
            return TFilterValue::String(areas.Text(at));
        case vcl::fldDATE:
            return TFilterValue::DayNumber(Load<int32_t>(areas.Literal(at, 4)));
        case vcl::fldBOOL:
            return TFilterValue::Boolean(Load<uint16_t>(areas.Literal(at, 2)) != 0);
        case vcl::fldINT16:
            return TFilterValue::Integer(Load<int16_t>(areas.Literal(at, 2)));
        case vcl::fldUINT16:
            return TFilterValue::Integer(Load<uint16_t>(areas.Literal(at, 2)));
        case vcl::fldINT32:
            return TFilterValue::Integer(Load<int32_t>(areas.Literal(at, 4)));
        case vcl::fldUINT32:
            return TFilterValue::Integer(Load<uint32_t>(areas.Literal(at, 4)));
        case vcl::fldINT64:
            return TFilterValue::Integer(Load<int64_t>(areas.Literal(at, 8)));
        case vcl::fldFLOAT:
            return TFilterValue::Floating(Load<double>(areas.Literal(at, 8)));
        case vcl::fldTIME:
            return TFilterValue::TimeOfDay(Load<int32_t>(areas.Literal(at, 4)));
        case vcl::fldTIMESTAMP:
            return StampFromMs(Load<double>(areas.Literal(at, 8)));
        case vcl::fldBCD:
            // TBcd is a packed record: it may be read in place.
            return TFilterValue::Decimal(
                reinterpret_cast<const vcl::TBcd*>(areas.Literal(at, sizeof(vcl::TBcd))));
        default:
            return TFilterValue::Null();
    }
}

// Constants and fields are read where they are kept; only operator and
// compare nodes compute a value per row, in evaluation order.
void TASAFilter::LinkEvaluation() {
    values_.resize(nodes_.size());
    static const TFilterValue kNull = TFilterValue::Null();
    static const TFilterValue kUnassigned = TFilterValue::Unassigned();
    auto valueOf = [&](uint32_t k) -> const TFilterValue* {
        if (k == kNoOperand) {
            return &kUnassigned;
        }
        const TNode& n = nodes_[k];
        switch (n.Kind) {
            case TNodeKind::Null:
                return &kNull;
            case TNodeKind::Const:
                return &n.Constant;
            case TNodeKind::Field:
                return &refs_[n.Ref].Value;
            case TNodeKind::Operator:
            case TNodeKind::Compare:
                break;
        }
        return &values_[k];
    };
    for (size_t i = 0; i < nodes_.size(); ++i) {
        TNode& n = nodes_[i];
        if (n.Kind == TNodeKind::Operator || n.Kind == TNodeKind::Compare) {
            n.Arg1 = valueOf(n.Operand1);
            n.Arg2 = valueOf(n.Operand2);
            steps_.push_back(static_cast<uint32_t>(i));
        }
    }
    root_ = valueOf(static_cast<uint32_t>(nodes_.size() - 1));
}

uint16_t TASAFilter::AddFieldRef(const char* name) {
    for (size_t i = 0; i < refs_.size(); ++i) {
        if (vcl::SameText(refs_[i].Name, name)) {
            return static_cast<uint16_t>(i);
        }
    }
    refs_.emplace_back();
    refs_.back().Name = name;
    return static_cast<uint16_t>(refs_.size() - 1);
}

// Matches the names with the cursor's fields when the fields have changed
// since the last match, and sizes each field's read buffer for the widest
// logical value the field can give.
bool TASAFilter::Resolve() {
    if (fields_ == nullptr) {
        return false;
    }
    const int count = fields_->Count();
    if (count == resolvedCount_) {
        return resolved_;
    }
    resolvedCount_ = count;
    resolved_ = true;
    for (TFieldRef& ref : refs_) {
        ref.Number = fields_->GetFieldNumber(ref.Name);
        if (ref.Number == 0) {
            resolved_ = false;
            continue;
        }
        const TASAField* field = fields_->GetField(ref.Number);
        const size_t size = std::max<size_t>({size_t{field->NativeSize()} + 1, size_t{field->DataSize()} + 1,
                                              sizeof(vcl::TBcd), sizeof(double)});
        ref.Buffer.assign(size, 0);
    }
    return resolved_;
}

// The field's value in Record, read as the cursor's GetField reads it.
void TASAFilter::ReadField(TFieldRef& ref, void* record) {
    TASAField* field = fields_->GetField(ref.Number);
    field->SetBuffer(record);
    ref.Value = TFilterValue::Null();
    if (field->FieldNull()) {
        return;
    }
    int32_t blank = 0;
    uint8_t* value = ref.Buffer.data();
    AdjustNativeField(field, field->FieldValue(), value, blank);
    if (blank != 0) {
        return;
    }
    switch (field->FieldType()) {
        case vcl::fldZSTRING:
            ref.Value = TFilterValue::String(
                std::string_view(reinterpret_cast<const char*>(value),
                                 strnlen(reinterpret_cast<const char*>(value), ref.Buffer.size())));
            break;
        case vcl::fldDATE:
            ref.Value = TFilterValue::DayNumber(Load<int32_t>(value));
            break;
        case vcl::fldBOOL:
            ref.Value = TFilterValue::Boolean(Load<uint16_t>(value) != 0);
            break;
        case vcl::fldINT16:
            ref.Value = TFilterValue::Integer(Load<int16_t>(value));
            break;
        case vcl::fldINT32:
            ref.Value = TFilterValue::Integer(Load<int32_t>(value));
            break;
        case vcl::fldFLOAT:
            ref.Value = TFilterValue::Floating(Load<double>(value));
            break;
        case vcl::fldTIME:
            ref.Value = TFilterValue::TimeOfDay(Load<int32_t>(value));
            break;
        case vcl::fldTIMESTAMP:
            ref.Value = StampFromMs(Load<double>(value));
            break;
        case vcl::fldBCD:
            ref.Value = TFilterValue::Decimal(reinterpret_cast<const vcl::TBcd*>(value));
            break;
        default:
            break;  // blobs and the rest have no value here
    }
}

// ---- evaluation -----------------------------------------------------------------

// Texts compared whole, or by their first PartialLength bytes when that is
// above 0, case-folded when the node asks for it; other values by their text
// forms. A Null operand makes the comparison Null.
TFilterValue TASAFilter::CompareNode(const TNode& node, const TFilterValue& v1, const TFilterValue& v2) {
    if (v1.IsNull() || v2.IsNull()) {
        return TFilterValue::Null();
    }
    char* buffer = textBuffers_.data() + node.TextBuffer;
    const std::optional<std::string_view> t1 = TextOf(v1, buffer);
    const std::optional<std::string_view> t2 = TextOf(v2, buffer + kValueTextCapacity);
    if (!t1 || !t2) {
        return TFilterValue::Null();
    }
    return ComparisonResult(node.Op, CompareTexts(*t1, *t2, node.CaseInsensitive, node.PartialLength));
}

TVerdict TASAFilter::GetFilterResult(void* record, int32_t recordNumber) {
    if (!active_) {
        return TVerdict::False;
    }
    try {
        if (block_.empty()) {
            return function_(clientData_, record, recordNumber) != 0 ? TVerdict::True : TVerdict::False;
        }
        if (record == nullptr || !Resolve()) {
            return TVerdict::False;
        }
        for (TFieldRef& ref : refs_) {
            ReadField(ref, record);
        }
        TFilterClock clock;
        for (const uint32_t i : steps_) {
            const TNode& node = nodes_[i];
            values_[i] = node.Kind == TNodeKind::Operator
                             ? PerformCANOp(node.Op, *node.Arg1, *node.Arg2, clock)
                             : CompareNode(node, *node.Arg1, *node.Arg2);
        }
        const TFilterValue& root = *root_;
        if (root.Kind != TValueKind::Bool) {
            return TVerdict::Unknown;
        }
        return root.Bool ? TVerdict::True : TVerdict::False;
    } catch (const std::exception&) {
        return TVerdict::False;
    }
}

// ---- the cursor's list ----------------------------------------------------------

TASAFilterList::TASAFilterList(TASAFields* fields) : fields_(fields) {}

TASAFilterList::~TASAFilterList() = default;

TASAFilter* TASAFilterList::At(int index) const {
    return static_cast<TASAFilter*>(filters_.iGet(index));
}

TASAFilter* TASAFilterList::Find(hDBIFilter filter) const {
    if (filter == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < filters_.GetCount(); ++i) {
        TASAFilter* f = At(i);
        if (static_cast<hDBIFilter>(f) == filter) {
            return f;
        }
    }
    return nullptr;
}

hDBIFilter TASAFilterList::AddFilter(uintptr_t clientData, uint16_t /*priority*/, bool /*canAbort*/,
                                     const vcl::CANExpr* expr, vcl::pfGENFilter function) {
    auto filter = std::make_unique<TASAFilter>(fields_, expr, function, clientData);
    filters_.AppendItem(filter.get());
    TASAFilter* added = filter.release();
    UpdateFilterStatus();
    return added;
}

void TASAFilterList::DropFilter(hDBIFilter filter) {
    if (filter == nullptr) {
        filters_.FreeAll();
    } else {
        TASAFilter* f = Find(filter);
        if (f == nullptr) {
            return;
        }
        filters_.iFree(filters_.IndexOf(f));
    }
    UpdateFilterStatus();
}

void TASAFilterList::ActivateFilter(hDBIFilter filter) {
    if (filter == nullptr) {
        for (int i = 0; i < filters_.GetCount(); ++i) {
            At(i)->SetActive(true);
        }
    } else {
        TASAFilter* f = Find(filter);
        if (f == nullptr) {
            throw EASAException(vcl::DBIERR_NOSUCHFILTER);
        }
        f->SetActive(true);
    }
    UpdateFilterStatus();
}

void TASAFilterList::DeactivateFilter(hDBIFilter filter) {
    if (filter == nullptr) {
        for (int i = 0; i < filters_.GetCount(); ++i) {
            At(i)->SetActive(false);
        }
    } else {
        TASAFilter* f = Find(filter);
        if (f == nullptr) {
            throw EASAException(vcl::DBIERR_NOSUCHFILTER);
        }
        f->SetActive(false);
    }
    UpdateFilterStatus();
}

void TASAFilterList::UpdateFilterStatus() {
    filterActive_ = false;
    for (int i = 0; i < filters_.GetCount() && !filterActive_; ++i) {
        filterActive_ = At(i)->Active();
    }
}

bool TASAFilterList::FilteredRecord(void* record, int32_t recordNumber) {
    if (!filterActive_) {
        return true;
    }
    for (int i = 0; i < filters_.GetCount(); ++i) {
        TASAFilter* f = At(i);
        if (f->Active() && f->GetFilterResult(record, recordNumber) != TVerdict::True) {
            return false;
        }
    }
    return true;
}

void TASAFilterList::FieldsChanged() {
    for (int i = 0; i < filters_.GetCount(); ++i) {
        At(i)->FieldsChanged();
    }
}

void* TASAFilterList::ScratchRecord(size_t size) {
    if (scratch_.size() < size) {
        scratch_.resize(size, 0);
    }
    return scratch_.data();
}

}  // namespace dorvane
