// Parameter packing: how the values of a TParams collection reach the
// engine. Every parameter becomes one field descriptor (FLDDesc) and one slot
// of a single packed record, in collection order; the engine binds them to
// the statement's "?" markers by position.
//
// The packed record holds the values one after another in the class
// library's logical forms (TParam::GetData), followed by one 2-byte null
// indicator holding FFFFh that every null parameter points at. Texts longer
// than 255 characters, memos and blobs do not travel inline: their slot is a
// 16-byte reference (the address and the byte count of a copy that the
// parameter itself keeps, TParam::NativeStr), so the record stays small and
// the value is never cut.
//
// The record's size is a 16-bit number for the engine; a parameter set whose
// record would not fit is refused with an EDatabaseError before anything is
// sent, instead of wrapping to a short buffer.
//
// Used by the query's open and ExecSQL, the database component's Execute and
// the stored procedure component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ASAAccess.h"
#include "vcl/Classes.h"
#include "vcl/DBParams.h"

namespace dorvane {

// The most bytes a packed parameter record may take (its size is 16-bit).
inline constexpr size_t kMaxParamRecordSize = 0xFFFF;
// Texts up to this length travel inline; longer ones by reference.
inline constexpr size_t kMaxInlineParamText = 255;
// Bytes of the slot of a value passed by reference.
inline constexpr int kParamReferenceSlot = 16;

// The reference that stands in a slot for a long text, a memo or a blob: the
// address of the bytes and their count. The engine reads this layout.
struct TASAParamReference {
    const char* Data;
    uint32_t Length;
};
static_assert(sizeof(TASAParamReference) <= kParamReferenceSlot);

// Bytes of the parameter's slot: 16 for a value passed by reference, else the
// class library's data size of the value (a short text: its length + 1).
int GetParamDataSize(vcl::TParam* param);

// Writes the parameter's slot (GetParamDataSize bytes) at buffer: a
// reference for long texts, memos and blobs (the parameter keeps the bytes),
// else TParam::GetData's logical form.
void GetParamData(vcl::TParam* param, void* buffer);

// The descriptors and the record of a whole collection.
struct TASAParamRecord {
    std::vector<FLDDesc> Descs;
    std::vector<uint8_t> Record;
};

// Packs every parameter of params. Raises EDatabaseError (for component) with
// SNoParameterValue for a parameter whose type maps to no engine type, and
// with a clear message when the record would pass kMaxParamRecordSize.
TASAParamRecord PackParams(vcl::TComponent* component, vcl::TParams* params);

// Packs the parameters and hands them to the statement (the facade's
// QSetParams); a non-zero result raises EASADatabaseError.
void SetQueryParams(TSQLAnywhere* engine, vcl::TComponent* component, hDBIStmt statement,
                    vcl::TParams* params);

// Whether a parameter collection is stored with its dataset: when it differs from the
// ancestor's collection (ancestor non-null), else when it holds any parameter.
bool ParamListStored(vcl::TParams* params, vcl::TParams* ancestor);

// The stored form of a parameter collection ("ParamData" of the query and
// the stored procedure): the collection as the form writer stores one (a
// collection value whose items hold DataType, Name, ParamType and, when
// bound, Value), on a stream of its own.
void WriteParamList(vcl::TStream& stream, vcl::TParams* params);
// Reads that form into params (replacing what they hold only when the whole
// list was read); a damaged list raises EDatabaseError for component, with
// the form reader's message.
void ReadParamList(vcl::TStream& stream, vcl::TParams* params, vcl::TComponent* component);

}  // namespace dorvane
