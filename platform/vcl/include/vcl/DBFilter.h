// The filter expression parser and the filter tree maker of the data-access
// framework. TExprParser reads a filter text ("Name = 'Smith*' and not (Age < 18)")
// into a tree of TExprNode; TFilterExpr builds such trees (also from code, for
// Locate) and writes them as one CANExpr block (vcl/BDE.h): the header, the node
// area with the root first, then the literal area with the field names and the
// constants in their logical forms. The engine evaluates that block per row.
//
// Constants take the type of the field they are compared with (a BCD field's
// constant is a TBcd, a date field's a day number); text comparisons that are
// case-insensitive (foCaseInsensitive) or partial (a trailing '*' unless
// foNoPartialCompare, or a locate's partial key) become compare nodes, every other
// comparison a two-operand node. Arithmetic, LIKE, IN and functions are parsed and
// written so that the tree stays whole, though the engine answers them with Null.
//
// A malformed text raises EFilterExprError (an EDatabaseError) whose message names
// the 1-based position of the offending character.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/BDE.h"
#include "vcl/DBTypeMaps.h"
#include "vcl/DBTypes.h"
#include "vcl/SysUtils.h"
#include "vcl/System.h"
#include "vcl/Variants.h"

namespace vcl {

class TDataSet;
class TField;

// The tree's node kinds.
enum TExprNodeKind : uint8_t { enField, enConst, enOperator, enFunc };

// The operators of the tree; their ordinals are the CANOp codes of the block.
enum TCANOperator : uint8_t {
    coNOTDEFINED,
    coISBLANK,
    coNOTBLANK,
    coEQ,
    coNE,
    coGT,
    coLT,
    coGE,
    coLE,
    coNOT,
    coAND,
    coOR,
    coTUPLE,
    coFIELD,
    coCONST,
    coMINUS,
    coADD,
    coSUB,
    coMUL,
    coDIV,
    coMOD,
    coREM,
    coSUM,
    coCOUNT,
    coMIN,
    coMAX,
    coAVG,
    coCONT,
    coUDF,
    coCONTINUE,
    coLIKE,
    coIN,
    coLIST,
    coUPPER,
    coLOWER,
    coFUNC,
    coLISTELEM,
    coASSIGN
};
static_assert(int{coASSIGN} == int{canASSIGN} && int{coLIKE} == int{canLIKE} && int{coEQ} == int{canEQ},
              "operators are the CANOp codes");

enum TParserOption : uint8_t {
    poExtSyntax,
    poAggregate,
    poDefaultExpr,
    poUseOrigNames,
    poFieldNameGiven,
    poFieldDepend
};
using TParserOptions = Set<TParserOption>;

// The filter block handed to the engine's AddFilter.
using TExprData = std::vector<uint8_t>;

// A malformed filter text or a constant that does not fit its field. Position is
// the 1-based character position in the text, 0 when the tree was built by code.
class EFilterExprError : public EDatabaseError {
  public:
    EFilterExprError(const std::string& message, int position);
    int Position() const { return position_; }

  private:
    int position_;
};

// One node. Fields: Data is the name; constants: the value; functions: the name.
struct TExprNode {
    TExprNodeKind FKind = enConst;
    bool FPartial = false;  // a text comparison that matches a prefix
    TCANOperator FOperator = coNOTDEFINED;
    Variant FData;
    TExprNode* FLeft = nullptr;
    TExprNode* FRight = nullptr;
    TFieldType FDataType = ftUnknown;  // a field's type; a constant's once it is typed
    int FDataSize = 0;                 // a field's size
    int FFieldNo = 0;                  // a field's number
    std::vector<TExprNode*> FArgs;     // function arguments; the list of IN
    std::string FText;                 // a number constant as written (exact for BCD)
    int FPosition = 0;                 // where it starts in the text (0: built by code)
};
using PExprNode = TExprNode*;

// What the tree maker needs to know of a field.
struct TFilterField {
    std::string FieldName;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int FieldNo = 0;
};
// Finds a field by name (without regard to case); false when there is none.
using TFilterFieldLookup = std::function<bool(const std::string& name, TFilterField& field)>;

// Builds trees and writes them as CANExpr blocks. It owns every node it made.
class TFilterExpr {
  public:
    // Fields are looked up among DataSet's fields.
    TFilterExpr(TDataSet* dataSet, TFilterOptions options, TParserOptions parserOptions = {},
                const std::string& fieldName = {}, const TFieldMap& fieldMap = FldTypeMap);
    TFilterExpr(TFilterFieldLookup lookup, TFilterOptions options, TParserOptions parserOptions = {},
                const std::string& fieldName = {}, const TFieldMap& fieldMap = FldTypeMap);
    TFilterExpr(const TFilterExpr&) = delete;
    TFilterExpr& operator=(const TFilterExpr&) = delete;
    virtual ~TFilterExpr();

    // A new node. For enField, Data is the field's name and the field is looked up
    // (EDatabaseError "Field 'X' not found" when there is none).
    PExprNode NewNode(TExprNodeKind kind, TCANOperator op, const Variant& data, PExprNode left,
                      PExprNode right, int position = 0);
    // Field <op> Value, with the constant typed as the field.
    PExprNode NewCompareNode(TField* field, TCANOperator op, const Variant& value);
    PExprNode NewCompareNode(const TFilterField& field, TCANOperator op, const Variant& value);
    // The block for the tree under Root.
    TExprData GetFilterData(PExprNode root);

    TDataSet* DataSet() const { return dataSet_; }
    TFilterOptions Options() const { return options_; }
    TParserOptions ParserOptions() const { return parserOptions_; }
    bool LookupField(const std::string& name, TFilterField& field) const;

  private:
    class Writer;
    TDataSet* dataSet_ = nullptr;
    TFilterFieldLookup lookup_;
    TFilterOptions options_;
    TParserOptions parserOptions_;
    std::string fieldName_;
    TFieldMap fieldMap_;
    std::vector<std::unique_ptr<TExprNode>> nodes_;
};

// Parses a filter text into its block at construction.
class TExprParser {
  public:
    TExprParser(TDataSet* dataSet, const std::string& text, TFilterOptions options,
                TParserOptions parserOptions = {}, const std::string& fieldName = {},
                const TFieldMap& fieldMap = FldTypeMap);
    TExprParser(TFilterFieldLookup lookup, const std::string& text, TFilterOptions options,
                TParserOptions parserOptions = {}, const std::string& fieldName = {},
                const TFieldMap& fieldMap = FldTypeMap);
    TExprParser(const TExprParser&) = delete;
    TExprParser& operator=(const TExprParser&) = delete;
    ~TExprParser();

    const TExprData& FilterData() const { return filterData_; }
    int DataSize() const { return static_cast<int>(filterData_.size()); }
    // The tree (owned by the parser).
    PExprNode Root() const { return root_; }

  private:
    void Parse(const std::string& text);
    std::unique_ptr<TFilterExpr> filter_;
    PExprNode root_ = nullptr;
    TExprData filterData_;
};

// The block a locate searches with: Fields[i] = Values[i] for every key field
// (one field: Values itself; several: the elements of the variant array), joined
// with AND left to right; a Null value tests for a blank field. loCaseInsensitive
// makes text keys case-insensitive; loPartialKey makes the last key a prefix.
TExprData CreateLocateFilter(TDataSet* dataSet, const std::vector<TField*>& fields, const Variant& values,
                             TLocateOptions options);
TExprData CreateLocateFilter(TFilterFieldLookup lookup, const std::vector<TFilterField>& fields,
                             const Variant& values, TLocateOptions options);

}  // namespace vcl
