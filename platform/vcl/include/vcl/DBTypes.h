// Enumerations, sets and small types of the data-access framework.
//
// These are the vocabulary shared by the dataset core, the field classes, the
// definitions, the data links, and everything built above them (parameters,
// filter parser, type maps, the components). Ordinals are those of the
// class library the components were written against, because the engine and
// the components exchange them as numbers (field types in descriptors, update
// statuses in record buffers, bookmark flags).
#pragma once

#include <cstdint>
#include <string>

#include "vcl/System.h"

namespace vcl {

// Field types, with the ordinals that field descriptors and type maps use.
// ftBlob .. ftTypedBinary is the contiguous range of blob types.
enum TFieldType : uint8_t {
    ftUnknown,      // 0
    ftString,       // 1
    ftSmallint,     // 2
    ftInteger,      // 3
    ftWord,         // 4
    ftBoolean,      // 5
    ftFloat,        // 6
    ftCurrency,     // 7
    ftBCD,          // 8
    ftDate,         // 9
    ftTime,         // 10
    ftDateTime,     // 11
    ftBytes,        // 12
    ftVarBytes,     // 13
    ftAutoInc,      // 14
    ftBlob,         // 15
    ftMemo,         // 16
    ftGraphic,      // 17
    ftFmtMemo,      // 18
    ftParadoxOle,   // 19
    ftDBaseOle,     // 20
    ftTypedBinary,  // 21
    ftCursor,       // 22
    ftFixedChar,    // 23
    ftWideString,   // 24
    ftLargeint,     // 25
    ftADT,          // 26
    ftArray,        // 27
    ftReference,    // 28
    ftDataSet,      // 29
    ftOraBlob,      // 30
    ftOraClob,      // 31
    ftVariant,      // 32
    ftInterface,    // 33
    ftIDispatch,    // 34
    ftGuid          // 35
};
inline constexpr int FieldTypeCount = ftGuid + 1;

// The display names of the field types, as messages show them.
const char* FieldTypeName(TFieldType type);

constexpr bool IsBlobFieldType(TFieldType t) {
    return t >= ftBlob && t <= ftTypedBinary;
}
constexpr bool IsObjectFieldType(TFieldType t) {
    return t == ftADT || t == ftArray || t == ftReference || t == ftDataSet;
}

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};
using TDataSetStates = Set<TDataSetState>;
inline constexpr TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
inline constexpr TDataSetStates dsWriteModes{dsEdit,   dsInsert,   dsSetKey,      dsCalcFields,
                                             dsFilter, dsNewValue, dsInternalCalc};

enum TDataEvent : uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError
};

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using TFieldKinds = Set<TFieldKind>;

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeItem : uint8_t { rmExact, rmCenter };
using TResyncMode = Set<TResyncModeItem>;

enum TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };
using TUpdateStatusSet = Set<TUpdateStatus>;
enum TUpdateRecordType : uint8_t { rtModified, rtInserted, rtDeleted, rtUnmodified };
using TUpdateRecordTypes = Set<TUpdateRecordType>;
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TUpdateMode : uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = Set<TLocateOption>;
enum TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = Set<TFilterOption>;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

#ifndef DORVANE_VCL4
enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
#else
enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed };
#endif
using TFieldAttributes = Set<TFieldAttribute>;

enum TIndexOption : uint8_t {
    ixPrimary,
    ixUnique,
    ixDescending,
    ixCaseInsensitive,
    ixExpression,
    ixNonMaintained
};
using TIndexOptions = Set<TIndexOption>;

#ifndef DORVANE_VCL4
enum TProviderFlag : uint8_t { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = Set<TProviderFlag>;
enum TAutoRefreshFlag : uint8_t { arNone, arAutoInc, arDefault };
enum TPSCommandType : uint8_t {
    ctUnknown,
    ctQuery,
    ctTable,
    ctStoredProc,
    ctSelect,
    ctInsert,
    ctUpdate,
    ctDelete,
    ctDDL
};
#endif

// The key buffers of a dataset that searches by key and range.
enum TKeyIndex : uint8_t { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

// A bookmark handed out by GetBookmark (freed with FreeBookmark) and the
// bookmark as a value (its bytes in a string), which needs no freeing.
using TBookmark = void*;
using TBookmarkStr = std::string;

// Sizes of the logical forms of field data.
inline constexpr int dsMaxStringSize = 8192;

}  // namespace vcl
