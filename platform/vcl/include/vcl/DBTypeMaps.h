// The maps between the engine's logical field types and subtypes (vcl/BDE.h) and
// the framework's field types (vcl/DBTypes.h), as the framework's BDE support
// keeps them:
//   DataTypeMap    logical type (fldZSTRING ...) -> field type
//   BlobTypeMap    blob subtype fldstMEMO .. fldstBFILE (index subtype - fldstMEMO)
//                  -> field type
//   FldTypeMap     field type -> logical type
//   FldSubTypeMap  field type -> subtype (fldstMONEY for currency, fldstMEMO for memo,
//                  fldstFIXED for fixed-width strings, ...)
// A reader of a field descriptor takes DataTypeMap of its type, then refines it by
// subtype (blobs through BlobTypeMap, fldstMONEY to ftCurrency, ...).
#pragma once

#include <array>
#include <cstdint>

#include "vcl/BDE.h"
#include "vcl/DBTypes.h"

namespace vcl {

using TFieldMap = std::array<uint8_t, FieldTypeCount>;

inline constexpr std::array<TFieldType, MAXLOGFLDTYPES> DataTypeMap = {
    ftUnknown,    // fldUNKNOWN
    ftString,     // fldZSTRING
    ftDate,       // fldDATE
    ftBlob,       // fldBLOB
    ftBoolean,    // fldBOOL
    ftSmallint,   // fldINT16
    ftInteger,    // fldINT32
    ftFloat,      // fldFLOAT
    ftBCD,        // fldBCD
    ftBytes,      // fldBYTES
    ftTime,       // fldTIME
    ftDateTime,   // fldTIMESTAMP
    ftWord,       // fldUINT16
    ftInteger,    // fldUINT32
    ftFloat,      // fldFLOATIEEE
    ftVarBytes,   // fldVARBYTES
    ftUnknown,    // fldLOCKINFO
    ftCursor,     // fldCURSOR
    ftLargeint,   // fldINT64
    ftLargeint,   // fldUINT64
    ftADT,        // fldADT
    ftArray,      // fldARRAY
    ftReference,  // fldREF
    ftDataSet,    // fldTABLE
};

inline constexpr std::array<TFieldType, fldstBFILE - fldstMEMO + 1> BlobTypeMap = {
    ftMemo,         // fldstMEMO
    ftBlob,         // fldstBINARY
    ftFmtMemo,      // fldstFMTMEMO
    ftParadoxOle,   // fldstOLEOBJ
    ftGraphic,      // fldstGRAPHIC
    ftDBaseOle,     // fldstDBSOLEOBJ
    ftTypedBinary,  // fldstTYPEDBINARY
    ftBlob,         // fldstAUTOINC (not a blob subtype)
    ftBlob,         // fldstACCOLEOBJ
    ftBlob,         // fldstFIXED (not a blob subtype)
    ftBlob,         // fldstUNICODE
#ifndef DORVANE_VCL4
    ftOraClob,  // fldstHMEMO
    ftOraBlob,  // fldstHBINARY
#else
    ftMemo,  // fldstHMEMO: the version-4 library has no host blob types
    ftBlob,  // fldstHBINARY
#endif
    ftBlob,  // 35
    ftBlob,  // fldstBFILE
};

inline constexpr TFieldMap FldTypeMap = {
    fldUNKNOWN,    // ftUnknown
    fldZSTRING,    // ftString
    fldINT16,      // ftSmallint
    fldINT32,      // ftInteger
    fldUINT16,     // ftWord
    fldBOOL,       // ftBoolean
    fldFLOAT,      // ftFloat
    fldFLOAT,      // ftCurrency
    fldBCD,        // ftBCD
    fldDATE,       // ftDate
    fldTIME,       // ftTime
    fldTIMESTAMP,  // ftDateTime
    fldBYTES,      // ftBytes
    fldVARBYTES,   // ftVarBytes
    fldINT32,      // ftAutoInc
    fldBLOB,       // ftBlob
    fldBLOB,       // ftMemo
    fldBLOB,       // ftGraphic
    fldBLOB,       // ftFmtMemo
    fldBLOB,       // ftParadoxOle
    fldBLOB,       // ftDBaseOle
    fldBLOB,       // ftTypedBinary
    fldCURSOR,     // ftCursor
    fldZSTRING,    // ftFixedChar
    fldZSTRING,    // ftWideString
    fldINT64,      // ftLargeint
    fldADT,        // ftADT
    fldARRAY,      // ftArray
    fldREF,        // ftReference
    fldTABLE,      // ftDataSet
    fldBLOB,       // ftOraBlob
    fldBLOB,       // ftOraClob
    fldUNKNOWN,    // ftVariant
    fldUNKNOWN,    // ftInterface
    fldUNKNOWN,    // ftIDispatch
    fldZSTRING,    // ftGuid
};

inline constexpr std::array<uint16_t, FieldTypeCount> FldSubTypeMap = {
    fldstNONE,         // ftUnknown
    fldstNONE,         // ftString
    fldstNONE,         // ftSmallint
    fldstNONE,         // ftInteger
    fldstNONE,         // ftWord
    fldstNONE,         // ftBoolean
    fldstNONE,         // ftFloat
    fldstMONEY,        // ftCurrency
    fldstNONE,         // ftBCD
    fldstNONE,         // ftDate
    fldstNONE,         // ftTime
    fldstNONE,         // ftDateTime
    fldstNONE,         // ftBytes
    fldstNONE,         // ftVarBytes
    fldstAUTOINC,      // ftAutoInc
    fldstBINARY,       // ftBlob
    fldstMEMO,         // ftMemo
    fldstGRAPHIC,      // ftGraphic
    fldstFMTMEMO,      // ftFmtMemo
    fldstOLEOBJ,       // ftParadoxOle
    fldstDBSOLEOBJ,    // ftDBaseOle
    fldstTYPEDBINARY,  // ftTypedBinary
    fldstNONE,         // ftCursor
    fldstFIXED,        // ftFixedChar
    fldstUNICODE,      // ftWideString
    fldstNONE,         // ftLargeint
    fldstNONE,         // ftADT
    fldstNONE,         // ftArray
    fldstNONE,         // ftReference
    fldstNONE,         // ftDataSet
    fldstHBINARY,      // ftOraBlob
    fldstHMEMO,        // ftOraClob
    fldstNONE,         // ftVariant
    fldstNONE,         // ftInterface
    fldstNONE,         // ftIDispatch
    fldstNONE,         // ftGuid
};

}  // namespace vcl
