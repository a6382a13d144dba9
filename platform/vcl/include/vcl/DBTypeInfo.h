// Run-time names of the data-access framework's enumerations, and the published
// properties that every dataset class republishes (the framework keeps them public on
// TDataSet; each descendant that appears on forms publishes them, as the class library's
// own datasets do):
//
//   const vcl::Published<TMyDataSet, TDataSet> kProps{vcl::DataSetPublished(), {
//       vcl::Prop("TableName", &TMyDataSet::TableName, &TMyDataSet::SetTableName),
//   }};
#pragma once

#include <vector>

#include "vcl/DBTypes.h"
#include "vcl/TypInfo.h"

namespace vcl {

DORVANE_ENUM_INFO(TFieldType, ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
                  ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
                  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
                  ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface,
                  ftIDispatch, ftGuid);
DORVANE_ENUM_INFO(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate);
DORVANE_ENUM_INFO(TFilterOption, foCaseInsensitive, foNoPartialCompare);
DORVANE_ENUM_INFO(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained);
DORVANE_ENUM_INFO(TUpdateMode, upWhereAll, upWhereChanged, upWhereKeyOnly);
#ifndef DORVANE_VCL4
DORVANE_ENUM_INFO(TFieldAttribute, faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed);
DORVANE_ENUM_INFO(TProviderFlag, pfInUpdate, pfInWhere, pfInKey, pfHidden);
DORVANE_ENUM_INFO(TAutoRefreshFlag, arNone, arAutoInc, arDefault);
#else
DORVANE_ENUM_INFO(TFieldAttribute, faHiddenCol, faReadonly, faRequired, faLink, faUnNamed);
#endif

// Active, AutoCalcFields, Filter, Filtered, FilterOptions, ObjectView and the dataset
// events, in the order the class library's datasets publish them.
std::vector<TPropInfo> DataSetPublished();

}  // namespace vcl
