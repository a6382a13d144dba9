// Parameter packing (see ASAParams.h).
#include "ASAParams.h"

#include <cstring>
#include <string>

#include "ASADatabase.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypeMaps.h"

namespace dorvane {

namespace {

constexpr const char* SParamRecordTooLarge =
    "The parameters take %d bytes; a parameter record holds at most %d bytes";

bool IsTextType(vcl::TFieldType t) {
    return t == vcl::ftString || t == vcl::ftFixedChar || t == vcl::ftWideString;
}

void PutReference(void* buffer, const std::string& bytes, uint32_t length) {
    TASAParamReference ref{bytes.c_str(), length};
    std::memset(buffer, 0, kParamReferenceSlot);
    std::memcpy(buffer, &ref, sizeof ref);
}

}  // namespace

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
    size_t total = 2;
    for (int i = 0; i < count; ++i) {
        vcl::TParam* param = params->Items(i);
        if (vcl::FldTypeMap[param->DataType()] == vcl::fldUNKNOWN)
            vcl::DatabaseErrorFmt(vcl::SNoParameterValue, {param->Name()}, component);
        sizes[static_cast<size_t>(i)] = GetParamDataSize(param);
        total += static_cast<size_t>(sizes[static_cast<size_t>(i)]);
    }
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
        if (param->IsNull()) {
            desc.iNullOffset = nullOffset;
        } else if (fldType == vcl::fldZSTRING) {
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
    TASAParamRecord packed = PackParams(component, params);
    Check(engine, engine->QSetParams(statement, static_cast<uint16_t>(packed.Descs.size()),
                                     packed.Descs.data(), packed.Record.data()));
}

// ---- the stored form of a parameter list

namespace {

constexpr const char* SDamagedParamList = "The stored parameters are damaged";

void PutU32(vcl::TStream& s, uint32_t v) {
    s.WriteBuffer(&v, sizeof v);
}

uint32_t GetU32(vcl::TStream& s, vcl::TComponent* component) {
    if (s.Size() - s.Position() < static_cast<int64_t>(sizeof(uint32_t)))
        vcl::DatabaseError(SDamagedParamList, component);
    uint32_t v = 0;
    s.ReadBuffer(&v, sizeof v);
    return v;
}

void PutBytes(vcl::TStream& s, const std::string& bytes) {
    PutU32(s, static_cast<uint32_t>(bytes.size()));
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string GetBytes(vcl::TStream& s, vcl::TComponent* component) {
    const uint32_t n = GetU32(s, component);
    if (static_cast<int64_t>(n) > s.Size() - s.Position())
        vcl::DatabaseError(SDamagedParamList, component);
    std::string bytes(n, '\0');
    s.ReadBuffer(bytes.data(), n);
    return bytes;
}

}  // namespace

void WriteParamList(vcl::TStream& stream, vcl::TParams* params) {
    PutU32(stream, static_cast<uint32_t>(params->Count()));
    for (int i = 0; i < params->Count(); ++i) {
        vcl::TParam* p = params->Items(i);
        PutBytes(stream, p->Name());
        const uint8_t head[3] = {static_cast<uint8_t>(p->DataType()), static_cast<uint8_t>(p->ParamType()),
                                 static_cast<uint8_t>(p->IsNull() ? 0 : 1)};
        stream.WriteBuffer(head, sizeof head);
        if (!p->IsNull()) {
            std::string bytes(static_cast<size_t>(p->GetDataSize()), '\0');
            p->GetData(bytes.data());
            PutBytes(stream, bytes);
        }
    }
}

void ReadParamList(vcl::TStream& stream, vcl::TParams* params, vcl::TComponent* component) {
    vcl::TParams read(component);
    const uint32_t count = GetU32(stream, component);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = GetBytes(stream, component);
        uint8_t head[3] = {};
        if (stream.Size() - stream.Position() < static_cast<int64_t>(sizeof head))
            vcl::DatabaseError(SDamagedParamList, component);
        stream.ReadBuffer(head, sizeof head);
        if (head[0] >= vcl::FieldTypeCount || head[1] > vcl::ptResult)
            vcl::DatabaseError(SDamagedParamList, component);
        vcl::TParam* p = read.CreateParam(static_cast<vcl::TFieldType>(head[0]), name,
                                          static_cast<vcl::TParamType>(head[1]));
        if (head[2] != 0) {
            std::string bytes = GetBytes(stream, component);
            p->SetData(bytes.data(), static_cast<int>(bytes.size()));
        }
    }
    params->Clear();
    params->Assign(&read);
}

}  // namespace dorvane
