// TFilterExpr (see vcl/DBFilter.h): the nodes of a filter tree and the writer
// that lays a tree out as one CANExpr block.
//
// Block layout: the 10-byte header; the node area from offset 10, nodes in
// preorder so that the root comes first, node references counted from the start
// of the node area; then, from the next multiple of 8, the literal area with the
// zero-terminated field and function names and the constants' values, each value
// aligned to its width so that a reader may load it directly. Everything is
// little-endian, as the engine reads it.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "FilterConstants.h"
#include "vcl/DBConsts.h"
#include "vcl/DBFilter.h"

namespace vcl {
namespace detail {
// Field look-up among a dataset's fields (DataSetFilter.cpp).
bool LookupDataSetField(TDataSet* dataSet, const std::string& name, TFilterField& field);
}  // namespace detail

namespace {

// Builds filter trees and writes them out as one block of bytes. NewNode and NewCompareNode create
// nodes that the TFilterExpr owns and that refer to each other by plain pointers, so a tree is
// usable only while its TFilterExpr lives. GetFilterData gives the root to a Writer, whose PutNode
// walks the tree recursively and fills two buffers, one for nodes and one for literals; Write then
// joins them behind the header. This limit bounds that recursion, so a tree nested too deeply
// raises an error before it can go on without end.
constexpr int MaxTreeDepth = 10000;

// Names the same types that TypedConstant stores as text; the two lists must stay in step, because
// PutComparison hands a shortened text only to these types.
bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo ||
           type == ftFmtMemo || type == ftGuid;
}

// Position 0 leaves the position out of the message, as the size belongs to the whole expression
// and not to one node.
[[noreturn]] void TooLong() {
    throw EFilterExprError("Filter expression too long", 0);
}

[[noreturn]] void Malformed(const TExprNode* node) {
    throw EFilterExprError("Incorrectly formed filter expression", node != nullptr ? node->FPosition : 0);
}

}  // namespace

// Only a position above 0 is added to the message, as in "... at position 7"; position_ keeps the
// number as given.
EFilterExprError::EFilterExprError(const std::string& message, int position)
    : EDatabaseError(position > 0 ? Format("%s at position %d", message, position) : message),
      position_(position) {}

// ---------------------------------------------------------------------------------------
// The block writer

class TFilterExpr::Writer {
  public:
    explicit Writer(const TFilterExpr& owner) : owner_(owner) {}

    // Meant for one call per Writer, since the buffers and the node count are not cleared.
    TExprData Write(PExprNode root) {
        if (root == nullptr) {
            Malformed(nullptr);
        }
        // Must come first: the start of the literal area and the total size are known only when
        // all nodes are written. The root lands at node offset 0.
        PutNode(root, 0);
        const std::size_t nodeStart = CANEXPRSIZE;
        // Rounds up to a multiple of 8. With 48 bytes of nodes after the 10-byte header the nodes
        // end at 58, and (58 + 7) / 8 * 8 gives 64.
        const std::size_t literalStart = (nodeStart + nodes_.size() + 7) / 8 * 8;
        const std::size_t total = literalStart + literals_.size();
        // The header holds sizes and offsets in 16 bits, so a larger block could not be described.
        if (total > 0xFFFF) {
            TooLong();
        }
        // Filled with zeros, so the gap before the literals has a fixed content and equal trees
        // give equal blocks.
        TExprData data(total, 0);
        CANExpr header{};
        header.iVer = CANEXPRVERSION;
        header.iTotalSize = static_cast<uint16_t>(total);
        header.iNodes = static_cast<uint16_t>(nodeCount_);
        header.iNodeStart = static_cast<uint16_t>(nodeStart);
        header.iLiteralStart = static_cast<uint16_t>(literalStart);
        std::memcpy(data.data(), &header, sizeof header);
        std::memcpy(data.data() + nodeStart, nodes_.data(), nodes_.size());
        if (!literals_.empty()) {
            std::memcpy(data.data() + literalStart, literals_.data(), literals_.size());
        }
        return data;
    }

  private:
    // Appends a node of the class with room for Words 16-bit fields after the common
    // header; returns its node-area offset.
    uint16_t Reserve(NODEClass nodeClass, int32_t op, int words) {
        const std::size_t offset = nodes_.size();
        const std::size_t size = CANHDRSIZE + 2 * static_cast<std::size_t>(words);
        // Counts the block header as well, so the offset returned below is sure to fit in 16 bits.
        if (offset + size + CANEXPRSIZE > 0xFFFF) {
            TooLong();
        }
        // May move the buffer, which is why nodes are referred to by offset and not by pointer.
        // The new words start as 0, and PutList relies on that for the end of its chain.
        nodes_.resize(offset + size, 0);
        const int32_t cls = nodeClass;
        std::memcpy(nodes_.data() + offset, &cls, 4);
        std::memcpy(nodes_.data() + offset + 4, &op, 4);
        ++nodeCount_;
        return static_cast<uint16_t>(offset);
    }

