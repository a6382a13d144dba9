// The dataset side of the filter tree maker (see vcl/DBFilter.h): fields looked up
// among a dataset's fields, compare nodes from TField objects, and the locate
// filter from TField key fields.
#include <vector>

#include "vcl/DB.h"
#include "vcl/DBConsts.h"
#include "vcl/DBFilter.h"

namespace vcl {
namespace detail {

bool LookupDataSetField(TDataSet* dataSet, const std::string& name, TFilterField& field) {
    const TField* found = dataSet->FindField(name);
    if (found == nullptr) {
        return false;
    }
    field.FieldName = found->FieldName();
    field.DataType = found->DataType();
    field.Size = found->Size();
    field.FieldNo = found->FieldNo();
    return true;
}

}  // namespace detail

namespace {

TFilterField DescribeField(const TField* field) {
    TFilterField result;
    result.FieldName = field->FieldName();
    result.DataType = field->DataType();
    result.Size = field->Size();
    result.FieldNo = field->FieldNo();
    return result;
}

}  // namespace

PExprNode TFilterExpr::NewCompareNode(TField* field, TCANOperator op, const Variant& value) {
    if (field == nullptr) {
        throw EFilterExprError(SFieldNameMissing, 0);
    }
    return NewCompareNode(DescribeField(field), op, value);
}

TExprData CreateLocateFilter(TDataSet* dataSet, const std::vector<TField*>& fields, const Variant& values,
                             TLocateOptions options) {
    std::vector<TFilterField> described;
    described.reserve(fields.size());
    for (const TField* field : fields) {
        if (field == nullptr) {
            throw EFilterExprError(SFieldNameMissing, 0);
        }
        described.push_back(DescribeField(field));
    }
    TFilterFieldLookup lookup = [dataSet](const std::string& name, TFilterField& field) {
        return dataSet != nullptr && detail::LookupDataSetField(dataSet, name, field);
    };
    return CreateLocateFilter(lookup, described, values, options);
}

}  // namespace vcl
