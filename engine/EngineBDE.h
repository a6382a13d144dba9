// The BDE names the engine uses, brought into namespace dorvane so that the
// engine's code reads in the vocabulary of its interface.
#pragma once

#include <cstdint>

#include "vcl/BDE.h"

namespace dorvane {

using vcl::BOOL16;
using vcl::BOOL16_TRUE;
using vcl::CURProps;
using vcl::DBILockType;
using vcl::DBIOpenMode;
using vcl::DBIQryLang;
using vcl::DBIResult;
using vcl::DBIShareMode;
using vcl::eXEnd;
using vcl::eXILType;
using vcl::eXState;
using vcl::FLDDesc;
using vcl::hDBICur;
using vcl::hDBIDb;
using vcl::hDBIFilter;
using vcl::hDBIObj;
using vcl::hDBIStmt;
using vcl::hDBIXact;
using vcl::IDXDesc;
using vcl::RECProps;
using vcl::SPParamDesc;
using vcl::XInfo;

using vcl::dbiNOLOCK;
using vcl::dbiOPENEXCL;
using vcl::dbiOPENSHARED;
using vcl::dbiREADLOCK;
using vcl::dbiREADONLY;
using vcl::dbiREADWRITE;
using vcl::dbiWRITELOCK;
using vcl::xendABORT;
using vcl::xendCOMMIT;
using vcl::xilDIRTYREAD;
using vcl::xsACTIVE;
using vcl::xsINACTIVE;

// An index or key number that names none, and an index count that is not
// known yet.
inline constexpr uint16_t kNoIndex = 0xFFFF;
inline constexpr uint16_t kIndexCountUnknown = 0xFFFF;

using vcl::fldDATE;
using vcl::fldTIME;

using vcl::DBIERR_ACTIVETRAN;
using vcl::DBIERR_BOF;
using vcl::DBIERR_EOF;
using vcl::DBIERR_INVALIDHNDL;
using vcl::DBIERR_INVALIDPARAM;
using vcl::DBIERR_INVALIDRECSTRUCT;
using vcl::DBIERR_NOCURRREC;
using vcl::DBIERR_NONE;
using vcl::DBIERR_NOSUCHTABLE;
using vcl::DBIERR_NOTSUPPORTED;
using vcl::DBIERR_QRYEMPTY;

}  // namespace dorvane