    // Index counts the 16-bit fields after the common header and must lie within the words asked
    // for in Reserve. Parents use this to fill in a child's offset once the child is written.
    void SetWord(uint16_t node, int index, uint16_t value) {
        std::memcpy(nodes_.data() + node + CANHDRSIZE + 2 * index, &value, 2);
    }

    uint16_t PutLiteral(const void* data, std::size_t size, std::size_t align) {
        // Rounds up to the alignment, which must not be 0: with 5 bytes in use and an alignment of
        // 4, the value goes to offset 8. This also holds within the whole block, because the
        // literal area starts on a multiple of 8.
        std::size_t offset = (literals_.size() + align - 1) / align * align;
        if (offset + size > 0xFFFF) {
            TooLong();
        }
        literals_.resize(offset + size, 0);
        // An empty buffer's data pointer may be null, and memcpy must not be given one.
        if (size > 0) {
            std::memcpy(literals_.data() + offset, data, size);
        }
        return static_cast<uint16_t>(offset);
    }

    // The extra byte takes in the terminating zero. A field used twice has its name stored twice.
    uint16_t PutName(const std::string& name) { return PutLiteral(name.c_str(), name.size() + 1, 1); }

    uint16_t PutConstValue(const detail::TConstValue& value) {
        if (value.IsNull) {
            return Reserve(nodeNULL, canNOTDEFINED, 0);
        }
        const uint16_t node = Reserve(nodeCONST, canCONST, 3);
        // Tested before the length is narrowed to 16 bits, where a longer value would be cut
        // without notice.
        if (value.Bytes.size() > 0xFFFF) {
            TooLong();
        }
        const uint16_t offset = PutLiteral(value.Bytes.data(), value.Bytes.size(), value.Align);
        SetWord(node, 0, value.Type);
        // The length counts the terminator of a text, so "abc" is recorded as 4.
        SetWord(node, 1, static_cast<uint16_t>(value.Bytes.size()));
        SetWord(node, 2, offset);
        return node;
    }

    // A constant in the type of the field it is compared with.
    uint16_t PutTypedConst(PExprNode constant, PExprNode field) {
        return PutConstValue(detail::TypedConstant(*constant, field->FDataType, VarToStr(field->FData),
                                                   owner_.fieldMap_, nullptr));
    }

    // Each case reserves its own node before it writes its children, which gives the preorder
    // layout; the children's offsets are set afterwards. A missing operand arrives here as a null
    // node and is reported as malformed.
    uint16_t PutNode(PExprNode node, int depth) {
        if (node == nullptr || depth > MaxTreeDepth) {
            Malformed(node);
        }
        switch (node->FKind) {
            case enField: {
                const uint16_t result = Reserve(nodeFIELD, canFIELD, 2);
                const uint16_t name = PutName(VarToStr(node->FData));
                SetWord(result, 0, static_cast<uint16_t>(node->FFieldNo));
                SetWord(result, 1, name);
                return result;
            }
            case enConst:
                return PutConstValue(detail::NaturalConstant(*node));
            case enFunc: {
                const uint16_t result = Reserve(nodeFUNC, canFUNC, 2);
                SetWord(result, 0, PutName(VarToStr(node->FData)));
                // 0 can stand for "no arguments" because offset 0 belongs to the root, so no list
                // element can start there.
                SetWord(result, 1, node->FArgs.empty() ? 0 : PutList(node->FArgs, nullptr, depth + 1));
                return result;
            }
            case enOperator:
                break;
        }
        switch (node->FOperator) {
            case coISBLANK:
            case coNOTBLANK:
            case coNOT:
            case coMINUS:
            case coUPPER:
            case coLOWER: {
                const uint16_t result = Reserve(nodeUNARY, node->FOperator, 1);
                SetWord(result, 0, PutNode(node->FLeft, depth + 1));
                return result;
            }
            case coEQ:
            case coNE:
            case coLT:
            case coGT:
            case coLE:
            case coGE:
                return PutComparison(node, depth);
            case coIN: {
                // An empty list would give PutList nothing to point at, and its result 0 would
                // refer to the root.
                if (node->FArgs.empty()) {
                    Malformed(node);
                }
                const uint16_t result = Reserve(nodeBINARY, canIN, 2);
                SetWord(result, 0, PutNode(node->FLeft, depth + 1));
                // Only a plain field on the left gives the list items a type; after UPPER(Name) IN
                // (...) they keep their own types.
                PExprNode field =
                    node->FLeft != nullptr && node->FLeft->FKind == enField ? node->FLeft : nullptr;
                SetWord(result, 1, PutList(node->FArgs, field, depth + 1));
                return result;
            }
            case coNOTDEFINED:
                Malformed(node);
            default: {
                // AND, OR, arithmetic, LIKE and the rest take two operands.
                const uint16_t result = Reserve(nodeBINARY, node->FOperator, 2);
                SetWord(result, 0, PutNode(node->FLeft, depth + 1));
                SetWord(result, 1, PutNode(node->FRight, depth + 1));
                return result;
            }
        }
    }

