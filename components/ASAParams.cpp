// Parameter packing (see ASAParams.h).
#include "ASAParams.h"

#include <cstring>
#include <string>

#include "ASADatabase.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypeMaps.h"
#include "vcl/Streaming.h"

namespace dorvane {

namespace {

// Turns parameter values into the descriptors and the byte record that a statement takes.
// SetQueryParams calls PackParams, which walks the collection twice: the first pass sizes each
// slot with GetParamDataSize and checks the total, the second fills the descriptors and lets
// GetParamData write each slot. The two helpers must choose between inline and reference by the
// same rule, or a slot would run into the next one. The last three functions stand apart from
// packing and handle the stored form of a parameter list.
constexpr const char* SParamRecordTooLarge =
    "The parameters take %d bytes; a parameter record holds at most %d bytes";

bool IsTextType(vcl::TFieldType t) {
    return t == vcl::ftString || t == vcl::ftFixedChar || t == vcl::ftWideString;
}

// The slot is cleared first because the struct may be shorter than 16 bytes: with 4-byte pointers
// it takes 8, and the other 8 go out as zeros.
void PutReference(void* buffer, const std::string& bytes, uint32_t length) {
    TASAParamReference ref{bytes.c_str(), length};
    std::memset(buffer, 0, kParamReferenceSlot);
    std::memcpy(buffer, &ref, sizeof ref);
}

}  // namespace

// A text of 255 bytes is still sized inline; at 256 its slot shrinks to the fixed 16 bytes.
int GetParamDataSize(vcl::TParam* param) {
    const vcl::TFieldType t = param->DataType();
    if (IsTextType(t) && param->AsString().size() > kMaxInlineParamText)
        return kParamReferenceSlot;
    if (vcl::IsBlobFieldType(t))
        return kParamReferenceSlot;
    return param->GetDataSize();
}

void GetParamData(vcl::TParam* param, void* buffer) {
    const vcl::TFieldType t = param->DataType();
    if (IsTextType(t) || t == vcl::ftMemo) {
        // The copy lives in the parameter as long as the record is used.
        param->SetNativeStr(param->AsString());
        const std::string& text = param->NativeStr();
        if (text.size() > kMaxInlineParamText || t == vcl::ftMemo) {
            PutReference(buffer, text, static_cast<uint32_t>(std::strlen(text.c_str())));
        } else {
            param->GetData(buffer);
        }
        return;
    }
    if (vcl::IsBlobFieldType(t)) {
        param->SetNativeStr(param->AsBlob());
        const std::string& bytes = param->NativeStr();
        // Blobs may hold zero bytes, so the count is the string's size and not strlen as for
        // texts.
        PutReference(buffer, bytes, static_cast<uint32_t>(bytes.size()));
        return;
    }
    param->GetData(buffer);
}

TASAParamRecord PackParams(vcl::TComponent* component, vcl::TParams* params) {
    TASAParamRecord out;
    const int count = params->Count();
    // Sizes first, in a wide type: the engine's 16-bit size must not wrap.
    std::vector<int> sizes(static_cast<size_t>(count));
    // Starts at 2 for the null indicator at the end. An integer and the text "abc" take 4 bytes
    // each, so total is 10, the slots start at 0 and 4, and nullOffset is 8.
    size_t total = 2;
    for (int i = 0; i < count; ++i) {
        vcl::TParam* param = params->Items(i);
        if (vcl::FldTypeMap[param->DataType()] == vcl::fldUNKNOWN)
            vcl::DatabaseErrorFmt(vcl::SNoParameterValue, {param->Name()}, component);
        sizes[static_cast<size_t>(i)] = GetParamDataSize(param);
        total += static_cast<size_t>(sizes[static_cast<size_t>(i)]);
    }
    // Past this check the total is at most 65535, which lets the offsets and nullOffset below be
    // cast to 16 bits without loss.
    if (total > kMaxParamRecordSize) {
        vcl::DatabaseErrorFmt(SParamRecordTooLarge,
                              {static_cast<int>(total), static_cast<int>(kMaxParamRecordSize)}, component);
    }
    out.Descs.assign(static_cast<size_t>(count), FLDDesc{});
    out.Record.assign(total, 0);
    const uint16_t nullOffset = static_cast<uint16_t>(total - 2);
    out.Record[nullOffset] = 0xFF;
    out.Record[nullOffset + 1] = 0xFF;
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        vcl::TParam* param = params->Items(i);
        FLDDesc& desc = out.Descs[static_cast<size_t>(i)];
        const uint16_t fldType = vcl::FldTypeMap[param->DataType()];
        desc.iFldType = fldType;
        if (fldType == vcl::fldZSTRING || fldType == vcl::fldBLOB)
            desc.iSubType = vcl::FldSubTypeMap[param->DataType()];
        desc.iFldNum = static_cast<uint16_t>(i + 1);
        desc.iLen = static_cast<uint16_t>(sizes[static_cast<size_t>(i)]);
        GetParamData(param, out.Record.data() + offset);
        desc.iOffset = static_cast<uint16_t>(offset);
        // A null parameter still keeps its slot, so the offsets of those after it don't depend on
        // which values are null.
        if (param->IsNull()) {
            desc.iNullOffset = nullOffset;
        } else if (fldType == vcl::fldZSTRING) {
            // The units leave out the terminating zero: "abc" has data size 4 and 3 units.
            desc.iUnits1 = static_cast<int16_t>(param->GetDataSize() - 1);
        } else if (fldType == vcl::fldBYTES) {
            desc.iUnits1 = static_cast<int16_t>(param->GetDataSize());
        } else if (fldType == vcl::fldVARBYTES) {
            desc.iUnits1 = static_cast<int16_t>(param->GetDataSize() - 2);
        }
        offset += static_cast<size_t>(sizes[static_cast<size_t>(i)]);
    }
    return out;
}

void SetQueryParams(TSQLAnywhere* engine, vcl::TComponent* component, hDBIStmt statement,
                    vcl::TParams* params) {
    // The engine gets raw pointers into packed, so it has to live until QSetParams returns.
    TASAParamRecord packed = PackParams(component, params);
    Check(engine, engine->QSetParams(statement, static_cast<uint16_t>(packed.Descs.size()),
                                     packed.Descs.data(), packed.Record.data()));
}

// ---- the stored form of a parameter list

namespace {
constexpr const char* SDamagedParamList = "The stored parameters are damaged";
}  // namespace

bool ParamListStored(vcl::TParams* params, vcl::TParams* ancestor) {
    if (ancestor != nullptr)
        return !params->IsEqual(ancestor);
    return params->Count() > 0;
}

void WriteParamList(vcl::TStream& stream, vcl::TParams* params) {
    vcl::TWriter writer(&stream);
    writer.WriteCollection(params);
}

void ReadParamList(vcl::TStream& stream, vcl::TParams* params, vcl::TComponent* component) {
    // The temporary list is what keeps params intact on failure: DatabaseError leaves the function
    // before Clear is reached.
    vcl::TParams read(component);
    try {
        vcl::TReader reader(&stream);
        if (reader.ReadValue() != vcl::vaCollection)
            reader.PropValueError();
        reader.ReadCollection(&read);
    } catch (const vcl::Exception& e) {
        vcl::DatabaseError(std::string(SDamagedParamList) + ": " + e.Message(), component);
    }
    params->Clear();
    params->Assign(&read);
}

}  // namespace dorvane
