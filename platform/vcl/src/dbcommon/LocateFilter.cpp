// The locate filter (see vcl/DBFilter.h): one comparison per key field and value,
// joined with AND from left to right, the partial mark on the last one.
#include <vector>

#include "vcl/DBConsts.h"
#include "vcl/DBFilter.h"

namespace vcl {

TExprData CreateLocateFilter(TFilterFieldLookup lookup, const std::vector<TFilterField>& fields,
                             const Variant& values, TLocateOptions options) {
    if (fields.empty()) {
        throw EFilterExprError(SFieldNameMissing, 0);
    }
    // A locate never takes a trailing '*' as a wildcard: its values are data.
    TFilterOptions filterOptions{foNoPartialCompare};
    if (options.Contains(loCaseInsensitive)) {
        filterOptions.Include(foCaseInsensitive);
    }
    TFilterExpr expr(std::move(lookup), filterOptions);
    PExprNode root = nullptr;
    PExprNode last = nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Variant value;
        if (fields.size() == 1) {
            value = VarIsArray(values) ? values[VarArrayLowBound(values, 1)] : values;
        } else {
            value = values[VarArrayLowBound(values, 1) + static_cast<int>(i)];
        }
        last = expr.NewCompareNode(fields[i], coEQ, value);
        root = root == nullptr ? last : expr.NewNode(enOperator, coAND, Variant(), root, last);
    }
    if (options.Contains(loPartialKey) && last->FOperator == coEQ) {
        last->FPartial = true;
    }
    return expr.GetFilterData(root);
}

}  // namespace vcl