    // A chain of list elements, each holding one operand; constants take the type of
    // Field when one is given (the list of "Field IN (...)").
    uint16_t PutList(const std::vector<PExprNode>& items, PExprNode field, int depth) {
        uint16_t first = 0;
        uint16_t previous = 0;
        bool havePrevious = false;
        for (PExprNode item : items) {
            if (item == nullptr) {
                Malformed(nullptr);
            }
            // The element is reserved before its operand, so the operand's nodes lie between two
            // elements and the next element's offset is not yet known. It is linked in on the next
            // pass; the last link stays 0.
            const uint16_t element = Reserve(nodeLISTELEM, canLISTELEM, 2);
            // Null has no typed form, so it goes through PutNode and becomes a Null node. Items
            // that are not constants take the same way.
            const uint16_t operand = field != nullptr && item->FKind == enConst && !VarIsNull(item->FData)
                                         ? PutTypedConst(item, field)
                                         : PutNode(item, depth + 1);
            SetWord(element, 0, operand);
            if (havePrevious) {
                SetWord(previous, 1, element);
            } else {
                first = element;
            }
            previous = element;
            havePrevious = true;
        }
        return first;
    }

    // Chooses between three forms: a plain binary node when no field meets a non-null constant, a
    // compare node for partial or case-insensitive text, and otherwise a binary node with the
    // constant converted to the field's type.
    uint16_t PutComparison(PExprNode node, int depth) {
        PExprNode left = node->FLeft;
        PExprNode right = node->FRight;
        if (left == nullptr || right == nullptr) {
            Malformed(node);
        }
        PExprNode field = nullptr;
        PExprNode constant = nullptr;
        // The constant may stand on either side. The operands are later written in their original
        // order, so 5 < Qty needs no change of operator.
        if (left->FKind == enField && right->FKind == enConst) {
            field = left;
            constant = right;
        } else if (right->FKind == enField && left->FKind == enConst) {
            field = right;
            constant = left;
        }
        if (field == nullptr || VarIsNull(constant->FData) || VarIsEmpty(constant->FData)) {
            const uint16_t result = Reserve(nodeBINARY, node->FOperator, 2);
            SetWord(result, 0, PutNode(left, depth + 1));
            SetWord(result, 1, PutNode(right, depth + 1));
            return result;
        }
        if (IsTextType(field->FDataType) && (node->FOperator == coEQ || node->FOperator == coNE)) {
            std::string text = VarToStr(constant->FData);
            bool partial = node->FPartial;
            // 'Sm*' becomes the partial key "Sm". A lone '*' is too short to count and is compared
            // as it stands, as is every text when foNoPartialCompare is set. A node already marked
            // FPartial keeps its text whole, a final '*' included.
            if (!partial && !owner_.options_.Contains(foNoPartialCompare) && text.size() > 1 &&
                text.back() == '*') {
                text.pop_back();
                partial = true;
            }
            const bool caseInsensitive = owner_.options_.Contains(foCaseInsensitive);
            // The compare node matches no empty text, so an empty constant is compared
            // exactly, which is what it asks for with or without case folding.
            if ((partial || caseInsensitive) && !text.empty()) {
                const uint16_t result = Reserve(nodeCOMPARE, node->FOperator, 4);
                SetWord(result, 0, caseInsensitive ? 1 : 0);
                // The number of bytes to match, without the terminator: 2 for "Sm", and 0 when the
                // whole value counts. The cap only keeps the cast in range; a text that long is
                // refused when its constant is written.
                SetWord(result, 1,
                        partial ? static_cast<uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)) : 0);
                const auto putSide = [&](PExprNode side) -> uint16_t {
                    if (side == field) {
                        return PutNode(field, depth + 1);
                    }
                    // Passes the shortened text, because constant->FData still ends in the '*'.
                    return PutConstValue(detail::TypedConstant(
                        *constant, field->FDataType, VarToStr(field->FData), owner_.fieldMap_, &text));
                };
                SetWord(result, 2, putSide(left));
                SetWord(result, 3, putSide(right));
                return result;
            }
        }
        const uint16_t result = Reserve(nodeBINARY, node->FOperator, 2);
        // Just one side is the field here, so the other must be the constant.
        SetWord(result, 0, left == field ? PutNode(field, depth + 1) : PutTypedConst(constant, field));
        SetWord(result, 1, right == field ? PutNode(field, depth + 1) : PutTypedConst(constant, field));
        return result;
    }

    const TFilterExpr& owner_;
    std::vector<uint8_t> nodes_;
    std::vector<uint8_t> literals_;
    int nodeCount_ = 0;
};

