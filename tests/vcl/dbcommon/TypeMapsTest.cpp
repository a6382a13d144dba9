// The type maps: every field type that has an engine type comes back to itself
// through the engine's type and subtype, and every engine type reaches a field type
// that maps back to it, apart from the pairs that the engine knows as one.
#include <gtest/gtest.h>

#include "vcl/DBTypeMaps.h"

namespace {

using namespace vcl;

// How a reader of a field descriptor turns type and subtype into a field type.
TFieldType FromEngine(uint16_t type, uint16_t subType) {
    if (type == fldBLOB && subType >= fldstMEMO && subType <= fldstBFILE) {
        return BlobTypeMap[subType - fldstMEMO];
    }
    if (type == fldFLOAT && subType == fldstMONEY) {
        return ftCurrency;
    }
    if (type == fldINT32 && subType == fldstAUTOINC) {
        return ftAutoInc;
    }
    if (type == fldZSTRING && subType == fldstFIXED) {
        return ftFixedChar;
    }
    if (type == fldZSTRING && subType == fldstUNICODE) {
        return ftWideString;
    }
    return type < MAXLOGFLDTYPES ? DataTypeMap[type] : ftUnknown;
}

TEST(TypeMaps, FieldTypesRoundTrip) {
    for (int i = 0; i < FieldTypeCount; ++i) {
        const auto type = static_cast<TFieldType>(i);
        const uint16_t engineType = FldTypeMap[type];
        if (engineType == fldUNKNOWN) {
            EXPECT_TRUE(type == ftUnknown || type == ftVariant || type == ftInterface || type == ftIDispatch)
                << FieldTypeName(type);
            continue;
        }
        TFieldType expected = type;
        if (type == ftGuid) {
            expected = ftString;  // the engine has no GUID type: it travels as text
        }
#ifdef DORVANE_VCL4
        if (type == ftOraBlob)
            expected = ftBlob;
        if (type == ftOraClob)
            expected = ftMemo;
#endif
        EXPECT_EQ(FromEngine(engineType, FldSubTypeMap[type]), expected) << FieldTypeName(type);
    }
}

TEST(TypeMaps, EngineTypesRoundTrip) {
    for (uint16_t type = 0; type < MAXLOGFLDTYPES; ++type) {
        const TFieldType fieldType = DataTypeMap[type];
        uint16_t expected = type;
        switch (type) {
            case fldUINT32:
                expected = fldINT32;
                break;
            case fldUINT64:
                expected = fldINT64;
                break;
            case fldFLOATIEEE:
                expected = fldFLOAT;
                break;
            case fldLOCKINFO:
                expected = fldUNKNOWN;
                break;
            default:
                break;
        }
        EXPECT_EQ(FldTypeMap[fieldType], expected) << type;
    }
}

TEST(TypeMaps, EntriesTheComponentsRelyOn) {
    EXPECT_EQ(DataTypeMap[fldZSTRING], ftString);
    EXPECT_EQ(DataTypeMap[fldINT16], ftSmallint);
    EXPECT_EQ(DataTypeMap[fldTIMESTAMP], ftDateTime);
    EXPECT_EQ(BlobTypeMap[fldstMEMO - fldstMEMO], ftMemo);
    EXPECT_EQ(BlobTypeMap[fldstGRAPHIC - fldstMEMO], ftGraphic);
    EXPECT_EQ(FldTypeMap[ftMemo], fldBLOB);
    EXPECT_EQ(FldSubTypeMap[ftMemo], fldstMEMO);
    EXPECT_EQ(FldTypeMap[ftCurrency], fldFLOAT);
    EXPECT_EQ(FldSubTypeMap[ftCurrency], fldstMONEY);
    EXPECT_EQ(FldTypeMap[ftWideString], fldZSTRING);
    EXPECT_EQ(FldSubTypeMap[ftFixedChar], fldstFIXED);
    EXPECT_EQ(FldTypeMap[ftBCD], fldBCD);
    // Every blob type maps to fldBLOB.
    for (int t = ftBlob; t <= ftTypedBinary; ++t) {
        EXPECT_EQ(FldTypeMap[t], fldBLOB) << t;
    }
}

}  // namespace
