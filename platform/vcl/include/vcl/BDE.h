// The BDE vocabulary of the engine interface: handles, enumerations, field types and
// subtypes, the fixed-capacity name types, the packed descriptor records that the
// components allocate and the engine fills, the 16-bit result codes and the layout of
// the CANExpr filter tree that the framework's expression parser writes and the engine
// reads in place.
//
// Everything here is data: the engine (dorvane) and the data-access framework (vcl)
// include it to agree on numbers and byte layouts. Records are packed; the layouts
// below are checked with static_asserts so that a stray edit cannot shift an offset
// that both sides rely on. Addresses are pointer-sized; no record that carries only
// numbers and names changes with the address width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcl {
// The BDE names live in an inline namespace: they are vcl::FLDDesc and so on, and a
// layer that speaks this vocabulary throughout (the engine) can take exactly these
// names with `using namespace vcl::bde;`.
inline namespace bde {

// ---- Basic types -------------------------------------------------------------------

// A 16-bit Boolean as the records carry it: 0 false, any other value true (the engine
// writes -1, that is 0xFFFF, for true where it mirrors the class library's WordBool).
using BOOL16 = uint16_t;
inline constexpr BOOL16 BOOL16_TRUE = 0xFFFF;

// Result of every engine operation: 0 success, otherwise a code of the table below.
using DBIResult = uint16_t;

// Handles: the address of an engine object, opaque to the components.
using hDBIObj = void*;
using hDBISes = hDBIObj;     // session (not used by this engine)
using hDBIDb = hDBIObj;      // database: a connection object
using hDBIXact = hDBIObj;    // transaction: the same connection object
using hDBICur = hDBIObj;     // cursor
using hDBIStmt = hDBIObj;    // statement
using hDBIQry = hDBIStmt;    // older name of a statement handle
using hDBIFilter = hDBIObj;  // filter
using hDBIDr = hDBIObj;      // driver (not used by this engine)
using hDBIXlt = hDBIObj;     // translation object (not used by this engine)
using hDBICfg = hDBIObj;     // configuration (not used by this engine)
using phDBIDb = hDBIDb*;
using phDBIXact = hDBIXact*;
using phDBICur = hDBICur*;
using phDBIStmt = hDBIStmt*;
using phDBIFilter = hDBIFilter*;

// Values in the record formats of date, time and timestamp fields.
using DBIDATE = int32_t;      // days since 1 January of year 1 (that day is 1)
using DBITIME = int32_t;      // milliseconds since midnight
using DBITIMESTAMP = double;  // milliseconds since the start of day 1, as a float

// ---- Fixed-capacity names ----------------------------------------------------------

inline constexpr int DBIMAXNAMELEN = 31;
inline constexpr int DBIMAXTBLNAMELEN = 260;
inline constexpr int DBIMAXKEYEXPLEN = 220;
inline constexpr int DBIMAXFLDSINKEY = 16;
inline constexpr int DBIMAXPATHLEN = 260;
inline constexpr int DBIMAXMSGLEN = 127;

using DBINAME = char[DBIMAXNAMELEN + 1];        // 32
using DBITBLNAME = char[DBIMAXTBLNAMELEN + 1];  // 261
using DBIKEYEXP = char[DBIMAXKEYEXPLEN + 1];    // 221
using DBIKEY = uint16_t[DBIMAXFLDSINKEY];       // 16 field numbers
using DBIPATH = char[DBIMAXPATHLEN + 1];        // 261
using DBIMSG = char[DBIMAXMSGLEN + 1];          // 128

// ---- Enumerations (32-bit inside records and as arguments) -------------------------

enum DBIOpenMode : int32_t { dbiREADWRITE = 0, dbiREADONLY = 1 };
enum DBIShareMode : int32_t { dbiOPENSHARED = 0, dbiOPENEXCL = 1 };
enum eXILType : int32_t { xilDIRTYREAD = 0, xilREADCOMMITTED = 1, xilREPEATABLEREAD = 2 };
enum eXEnd : int32_t { xendCOMMIT = 0, xendCOMMITKEEP = 1, xendABORT = 2 };
enum eXState : int32_t { xsINACTIVE = 0, xsACTIVE = 1 };
enum DBILockType : int32_t { dbiNOLOCK = 0, dbiWRITELOCK = 1, dbiREADLOCK = 2 };
enum DBISearchCond : int32_t { keySEARCHEQ = 0, keySEARCHGT = 1, keySEARCHGEQ = 2 };
enum XLTMode : int32_t { xltNONE = 0, xltRECORD = 1, xltFIELD = 2 };
enum STMTParamType : int32_t { paramUNKNOWN = 0, paramIN = 1, paramOUT = 2, paramINOUT = 3, paramRET = 4 };
enum FLDVchk : int32_t { fldvNOCHECKS = 0, fldvHASCHECKS = 1, fldvUNKNOWN = 2 };
enum FLDRights : int32_t { fldrREADWRITE = 0, fldrREADONLY = 1, fldrNONE = 2, fldrUNKNOWN = 3 };
enum DBIQryLang : int32_t { qrylangUNKNOWN = 0, qrylangQBE = 1, qrylangSQL = 2 };

// Wanted liveness of a statement's result (statement property stmtLIVENESS).
enum LIVENESS : int32_t { wantDEFAULT = 0, wantLIVE = 1, wantCANNED = 2, wantSPEED = 3 };

// ---- Field types and subtypes (16-bit) ---------------------------------------------

inline constexpr uint16_t fldUNKNOWN = 0;
inline constexpr uint16_t fldZSTRING = 1;
inline constexpr uint16_t fldDATE = 2;
inline constexpr uint16_t fldBLOB = 3;
inline constexpr uint16_t fldBOOL = 4;
inline constexpr uint16_t fldINT16 = 5;
inline constexpr uint16_t fldINT32 = 6;
inline constexpr uint16_t fldFLOAT = 7;
inline constexpr uint16_t fldBCD = 8;
inline constexpr uint16_t fldBYTES = 9;
inline constexpr uint16_t fldTIME = 10;
inline constexpr uint16_t fldTIMESTAMP = 11;
inline constexpr uint16_t fldUINT16 = 12;
inline constexpr uint16_t fldUINT32 = 13;
inline constexpr uint16_t fldFLOATIEEE = 14;
inline constexpr uint16_t fldVARBYTES = 15;
inline constexpr uint16_t fldLOCKINFO = 16;
inline constexpr uint16_t fldCURSOR = 17;
inline constexpr uint16_t fldINT64 = 18;
inline constexpr uint16_t fldUINT64 = 19;
inline constexpr uint16_t fldADT = 20;
inline constexpr uint16_t fldARRAY = 21;
inline constexpr uint16_t fldREF = 22;
inline constexpr uint16_t fldTABLE = 23;
inline constexpr uint16_t MAXLOGFLDTYPES = 24;

inline constexpr uint16_t fldstNONE = 0;
inline constexpr uint16_t fldstPASSWORD = 1;
inline constexpr uint16_t fldstMONEY = 21;
inline constexpr uint16_t fldstMEMO = 22;
inline constexpr uint16_t fldstBINARY = 23;
inline constexpr uint16_t fldstFMTMEMO = 24;
inline constexpr uint16_t fldstOLEOBJ = 25;
inline constexpr uint16_t fldstGRAPHIC = 26;
inline constexpr uint16_t fldstDBSOLEOBJ = 27;
inline constexpr uint16_t fldstTYPEDBINARY = 28;
inline constexpr uint16_t fldstAUTOINC = 29;
inline constexpr uint16_t fldstACCOLEOBJ = 30;
inline constexpr uint16_t fldstFIXED = 31;
inline constexpr uint16_t fldstUNICODE = 32;
inline constexpr uint16_t fldstHMEMO = 33;
inline constexpr uint16_t fldstHBINARY = 34;
inline constexpr uint16_t fldstBFILE = 36;

// ---- Engine property numbers (GetEngProp / SetEngProp) -----------------------------
// The engine matches most of them by their low 16 bits.

inline constexpr uint32_t dbDATABASETYPE = 0x00040002;
inline constexpr uint32_t dbTRACEMODE = 0x04040007;
inline constexpr uint32_t curTABLELEVEL = 0x00050003;
inline constexpr uint32_t curMAXFIELDID = 0x0005000F;
inline constexpr uint32_t curFIELDFULLNAME = 0x00050010;
inline constexpr uint32_t curFIELDTYPENAME = 0x00050011;
inline constexpr uint32_t curMAKECRACK = 0x00050014;
inline constexpr uint32_t curFIELDISAUTOINCR = 0x00050015;
inline constexpr uint32_t curFIELDISDEFAULT = 0x00050016;
inline constexpr uint32_t curAUTOREFETCH = 0x00050017;
inline constexpr uint32_t curUPDLOCKMODE = 0x04050000;
inline constexpr uint32_t curGETHIDDENCOLUMNS = 0x04050004;
inline constexpr uint32_t curCONSTSTATE = 0x0405009B;
inline constexpr uint32_t curDELAYUPDDISPLAYOPT = 0x05050003;
inline constexpr uint32_t curDELAYUPDGETOLDRECORD = 0x05050004;
inline constexpr uint32_t curDELAYUPDNUMUPDATES = 0x05050005;
inline constexpr uint32_t stmtUNIDIRECTIONAL = 0x00060010;
inline constexpr uint32_t stmtROWCOUNT = 0x00060014;
inline constexpr uint32_t stmtLIVENESS = 0x00060021;

#pragma pack(push, 1)

// ---- Descriptor records ------------------------------------------------------------

// Field descriptor.
struct FLDDesc {
    uint16_t iFldNum;      // 1-based field number
    DBINAME szName;        // column name
    uint16_t iFldType;     // fld* type
    uint16_t iSubType;     // fldst* subtype
    int16_t iUnits1;       // size or precision
    int16_t iUnits2;       // scale
    uint16_t iOffset;      // offset of the value in the record buffer
    uint16_t iLen;         // length in the record buffer
    uint16_t iNullOffset;  // offset of the null indicator in the record buffer
    FLDVchk efldvVchk;
    FLDRights efldrRights;
    BOOL16 bCalcField;
    uint16_t iUnUsed[2];
};

// Cursor properties.
struct CURProps {
    DBITBLNAME szName;
    uint16_t iFNameSize;
    DBINAME szTableType;
    uint16_t iFields;
    uint16_t iRecSize;
    uint16_t iRecBufSize;
    uint16_t iKeySize;
    uint16_t iIndexes;
    uint16_t iValChecks;
    uint16_t iRefIntChecks;
    uint16_t iBookMarkSize;
    BOOL16 bBookMarkStable;
    DBIOpenMode eOpenMode;
    DBIShareMode eShareMode;
    BOOL16 bIndexed;
    int16_t iSeqNums;
    BOOL16 bSoftDeletes;
    BOOL16 bDeletedOn;
    uint16_t iRefRange;
    XLTMode exltMode;
    uint16_t iRestrVersion;
    BOOL16 bUniDirectional;
    uint16_t eprvRights;
    uint16_t Dummy4;
    uint16_t iFmlRights;
    uint16_t iPasswords;
    uint16_t iCodePage;
    BOOL16 bProtected;
    uint16_t iTblLevel;
    DBINAME szLangDriver;
    BOOL16 bFieldMap;
    uint16_t iBlockSize;
    BOOL16 bStrictRefInt;
    uint16_t iFilters;
    BOOL16 bTempTable;
    uint16_t iUnUsed[16];
};

// Index descriptor.
struct IDXDesc {
    DBITBLNAME szName;
    uint16_t iIndexId;
    DBINAME szTagName;
    DBINAME szFormat;
    BOOL16 bPrimary;
    BOOL16 bUnique;
    BOOL16 bDescending;
    BOOL16 bMaintained;
    BOOL16 bSubset;
    BOOL16 bExpIdx;
    uint16_t iCost;
    uint16_t iFldsInKey;
    uint16_t iKeyLen;
    BOOL16 bOutofDate;
    uint16_t iKeyExpType;
    DBIKEY aiKeyFld;
    DBIKEYEXP szKeyExp;
    DBIKEYEXP szKeyCond;
    BOOL16 bCaseInsensitive;
    uint16_t iBlockSize;
    uint16_t iRestrNum;
    BOOL16 abDescending[DBIMAXFLDSINKEY];
    uint16_t iUnUsed[16];
};

// Record properties of the record last read.
struct RECProps {
    int32_t iSeqNum;
    int32_t iPhyRecNum;
    uint16_t iRecStatus;
    BOOL16 bSeqNumChanged;
    BOOL16 bDeleteFlag;
};

// Stored procedure parameter descriptor.
struct SPParamDesc {
    uint16_t uParamNum;
    DBINAME szName;
    STMTParamType eParamType;
    uint16_t uFldType;
    uint16_t uSubType;
    int16_t iUnits1;
    int16_t iUnits2;
    uint16_t uOffset;
    uint16_t uLen;
    uint16_t uNullOffset;
};

// Transaction information.
struct XInfo {
    eXState exState;
    eXILType eXIL;
    uint16_t uNests;
};

#pragma pack(pop)

static_assert(sizeof(FLDDesc) == 62);
static_assert(offsetof(FLDDesc, efldvVchk) == 48);
static_assert(sizeof(CURProps) == 427);
static_assert(offsetof(CURProps, eOpenMode) == 313);
static_assert(sizeof(IDXDesc) == 893);
static_assert(offsetof(IDXDesc, aiKeyFld) == 349);
static_assert(sizeof(RECProps) == 14);
static_assert(sizeof(SPParamDesc) == 52);
static_assert(sizeof(XInfo) == 10);

// ---- Callbacks ---------------------------------------------------------------------

// Kinds of engine callback; the cached-update callback is cbDELAYEDUPD.
enum CBType : int32_t {
    cbGENERAL = 0,
    cbINPUTREQ = 3,
    cbBATCHRESULT = 6,
    cbRESTRUCTURE = 8,
    cbTABLECHANGED = 18,
    cbCANCELQRY = 20,
    cbSERVERCALL = 21,
    cbGENPROGRESS = 23,
    cbDBASELOGIN = 24,
    cbDELAYEDUPD = 25,
    cbFIELDRECALC = 26,
    cbTRACE = 27,
    cbDBLOGIN = 28,
    cbDETACHNOTIFY = 29,
    cbNBROFCBS = 30
};

// Answers of a callback handler.
enum CBRType : int32_t {
    cbrUSEDEF = 0,
    cbrCONTINUE = 1,
    cbrABORT = 2,
    cbrCHKINPUT = 3,
    cbrYES = 4,
    cbrNO = 5,
    cbrPARTIALASSIST = 6,
    cbrSKIP = 7,
    cbrRETRY = 8
};

// Kind of a cached update handed to the cached-update handler.
enum DelayUpdType : int32_t { delayupdNONE = 0, delayupdMODIFY = 1, delayupdINSERT = 2, delayupdDELETE = 3 };

#pragma pack(push, 1)
// The record pair handed to the cached-update handler. The two record images are
// addresses, so they are pointer-sized.
struct DELAYUPDCbDesc {
    DBIResult iErrCode;
    DelayUpdType eDelayUpdOpType;
    uint16_t iRecBufSize;
    void* pNewRecBuf;
    void* pOldRecBuf;
};
#pragma pack(pop)
static_assert(sizeof(DELAYUPDCbDesc) == 8 + 2 * sizeof(void*));

// A row function of a filter: called with the client data given when the filter was
// added (pointer-sized, so it may carry an address), the record under test and its
// record number; a non-zero answer accepts the row.
using pfGENFilter = int16_t (*)(uintptr_t ulClientData, void* pRecBuf, int32_t iPhyRecNum);

// ---- Filter tree (CANExpr) ---------------------------------------------------------
//
// One block: the CANExpr header, then the node area (iNodeStart), then the literal
// area (iLiteralStart). Offsets in nodes count from the start of the node area (node
// references) or of the literal area (names and values). The first node is the root.

enum NODEClass : int32_t {
    nodeNULL = 0,
    nodeUNARY = 1,
    nodeBINARY = 2,
    nodeCOMPARE = 3,
    nodeFIELD = 4,
    nodeCONST = 5,
    nodeTUPLE = 6,
    nodeCONTINUE = 7,
    nodeUDF = 8,
    nodeLIST = 9,
    nodeFUNC = 10,
    nodeLISTELEM = 11
};

enum CANOp : int32_t {
    canNOTDEFINED = 0,
    canISBLANK = 1,
    canNOTBLANK = 2,
    canEQ = 3,
    canNE = 4,
    canGT = 5,
    canLT = 6,
    canGE = 7,
    canLE = 8,
    canNOT = 9,
    canAND = 10,
    canOR = 11,
    canTUPLE = 12,
    canFIELD = 13,
    canCONST = 14,
    canMINUS = 15,
    canADD = 16,
    canSUB = 17,
    canMUL = 18,
    canDIV = 19,
    canMOD = 20,
    canREM = 21,
    canSUM = 22,
    canCOUNT = 23,
    canMIN = 24,
    canMAX = 25,
    canAVG = 26,
    canCONT = 27,
    canUDF = 28,
    canCONTINUE = 29,
    canLIKE = 30,
    canIN = 31,
    canLIST = 32,
    canUPPER = 33,
    canLOWER = 34,
    canFUNC = 35,
    canLISTELEM = 36,
    canASSIGN = 37
};

inline constexpr uint16_t CANEXPRVERSION = 2;

#pragma pack(push, 1)

// Header of the whole block.
struct CANExpr {
    uint16_t iVer;           // format version (not read by the engine)
    uint16_t iTotalSize;     // size of the whole block, header included
    uint16_t iNodes;         // number of nodes (not read by the engine)
    uint16_t iNodeStart;     // start of the node area, from the block start
    uint16_t iLiteralStart;  // start of the literal area, from the block start
};

// Common start of every node.
struct CANHdr {
    NODEClass nodeClass;
    CANOp canOp;
};

struct CANUnary {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iOperand1;  // node offset
};

struct CANBinary {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iOperand1;  // node offset
    uint16_t iOperand2;  // node offset
};

// Text comparison with optional case folding and a partial (prefix) length.
struct CANCompare {
    NODEClass nodeClass;
    CANOp canOp;
    BOOL16 bCaseInsensitive;
    uint16_t iPartialLen;  // 0: whole text
    uint16_t iOperand1;    // node offset
    uint16_t iOperand2;    // node offset
};

struct CANField {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iFieldNum;
    uint16_t iNameOffset;  // literal offset of the zero-terminated field name
};

struct CANConst {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iType;    // logical field type of the value
    uint16_t iSize;    // size of the value in bytes
    uint16_t iOffset;  // literal offset of the value
};

struct CANTuple {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iSize;
};

struct CANContinue {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iContOperand;
};

struct CANUdf {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iOffSzFuncName;
    uint16_t iOperands;
    uint16_t iDrvDialect;
    uint16_t iOffSzUDF;
};

struct CANList {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iType;
    uint16_t iTotalSize;
    uint16_t iElemSize;
    uint16_t iElems;
    uint16_t iOffset;
};

// A function call: its name in the literal area and its first argument element.
struct CANFunc {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iNameOffset;
    uint16_t iElemOffset;
};

// One argument of a function: its operand and the next element (0: none).
struct CANListElem {
    NODEClass nodeClass;
    CANOp canOp;
    uint16_t iOperand1;
    uint16_t iOffNext;
};

#pragma pack(pop)

inline constexpr uint16_t CANEXPRSIZE = sizeof(CANExpr);
inline constexpr uint16_t CANHDRSIZE = sizeof(CANHdr);

static_assert(sizeof(CANExpr) == 10);
static_assert(sizeof(CANHdr) == 8);
static_assert(sizeof(CANUnary) == 10);
static_assert(sizeof(CANBinary) == 12);
static_assert(sizeof(CANCompare) == 16);
static_assert(offsetof(CANCompare, iOperand1) == 12);
static_assert(sizeof(CANField) == 12);
static_assert(offsetof(CANField, iNameOffset) == 10);
static_assert(sizeof(CANConst) == 14);
static_assert(offsetof(CANConst, iOffset) == 12);
static_assert(sizeof(CANFunc) == 12);
static_assert(sizeof(CANListElem) == 12);

// ---- Result codes ------------------------------------------------------------------
// A code is its group base plus a number within the group.

inline constexpr DBIResult ERRBASE_NONE = 0x0000;
inline constexpr DBIResult ERRBASE_SYSTEM = 0x2100;
inline constexpr DBIResult ERRBASE_NOTFOUND = 0x2200;
inline constexpr DBIResult ERRBASE_DATACORRUPT = 0x2300;
inline constexpr DBIResult ERRBASE_IO = 0x2400;
inline constexpr DBIResult ERRBASE_LIMIT = 0x2500;
inline constexpr DBIResult ERRBASE_INTEGRITY = 0x2600;
inline constexpr DBIResult ERRBASE_INVALIDREQ = 0x2700;
inline constexpr DBIResult ERRBASE_LOCKCONFLICT = 0x2800;
inline constexpr DBIResult ERRBASE_SEC = 0x2900;
inline constexpr DBIResult ERRBASE_IC = 0x2A00;
inline constexpr DBIResult ERRBASE_OS = 0x2B00;
inline constexpr DBIResult ERRBASE_NETWORK = 0x2C00;
inline constexpr DBIResult ERRBASE_OPTPARAM = 0x2D00;
inline constexpr DBIResult ERRBASE_QUERY = 0x2E00;
inline constexpr DBIResult ERRBASE_VERSION = 0x2F00;
inline constexpr DBIResult ERRBASE_CAPABILITY = 0x3000;
inline constexpr DBIResult ERRBASE_CONFIG = 0x3100;
inline constexpr DBIResult ERRBASE_WARNING = 0x3200;
inline constexpr DBIResult ERRBASE_OTHER = 0x3300;
inline constexpr DBIResult ERRBASE_COMPATIBILITY = 0x3400;
inline constexpr DBIResult ERRBASE_REPOSITORY = 0x3500;
inline constexpr DBIResult ERRBASE_DRIVER = 0x3E00;
inline constexpr DBIResult ERRBASE_RC = 0x3F00;

// The group of a code.
constexpr DBIResult ErrCat(DBIResult code) {
    return static_cast<DBIResult>(code & 0xFF00);
}
// The number of a code within its group.
constexpr DBIResult ErrCode(DBIResult code) {
    return static_cast<DBIResult>(code & 0x00FF);
}

inline constexpr DBIResult DBIERR_NONE = ERRBASE_NONE;
inline constexpr DBIResult DBIERR_BOF = ERRBASE_NOTFOUND + 0x01;
inline constexpr DBIResult DBIERR_EOF = ERRBASE_NOTFOUND + 0x02;
inline constexpr DBIResult DBIERR_NOCURRREC = ERRBASE_NOTFOUND + 0x05;
inline constexpr DBIResult DBIERR_RECNOTFOUND = ERRBASE_NOTFOUND + 0x06;
inline constexpr DBIResult DBIERR_ENDOFBLOB = ERRBASE_NOTFOUND + 0x07;
inline constexpr DBIResult DBIERR_OBJNOTFOUND = ERRBASE_NOTFOUND + 0x08;
inline constexpr DBIResult DBIERR_NOMEMORY = ERRBASE_LIMIT + 0x01;
inline constexpr DBIResult DBIERR_KEYVIOL = ERRBASE_INTEGRITY + 0x01;
inline constexpr DBIResult DBIERR_OUTOFRANGE = ERRBASE_INVALIDREQ + 0x01;
inline constexpr DBIResult DBIERR_INVALIDPARAM = ERRBASE_INVALIDREQ + 0x02;
inline constexpr DBIResult DBIERR_INVALIDHNDL = ERRBASE_INVALIDREQ + 0x06;
inline constexpr DBIResult DBIERR_NOSUCHINDEX = ERRBASE_INVALIDREQ + 0x0D;
inline constexpr DBIResult DBIERR_INVALIDBLOBOFFSET = ERRBASE_INVALIDREQ + 0x0E;
inline constexpr DBIResult DBIERR_INVALIDRECSTRUCT = ERRBASE_INVALIDREQ + 0x13;
inline constexpr DBIResult DBIERR_NOSUCHTABLE = ERRBASE_INVALIDREQ + 0x28;
inline constexpr DBIResult DBIERR_NOSUCHFILTER = ERRBASE_INVALIDREQ + 0x42;
inline constexpr DBIResult DBIERR_LOCKED = ERRBASE_LOCKCONFLICT + 0x01;
inline constexpr DBIResult DBIERR_ACTIVETRAN = ERRBASE_LOCKCONFLICT + 0x10;
inline constexpr DBIResult DBIERR_NOACTIVETRAN = ERRBASE_LOCKCONFLICT + 0x11;
inline constexpr DBIResult DBIERR_NOTSUFFFIELDRIGHTS = ERRBASE_SEC + 0x01;
inline constexpr DBIResult DBIERR_NOTABLOB = ERRBASE_IC + 0x01;
inline constexpr DBIResult DBIERR_TABLEREADONLY = ERRBASE_IC + 0x0B;
inline constexpr DBIResult DBIERR_NOASSOCINDEX = ERRBASE_IC + 0x0C;
inline constexpr DBIResult DBIERR_QRYEMPTY = ERRBASE_QUERY + 0x6E;
inline constexpr DBIResult DBIERR_NOTSUPPORTED = ERRBASE_CAPABILITY + 0x01;
inline constexpr DBIResult DBIERR_UNKNOWNSQL = ERRBASE_OTHER + 0x03;
inline constexpr DBIResult DBIERR_UPDATEABORT = ERRBASE_OTHER + 0x06;

static_assert(DBIERR_EOF == 0x2202 && DBIERR_NOSUCHFILTER == 0x2742 && DBIERR_QRYEMPTY == 0x2E6E &&
              DBIERR_UPDATEABORT == 0x3306 && DBIERR_NOASSOCINDEX == 0x2A0C);

}  // namespace bde
}  // namespace vcl
