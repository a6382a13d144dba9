// Parameters of queries and procedure calls: the packing of one logical
// value from the caller's parameter record into its variable of the
// parameter descriptor, and the state a cursor keeps for values that do not
// fit the descriptor's own buffers and for the output side of procedure
// calls (output, input/output and result parameters, which the execution
// receives through an output descriptor and writes back into the record).
//
// Almost every value travels as text; dates, times and timestamps travel as
// timestamp structures. Numbers are written with '.' as decimal point
// whatever the locale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ASATYPES.h"
#include "EngineBDE.h"

namespace dorvane {

// Length of the text variable of an ordinary parameter.
constexpr int16_t kParamTextLength = 250;
// Longest text a parameter sends: the library's 16-bit variable length.
constexpr size_t kParamLongestText = 32765;

// The null word of a parameter record: FFFFh for a null value, 0 for one
// that is present.
constexpr uint16_t kParamNull = 0xFFFF;
// The null word of an output value that came back cut or without a logical
// form of its type.
constexpr uint16_t kParamCut = 0xFFFE;

// A long text or blob value given by reference in a parameter record (the
// component layer writes it for texts longer than 255 characters, memos and
// blobs): the address and the byte count of a value the caller keeps alive
// while the record is used. On a 64-bit machine the address takes 8 bytes,
// so the reference fills 12 of the 16 bytes the value's slot has.
struct TParamReference {
    const char* Data;
    uint32_t Length;
};
constexpr uint16_t kParamReferenceSize = 16;

// True when the value of a descriptor of type fldZSTRING or fldBLOB with
// slot length Len at P is a reference rather than inline text: blobs always
// are; an inline text of slot length 16 holds exactly 15 characters and its
// terminator, which no address does.
bool IsParamReference(uint16_t fldType, uint16_t len, const uint8_t* p);

// Per-parameter storage of one cursor.
struct TParamState {
    // The text the statement was last prepared from; preparing it again
    // keeps the parameter descriptor.
    std::string PreparedText;
    // Buffers of values that do not fit the descriptor's own, by parameter.
    std::vector<std::vector<char>> Values;
    // The descriptor's own buffer of each variable, put back before it is
    // used for an inline value again.
    std::vector<void*> OwnBuffers;
    std::vector<size_t> OwnLengths;

    // ---- procedure calls: the output side ----
    void* ProcRecord = nullptr;
    std::vector<SPParamDesc> ProcDescs;
    // Indexes into ProcDescs of the parameters that return values, in the
    // order of the output descriptor's variables.
    std::vector<uint16_t> OutputIndexes;
    std::unique_ptr<SQLDA> Output;
    std::vector<std::vector<char>> OutputBuffers;
    std::vector<int16_t> OutputIndicators;
};

// Packs the value at P (a parameter of logical type fldType whose slot is
// Len bytes) into Var, which was typed for fldType by the descriptor's
// preparation. Texts that do not fit Var's own buffer go into Spill, and
// Var points there. OwnBuffer (OwnCapacity bytes) is the variable's own
// buffer from the descriptor's filling, or null. Raises EASAException with a clear message for a type
// without a conversion and for a text longer than kParamLongestText.
// ParamNo (from 1) names the parameter in messages.
void PackParamValue(uint16_t paramNo, uint16_t fldType, uint16_t len, const uint8_t* p, SQLVAR& var,
                    void* ownBuffer, size_t ownCapacity, std::vector<char>& spill);

// The order in which a procedure call's markers take its descriptors: the
// arguments as listed, then the result.
std::vector<uint16_t> CallOrder(uint16_t count, const SPParamDesc* descs);

// Formats a 64-bit float as the class library's general format does, with
// up to 15 significant digits and '.' as decimal point.
std::string ParamFloatText(double value);

// Variable type and length that receive an output parameter of logical
// type fldType with a slot of Len bytes.
void OutputVariableType(uint16_t fldType, uint16_t len, int16_t& sqlType, int16_t& sqlLen);

// Writes the value of an output variable into the parameter slot at Dest
// (Len bytes) in the logical form of fldType; false when the type has no
// logical form (the slot is left as it was).
bool StoreOutputValue(uint16_t fldType, uint16_t len, const SQLVAR& var, uint8_t* dest);

}  // namespace dorvane