// ---------------------------------------------------------------------------------------
// TFilterExpr

TFilterExpr::TFilterExpr(TDataSet* dataSet, TFilterOptions options, TParserOptions parserOptions,
                         const std::string& fieldName, const TFieldMap& fieldMap)
    : dataSet_(dataSet),
      options_(options),
      parserOptions_(parserOptions),
      fieldName_(fieldName),
      fieldMap_(fieldMap) {}

TFilterExpr::TFilterExpr(TFilterFieldLookup lookup, TFilterOptions options, TParserOptions parserOptions,
                         const std::string& fieldName, const TFieldMap& fieldMap)
    : lookup_(std::move(lookup)),
      options_(options),
      parserOptions_(parserOptions),
      fieldName_(fieldName),
      fieldMap_(fieldMap) {}

TFilterExpr::~TFilterExpr() = default;

// A lookup function takes precedence over the dataset. With neither of them no field is found, and
// NewNode then raises an error for each field name.
bool TFilterExpr::LookupField(const std::string& name, TFilterField& field) const {
    if (lookup_) {
        return lookup_(name, field);
    }
    return dataSet_ != nullptr && detail::LookupDataSetField(dataSet_, name, field);
}

PExprNode TFilterExpr::NewNode(TExprNodeKind kind, TCANOperator op, const Variant& data, PExprNode left,
                               PExprNode right, int position) {
    auto node = std::make_unique<TExprNode>();
    node->FKind = kind;
    node->FOperator = op;
    node->FData = data;
    node->FLeft = left;
    node->FRight = right;
    node->FPosition = position;
    if (kind == enField) {
        TFilterField field;
        const std::string name = VarToStr(data);
        if (!LookupField(name, field)) {
            throw EFilterExprError(Format(SFieldNotFound, name), position);
        }
        // Takes the name as the lookup returns it, which may differ from what was typed; this is
        // the name written to the block.
        node->FData = Variant(field.FieldName);
        node->FDataType = field.DataType;
        node->FDataSize = field.Size;
        node->FFieldNo = field.FieldNo;
    }
    // Added only after the field is found, so a failed lookup leaves no node behind. The list
    // holds owning pointers, so it can grow without moving the nodes that earlier calls returned.
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

// Builds the field node by hand from the description given, without LookupField, so it also works
// when there is neither a dataset nor a lookup function.
PExprNode TFilterExpr::NewCompareNode(const TFilterField& field, TCANOperator op, const Variant& value) {
    auto fieldNode = std::make_unique<TExprNode>();
    fieldNode->FKind = enField;
    fieldNode->FData = Variant(field.FieldName);
    fieldNode->FDataType = field.DataType;
    fieldNode->FDataSize = field.Size;
    fieldNode->FFieldNo = field.FieldNo;
    PExprNode fieldPtr = fieldNode.get();
    nodes_.push_back(std::move(fieldNode));
    // Comparing with Null asks whether the field is blank.
    if (VarIsNull(value) || VarIsEmpty(value)) {
        // Only coNE asks for "not blank"; every other operator, coLT for example, becomes a test
        // for blank.
        return NewNode(enOperator, op == coNE ? coNOTBLANK : coISBLANK, Variant(), fieldPtr, nullptr);
    }
    PExprNode constant = NewNode(enConst, coNOTDEFINED, value, nullptr, nullptr);
    constant->FDataType = field.DataType;
    constant->FDataSize = field.Size;
    return NewNode(enOperator, op, Variant(), fieldPtr, constant);
}

// A new Writer for each call starts with empty buffers, so the same tree can be written again.
TExprData TFilterExpr::GetFilterData(PExprNode root) {
    return Writer(*this).Write(root);
}

}  // namespace vcl
