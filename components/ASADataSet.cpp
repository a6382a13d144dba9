// The dataset core (see ASADataSet.h): opening and closing, field
// definitions, record buffers, navigation, field values, bookmarks, block
// reading, character sets and the database binding.
#include "ASADataSet.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ASAConsts.h"
#include "ASADatabase.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypeMaps.h"
#include "vcl/Forms.h"
#include "vcl/PlatformServices.h"

namespace dorvane {

namespace {

constexpr const char* SNoDatabaseName = "DatabaseName property is not set";
// The property that reads a cursor's exact row count (the low word is what
// the engine matches).
constexpr int32_t kRowCountProp = 0x00050014;
// Rows of the "all" block size.
constexpr int kBlockAllBytes = 65536;
// Bytes of a cached blob slot: the address of the cached value.
constexpr int kBlobSlot = static_cast<int>(sizeof(std::string*));
// The subtype of an ADT whose members have no names of their own.
constexpr uint16_t kSubTypeUnnamedADT = 35;

#pragma pack(push, 1)
struct PackedRecInfo {
    int32_t RecordNumber;
    uint8_t UpdateStatus;
    uint8_t BookmarkFlag;
};
#pragma pack(pop)
static_assert(sizeof(PackedRecInfo) == 6);

int32_t Bookmark32(const char* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

TASADataSet::TASADataSet(vcl::TComponent* owner) : vcl::TDataSet(owner) {
    if (auto* db = dynamic_cast<TASADatabase*>(owner))
        SetDatabaseName(db->DatabaseName());
}

TASADataSet::~TASADataSet() {
    Destroying();
    try {
        Close();
    } catch (const std::exception& e) {
        vcl::Application().HandleException(this, e);
    }
    if (database_ != nullptr && dbFlags_ != 0)
        database_->UnRegisterClient(this);
    FreeBlockBuffer();
    SetUpdateObject(nullptr);
}

void TASADataSet::Loaded() {
    // A stored DatabaseName found no database while the form was read when
    // the database came later in the stream; look again before opening.
    if (database_ == nullptr && !databaseName_.empty())
        SetDatabase(dorvane::FindDatabase(databaseName_));
    vcl::TDataSet::Loaded();
}

void TASADataSet::Check(DBIResult result) {
    if (result != 0)
        dorvane::Check(OpenEngine(), result);
}

// ---------------------------------------------------------------------------
// Opening and closing

void TASADataSet::SetHandle(hDBICur value) {
    Close();
    handle_ = value;
    if (value != nullptr) {
        try {
            Open();
        } catch (...) {
            handle_ = nullptr;
            throw;
        }
    }
}

bool TASADataSet::CheckOpen(DBIResult status) {
    if (status == 0)
        return true;
    if (status == vcl::DBIERR_NOTSUFFFIELDRIGHTS)
        return false;
    dorvane::Check(OpenEngine(), status);
    return false;
}

void TASADataSet::OpenCursor(bool infoQuery) {
    if (handle_ == nullptr)
        handle_ = CreateHandle();
    if (handle_ == nullptr)
        throw vcl::ENoResultSet(vcl::SHandleError);
    if (databaseName_.empty())
        vcl::DatabaseError(SNoDatabaseName, this);
    SetDBFlag(dbfOpened, true);
    openEngine_ = Engine();
    vcl::TDataSet::OpenCursor(infoQuery);
    SetUpdateMode(updateMode_);
#ifndef DORVANE_VCL4
    SetupAutoRefresh();
#endif
}

void TASADataSet::CloseCursor() {
    try {
        vcl::TDataSet::CloseCursor();
    } catch (...) {
        // The cursor and the database reference go whatever the base did.
        if (handle_ != nullptr) {
            DestroyHandle();
            handle_ = nullptr;
        }
        openEngine_ = nullptr;
        SetDBFlag(dbfOpened, false);
        throw;
    }
    if (handle_ != nullptr) {
        DestroyHandle();
        handle_ = nullptr;
    }
    openEngine_ = nullptr;
    SetDBFlag(dbfOpened, false);
}

void TASADataSet::DestroyHandle() {
    OpenEngine()->CloseCursor(handle_);
}

void TASADataSet::InternalOpen() {
    TSQLAnywhere* engine = OpenEngine();
    CURProps props{};
    engine->GetCursorProps(handle_, props);
    recordSize_ = props.iRecBufSize;
    SetBookmarkSize(props.iBookMarkSize);
    canModify_ = props.eOpenMode == vcl::dbiREADWRITE && props.bTempTable == 0;
    constraintsActive_ = HasConstraints() && GetCanModify();
    recNoMode_ = static_cast<uint8_t>(props.iSeqNums & 0xFF);
    codePagesDiffer_ = std::to_string(vcl::GetACP()) != CharSet;
    serverCharSetUnknown_ = CharSet.empty();
    FieldDefs()->SetUpdated(false);
    FieldDefs()->Update();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    if (ObjectView())
        GetObjectTypeNames(Fields());
    InitBufferPointers(false);
    oldRecord_.assign(static_cast<size_t>(recordSize_), 0);
    oldRecordValid_ = false;
    engine->SetToBegin(handle_);
    AllocKeyBuffers();
    GetIndexInfo();
    OpenFilters();
    PrepareCursor();
}

void TASADataSet::InternalClose() {
    CloseFilters();
    FreeKeyBuffers();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    canModify_ = false;
    oldRecordValid_ = false;
}

void TASADataSet::InternalHandleException() {
    try {
        throw;
    } catch (const std::exception& e) {
        vcl::Application().HandleException(this, e);
    }
}

// ---------------------------------------------------------------------------
// Field definitions

void TASADataSet::InternalInitFieldDefs() {
    TSQLAnywhere* engine = OpenEngine();
    CURProps props{};
    engine->GetCursorProps(handle_, props);
    int fieldCount = props.iFields;
    int hiddenCount = 0;
    const bool hidden = FieldDefs()->HiddenFields();
    if (hidden && engine->SetEngProp(handle_, dsprop::kShowHiddenColumns, 1) == 0) {
        engine->GetCursorProps(handle_, props);
        hiddenCount = props.iFields - fieldCount;
        fieldCount = props.iFields;
    }
    int32_t maxFieldId = 0;
    uint16_t length = 0;
    if (engine->GetEngProp(handle_, dsprop::kMaxFieldId, &maxFieldId, sizeof maxFieldId, length) != 0)
        maxFieldId = 0;
    // No field is marked required from here: the engine reports no
    // required columns.
    const std::vector<bool> required(static_cast<size_t>(maxFieldId > 0 ? maxFieldId + 1 : fieldCount + 1),
                                     false);
    std::vector<FLDDesc> descs(static_cast<size_t>(fieldCount));
    if (fieldCount > 0)
        engine->GetFieldDescs(handle_, descs.data());
    int fieldId = 1;
    int descNo = 0;
    FieldDefs()->Clear();
    while (descNo < fieldCount)
        AddFieldDesc(descs, descNo, fieldId, required, FieldDefs());
    if (hidden) {
        engine->SetEngProp(handle_, dsprop::kShowHiddenColumns, 0);
        for (int i = FieldDefs()->Count() - hiddenCount; hiddenCount > 0 && i < FieldDefs()->Count(); ++i) {
            vcl::TFieldDef* def = FieldDefs()->Items(i);
            vcl::TFieldAttributes a = def->Attributes();
            a.Include(vcl::faHiddenCol);
            def->SetAttributes(a);
        }
    }
}

void TASADataSet::AddFieldDesc(const std::vector<FLDDesc>& descs, int& descNo, int& fieldId,
                               const std::vector<bool>& required, vcl::TFieldDefs* defs) {
    const FLDDesc& desc = descs[static_cast<size_t>(descNo)];
    ++descNo;
    char name[sizeof desc.szName + 1] = {};
    bool dataLoss = false;
    OpenEngine()->NativeToAnsi(nullptr, name, desc.szName,
                               static_cast<uint32_t>(strnlen(desc.szName, sizeof desc.szName)), dataLoss);
    std::string fieldName = name;
    for (int n = 1; defs->IndexOf(fieldName) >= 0; ++n)
        fieldName = std::string(name) + "_" + std::to_string(n);

    vcl::TFieldType dataType =
        desc.iFldType < vcl::MAXLOGFLDTYPES ? vcl::DataTypeMap[desc.iFldType] : vcl::ftUnknown;
    int size = 0;
    int precision = 0;
    bool isRequired =
        static_cast<size_t>(fieldId) < required.size() && required[static_cast<size_t>(fieldId)];
    switch (desc.iFldType) {
        case vcl::fldZSTRING:
        case vcl::fldBYTES:
        case vcl::fldVARBYTES:
        case vcl::fldADT:
        case vcl::fldARRAY:
        case vcl::fldREF:
            if (desc.iUnits1 == 0) {
                dataType = vcl::ftUnknown;
            } else {
                size = desc.iUnits1;
            }
            break;
        case vcl::fldINT16:
        case vcl::fldUINT16:
            if (desc.iLen == 1) {
                dataType = vcl::ftSmallint;
            } else if (desc.iLen != 2) {
                dataType = vcl::ftUnknown;
            }
            break;
        case vcl::fldINT32:
            if (desc.iSubType == vcl::fldstAUTOINC) {
                dataType = vcl::ftAutoInc;
                isRequired = false;
            }
            break;
        case vcl::fldFLOAT:
            if (desc.iSubType == vcl::fldstMONEY)
                dataType = vcl::ftCurrency;
            break;
        case vcl::fldBCD:
            size = std::abs(static_cast<int>(desc.iUnits2));
            precision = desc.iUnits1;
            break;
        case vcl::fldBLOB:
            size = desc.iUnits1;
            if (desc.iSubType >= vcl::fldstMEMO && desc.iSubType <= vcl::fldstBFILE)
                dataType = vcl::BlobTypeMap[desc.iSubType - vcl::fldstMEMO];
            break;
        default:
            break;
    }
    vcl::TFieldDef* def = defs->AddFieldDef();
    def->SetFieldNo(fieldId);
    ++fieldId;
    def->SetName(fieldName);
    def->SetDataType(dataType);
    def->SetSize(size);
    def->SetPrecision(precision);
    vcl::TFieldAttributes attributes;
    if (isRequired)
        attributes.Include(vcl::faRequired);
    // Cached updates written by a handler or an update object make any
    // column of the result writable.
    if (desc.efldrRights == vcl::fldrREADONLY && !ForceUpdateCallback())
        attributes.Include(vcl::faReadonly);
#ifndef DORVANE_VCL4
    if (desc.iSubType == vcl::fldstFIXED)
        attributes.Include(vcl::faFixed);
#endif
    def->SetAttributes(attributes);
    def->SetInternalCalcField(desc.bCalcField != 0);
    if (dataType == vcl::ftADT) {
        if (desc.iSubType == kSubTypeUnnamedADT) {
            attributes.Include(vcl::faUnNamed);
            def->SetAttributes(attributes);
        }
        for (int i = 0; i < desc.iUnits1 && descNo < static_cast<int>(descs.size()); ++i)
            AddFieldDesc(descs, descNo, fieldId, required, def->ChildDefs());
    } else if (dataType == vcl::ftArray && descNo < static_cast<int>(descs.size())) {
        std::vector<FLDDesc> child(descs.begin() + descNo, descs.begin() + descNo + 1);
        std::string childName = fieldName + "[0]";
        std::memset(child[0].szName, 0, sizeof child[0].szName);
        std::memcpy(child[0].szName, childName.data(),
                    std::min(childName.size(), sizeof child[0].szName - 1));
        int childNo = 0;
        int childId = fieldId;
        AddFieldDesc(child, childNo, childId, required, def->ChildDefs());
        ++descNo;
        fieldId += desc.iUnits2;
    }
}

void TASADataSet::GetObjectTypeNames(vcl::TFields* fields) {
    for (int i = 0; i < fields->Count(); ++i) {
        auto* field = dynamic_cast<vcl::TObjectField*>(fields->Fields(i));
        if (field == nullptr)
            continue;
        char buffer[34] = {};
        const uint16_t number = static_cast<uint16_t>(field->FieldNo());
        std::memcpy(buffer, &number, sizeof number);
        uint16_t length = 0;
        if (OpenEngine()->GetEngProp(handle_, dsprop::kFieldTypeName, buffer, sizeof buffer, length) == 0 &&
            length > 0) {
            field->SetObjectType(std::string(buffer + 2, strnlen(buffer + 2, 32)));
        }
        GetObjectTypeNames(field->Fields());
    }
}

// ---------------------------------------------------------------------------
// Buffers

void TASADataSet::InitBufferPointers(bool getProps) {
    if (getProps) {
        CURProps props{};
        Check(OpenEngine()->GetCursorProps(handle_, props));
        SetBookmarkSize(props.iBookMarkSize);
        recordSize_ = props.iRecBufSize;
    }
    blobCacheOffset_ = recordSize_ + CalcFieldsSize();
    recInfoOffset_ = blobCacheOffset_ + kBlobSlot * BlobFieldCount();
    bookmarkOffset_ = recInfoOffset_ + static_cast<int>(sizeof(PackedRecInfo));
    recBufSize_ = bookmarkOffset_ + BookmarkSize();
}

char* TASADataSet::AllocRecordBuffer() {
    return new char[static_cast<size_t>(recBufSize_)]();
}

void TASADataSet::FreeRecordBuffer(char*& buffer) {
    if (buffer == nullptr)
        return;
    ClearBlobCache(buffer);
    delete[] buffer;
    buffer = nullptr;
}

void TASADataSet::ClearBlobCache(char* buffer) {
    if (!cacheBlobs_ || buffer == nullptr)
        return;
    for (int i = 0; i < BlobFieldCount(); ++i) {
        std::string* slot = nullptr;
        char* at = buffer + blobCacheOffset_ + i * kBlobSlot;
        std::memcpy(&slot, at, sizeof slot);
        delete slot;
        std::memset(at, 0, sizeof slot);
    }
}

void TASADataSet::ClearCalcFields(char* buffer) {
    std::memset(buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TASADataSet::InternalInitRecord(char* buffer) {
    OpenEngine()->InitRecord(handle_, buffer);
}

void TASADataSet::InitRecord(char* buffer) {
    vcl::TDataSet::InitRecord(buffer);
    ClearBlobCache(buffer);
    auto* info = reinterpret_cast<PackedRecInfo*>(buffer + recInfoOffset_);
    info->RecordNumber = -1;
    info->UpdateStatus = vcl::usInserted;
    info->BookmarkFlag = vcl::bfInserted;
}

std::string TASADataSet::GetBlobData(vcl::TField* field, char* buffer) {
    if (!cacheBlobs_ || buffer == nullptr)
        return {};
    std::string* slot = nullptr;
    std::memcpy(&slot, buffer + blobCacheOffset_ + field->Offset() * kBlobSlot, sizeof slot);
    return slot != nullptr ? *slot : std::string();
}

void TASADataSet::SetBlobData(vcl::TField* field, char* buffer, const std::string& value) {
    if (!cacheBlobs_ || buffer != ActiveBuffer())
        return;
    char* at = buffer + blobCacheOffset_ + field->Offset() * kBlobSlot;
    std::string* slot = nullptr;
    std::memcpy(&slot, at, sizeof slot);
    if (slot == nullptr) {
        slot = new std::string(value);
        std::memcpy(at, &slot, sizeof slot);
    } else {
        *slot = value;
    }
}

// ---------------------------------------------------------------------------
// Records

vcl::TGetResult TASADataSet::GetRecord(char* buffer, vcl::TGetMode getMode, bool doCheck) {
    if (CachedNavigation())
        return CachedGetRecord(buffer, getMode, doCheck);
    TSQLAnywhere* engine = OpenEngine();
    // The engine names the row only on a move; a re-read of the current row
    // leaves the number to the bookmark.
    recProps_.iPhyRecNum = 0;
    DBIResult result;
    switch (getMode) {
        case vcl::gmCurrent:
            result = engine->GetRecord(handle_, vcl::dbiNOLOCK, buffer, &recProps_);
            break;
        case vcl::gmNext:
            result = engine->GetNextRecord(handle_, vcl::dbiNOLOCK, buffer, &recProps_);
            break;
        default:
            result = engine->GetPriorRecord(handle_, vcl::dbiNOLOCK, buffer, &recProps_);
            break;
    }
    switch (result) {
        case 0: {
            Check(engine->GetBookMark(handle_, buffer + bookmarkOffset_));
            auto* info = reinterpret_cast<PackedRecInfo*>(buffer + recInfoOffset_);
            info->UpdateStatus = static_cast<uint8_t>(recProps_.iRecStatus & 0xFF);
            info->BookmarkFlag = vcl::bfCurrent;
            int32_t number = recProps_.iPhyRecNum;
            if (number == 0) {
                number = Bookmark32(buffer + bookmarkOffset_);
                if (number < 0) {
                    // Counted from the end: 80000001h is the last row.
                    int32_t rows = 0;
                    uint16_t length = 0;
                    engine->GetEngProp(handle_, kRowCountProp, &rows, sizeof rows, length);
                    number = static_cast<int32_t>(static_cast<uint32_t>(rows) + 0x80000001u -
                                                  static_cast<uint32_t>(number));
                }
            }
            info->RecordNumber = number;
            ClearBlobCache(buffer);
            GetCalcFields(buffer);
            return vcl::grOK;
        }
        case vcl::DBIERR_BOF:
            return vcl::grBOF;
        case vcl::DBIERR_EOF:
            return vcl::grEOF;
        default:
            if (doCheck)
                Check(result);
            return vcl::grError;
    }
}

bool TASADataSet::GetCurrentRecord(char* buffer) {
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != vcl::bfCurrent)
        return false;
    UpdateCursorPos();
    return OpenEngine()->GetRecord(handle_, vcl::dbiNOLOCK, buffer, nullptr) == 0;
}

char* TASADataSet::GetActiveRecBuf() {
    switch (State()) {
        case vcl::dsBrowse:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case vcl::dsEdit:
        case vcl::dsInsert:
            return ActiveBuffer();
        case vcl::dsNewValue:
            // Inside the cached-update handler: the logged record pair.
            return updateCallbackBuffer_ && inUpdateCallback_
                       ? static_cast<char*>(updateCallbackBuffer_->pNewRecBuf)
                       : ActiveBuffer();
        case vcl::dsCalcFields:
            return CalcBuffer();
        case vcl::dsOldValue:
            return updateCallbackBuffer_ && inUpdateCallback_
                       ? static_cast<char*>(updateCallbackBuffer_->pOldRecBuf)
                       : GetOldRecord();
        case vcl::dsBlockRead:
            return blockBuffer_ ? BlockRecord() : nullptr;
        case vcl::dsSetKey:
            return keyBuffer_ != nullptr ? KeyData(keyBuffer_) : nullptr;
        case vcl::dsFilter:
            return filterBuffer_;
        default:
            return nullptr;
    }
}

// The old record is the dataset's own copy, taken when the edit began, so
// that OldValue means the same in every mode; outside an edit the record
// is unchanged and is its own old image; a record being inserted has none.
char* TASADataSet::GetOldRecord() {
    UpdateCursorPos();
    if (oldRecordValid_ && !oldRecord_.empty())
        return oldRecord_.data();
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != vcl::bfCurrent)
        return nullptr;
    return ActiveBuffer();
}

int TASADataSet::GetRecordCount() {
    CheckActive();
    int32_t count = 0;
    const DBIResult result = OpenEngine()->GetRecordCount(handle_, count);
    // A count of an ordered table walks the cursor to its end and back to the
    // start: the next move seeks the current record again first.
    CursorPosChanged();
    if (result != 0)
        return -1;
    return CachedNavigation() ? CachedRecordCount(count) : count;
}

int TASADataSet::GetRecNo() {
    CheckActive();
    char* buffer = State() == vcl::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (buffer == nullptr || IsEmpty())
        return -1;
    return reinterpret_cast<PackedRecInfo*>(buffer + recInfoOffset_)->RecordNumber;
}

void TASADataSet::SetRecNo(int value) {
    CheckBrowseMode();
    if (recNoMode_ != 1 || value == GetRecNo())
        return;
    DoBeforeScroll();
    if (OpenEngine()->SettoSeqNo(handle_, value) == 0) {
        Resync({vcl::rmCenter});
        DoAfterScroll();
    }
}

bool TASADataSet::IsSequenced() {
    return recNoMode_ == 1 && !Filtered();
}

bool TASADataSet::GetCanModify() {
    return canModify_ || ForceUpdateCallback();
}

void TASADataSet::InternalFirst() {
    insertedPos_ = -1;
    Check(OpenEngine()->SetToBegin(handle_));
}

void TASADataSet::InternalLast() {
    insertedPos_ = static_cast<int>(updateLog_.Inserted().size());
    Check(OpenEngine()->SetToEnd(handle_));
}

void TASADataSet::FetchAll() {
    if (Eof())
        return;
    CheckBrowseMode();
    Check(OpenEngine()->SetToEnd(handle_));
    Check(OpenEngine()->GetPriorRecord(handle_, vcl::dbiNOLOCK, nullptr, nullptr));
    CursorPosChanged();
}

void TASADataSet::FlushBuffers() {
    CheckBrowseMode();
}

void TASADataSet::InternalRefresh() {
    Check(OpenEngine()->ForceReread(handle_));
}

// ---------------------------------------------------------------------------
// Field values

bool TASADataSet::GetFieldData(int fieldNo, void* buffer) {
    int32_t blank = 0;
    if (BlockReadSize() > 0) {
        if (!blockBuffer_)
            return false;
        const DBIResult r =
            OpenEngine()->GetField(handle_, static_cast<uint16_t>(fieldNo), BlockRecord(), buffer, blank);
        return r == 0 && blank == 0;
    }
    char* record = GetActiveRecBuf();
    if (record == nullptr)
        return false;
    TSQLAnywhere* engine = OpenEngine();
    const DBIResult r = engine->GetField(handle_, static_cast<uint16_t>(fieldNo), record, buffer, blank);
    if (r != 0)
        Check(r);
    return blank == 0;
}

bool TASADataSet::GetFieldData(vcl::TField* field, void* buffer) {
    const int fieldNo = field->FieldNo();
    if (fieldNo > 0) {
        // Browsing is what a scan does for every field of every row: the
        // active buffer straight to the engine.
        if (State() == vcl::dsBrowse && openEngine_ != nullptr) {
            if (IsEmpty())
                return false;
            int32_t blank = 0;
            const DBIResult r =
                openEngine_->GetField(handle_, static_cast<uint16_t>(fieldNo), ActiveBuffer(), buffer, blank);
            if (r != 0)
                Check(r);
            return blank == 0;
        }
        return GetFieldData(fieldNo, buffer);
    }
    char* record = State() == vcl::dsBlockRead ? TempBuffer() : GetActiveRecBuf();
    switch (State()) {
        case vcl::dsBrowse:
        case vcl::dsEdit:
        case vcl::dsInsert:
        case vcl::dsCalcFields:
        case vcl::dsBlockRead:
            break;
        default:
            return false;
    }
    if (record == nullptr)
        return false;
    const char* slot = record + recordSize_ + field->Offset();
    const bool hasValue = slot[0] != 0;
    if (hasValue && buffer != nullptr)
        std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
    return hasValue;
}

void TASADataSet::SetFieldData(vcl::TField* field, void* buffer) {
    const vcl::TDataSetState state = State();
    if (!vcl::dsWriteModes.Contains(state))
        vcl::DatabaseError(vcl::SNotEditing, this);
    if (state == vcl::dsSetKey && field->FieldNo() < 0)
        vcl::DatabaseErrorFmt(vcl::SNotIndexField, {field->DisplayName()}, this);
    char* record = GetActiveRecBuf();
    if (field->FieldNo() > 0) {
        if (state == vcl::dsCalcFields)
            vcl::DatabaseError(vcl::SNotEditing, this);
        if (field->ReadOnly() && state != vcl::dsSetKey && state != vcl::dsFilter)
            vcl::DatabaseErrorFmt(vcl::SFieldReadOnly, {field->DisplayName()}, this);
        field->Validate(buffer);
        if (field->FieldKind() != vcl::fkInternalCalc) {
            TSQLAnywhere* engine = OpenEngine();
            if (constraintsActive_ && field->HasConstraints() &&
                (state == vcl::dsEdit || state == vcl::dsInsert)) {
                int32_t blank = 0;
                Check(engine->VerifyField(handle_, static_cast<uint16_t>(field->FieldNo()), buffer, blank));
            }
            Check(engine->PutField(handle_, static_cast<uint16_t>(field->FieldNo()), record, buffer));
        }
    } else if (record != nullptr) {
        char* slot = record + recordSize_ + field->Offset();
        slot[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr)
            std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    if (state != vcl::dsCalcFields && state != vcl::dsFilter && state != vcl::dsNewValue)
        DataEvent(vcl::deFieldChange, reinterpret_cast<intptr_t>(field));
}

int TASADataSet::GetBlobFieldData(int fieldNo, vcl::TBlobByteData& data) {
    const bool blockReading = BlockReadSize() > 0;
    char* record = blockReading ? (blockBuffer_ ? BlockRecord() : nullptr) : GetActiveRecBuf();
    if (record == nullptr)
        return 0;
    TSQLAnywhere* engine = OpenEngine();
    const uint16_t number = static_cast<uint16_t>(fieldNo);
    if (engine->OpenBlob(handle_, record, number, vcl::dbiREADONLY) != 0)
        return 0;
    struct FreeBlob {
        TSQLAnywhere* engine;
        hDBICur handle;
        char* record;
        uint16_t number;
        ~FreeBlob() { engine->FreeBlob(handle, record, number); }
    } freeBlob{engine, handle_, record, number};
    int32_t size = 0;
    DBIResult r = engine->GetBlobSize(handle_, record, number, size);
    if (r != 0 || size <= 0) {
        if (r != 0 && !blockReading)
            Check(r);
        return 0;
    }
    if (static_cast<int32_t>(data.size()) <= size)
        data.resize(static_cast<size_t>(size) + static_cast<size_t>(size / 4));
    int32_t read = 0;
    r = engine->GetBlob(handle_, record, number, 0, size, data.data(), read);
    if (r != 0) {
        if (!blockReading)
            Check(r);
        return 0;
    }
    return read;
}

void TASADataSet::CloseBlob(vcl::TField* field) {
    if (handle_ != nullptr && ActiveBuffer() != nullptr)
        OpenEngine()->FreeBlob(handle_, ActiveBuffer(), static_cast<uint16_t>(field->FieldNo()));
}

// The engine keeps no full names of fields: a field's full name is its own
// name, qualified by its parent object fields as the class library does.
std::string TASADataSet::GetFieldFullName(vcl::TField* field) {
    return vcl::TDataSet::GetFieldFullName(field);
}

#ifdef DORVANE_VCL4
bool TASADataSet::BCDToCurr(const void* bcd, vcl::Currency& value) {
    return vcl::BCDToCurr(*static_cast<const vcl::TBcd*>(bcd), value);
}

bool TASADataSet::CurrToBCD(const vcl::Currency& value, void* bcd, int /*precision*/, int decimals) {
    return vcl::CurrToBCD(value, *static_cast<vcl::TBcd*>(bcd), 32, decimals);
}
#endif

// ---------------------------------------------------------------------------
// Character sets

int TASADataSet::Translate(const char* src, char* dest, bool toOem) {
    const int length = static_cast<int>(std::strlen(src));
    // Whether the code pages differ is settled when the cursor opens (the
    // server's character set is read when its database connects): asking
    // the platform for its code page costs more than the copy itself.
    bool converted = false;
    bool dataLoss = false;
    if (length > 0 && handle_ != nullptr) {
        if (toOem && codePagesDiffer_) {
            OpenEngine()->AnsiToNative(nullptr, dest, src, static_cast<uint32_t>(length), dataLoss);
            converted = true;
        } else if (!toOem && (serverCharSetUnknown_ || codePagesDiffer_)) {
            OpenEngine()->NativeToAnsi(nullptr, dest, src, static_cast<uint32_t>(length), dataLoss);
            converted = true;
        }
    }
    if (!converted && src != dest)
        std::memmove(dest, src, static_cast<size_t>(length));
    if (src != dest)
        dest[length] = '\0';
    return length;
}

// ---------------------------------------------------------------------------
// Bookmarks

void TASADataSet::InternalGotoBookmark(void* bookmark) {
    if (CachedNavigation() && CachedGotoBookmark(bookmark))
        return;
    Check(OpenEngine()->SetToBookMark(handle_, bookmark));
}

void TASADataSet::InternalSetToRecord(char* buffer) {
    InternalGotoBookmark(buffer + bookmarkOffset_);
}

vcl::TBookmarkFlag TASADataSet::GetBookmarkFlag(char* buffer) {
    return static_cast<vcl::TBookmarkFlag>(
        reinterpret_cast<PackedRecInfo*>(buffer + recInfoOffset_)->BookmarkFlag);
}

void TASADataSet::SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag value) {
    reinterpret_cast<PackedRecInfo*>(buffer + recInfoOffset_)->BookmarkFlag = value;
}

void TASADataSet::GetBookmarkData(char* buffer, void* data) {
    std::memcpy(data, buffer + bookmarkOffset_, static_cast<size_t>(BookmarkSize()));
}

void TASADataSet::SetBookmarkData(char* buffer, void* data) {
    std::memcpy(buffer + bookmarkOffset_, data, static_cast<size_t>(BookmarkSize()));
}

int TASADataSet::CompareBookmarks(vcl::TBookmark bookmark1, vcl::TBookmark bookmark2) {
    if (bookmark1 == nullptr && bookmark2 == nullptr)
        return 0;
    if (bookmark1 == nullptr)
        return -1;
    if (bookmark2 == nullptr)
        return 1;
    if (handle_ == nullptr)
        return 0;
    int32_t result = 0;
    Check(OpenEngine()->CompareBookMarks(handle_, bookmark1, bookmark2, result));
    return result == 2 ? 0 : result;
}

bool TASADataSet::BookmarkValid(vcl::TBookmark bookmark) {
    if (handle_ == nullptr || bookmark == nullptr)
        return false;
    CursorPosChanged();
    TSQLAnywhere* engine = OpenEngine();
    return engine->SetToBookMark(handle_, bookmark) == 0 &&
           engine->GetRecord(handle_, vcl::dbiNOLOCK, nullptr, nullptr) == 0;
}

// ---------------------------------------------------------------------------
// Block reading

bool TASADataSet::CanBlockRead() {
    if (BufferCount() > 1)
        return false;
    for (vcl::TField* field : *Fields()) {
        if (field->DataType() == vcl::ftDataSet || field->DataType() == vcl::ftReference)
            return false;
    }
    return true;
}

void TASADataSet::FreeBlockBuffer() {
    blockBuffer_.reset();
    blockBufferSize_ = blockBufferPos_ = blockBufferCount_ = blockReadCount_ = 0;
}

void TASADataSet::SetBlockReadSize(int value) {
    if (value == BlockReadSize())
        return;
    if (value > 0) {
        if (Eof() || !CanBlockRead() || recordSize_ <= 0)
            return;
        FreeBlockBuffer();
        UpdateCursorPos();
        OpenEngine()->SetEngProp(handle_, dsprop::kMakeCrack, 0);
        const size_t bytes = value == INT_MAX ? static_cast<size_t>(kBlockAllBytes)
                                              : static_cast<size_t>(recordSize_) * static_cast<size_t>(value);
        blockBufferSize_ = static_cast<int>(bytes / static_cast<size_t>(recordSize_));
        if (blockBufferSize_ < 1)
            blockBufferSize_ = 1;
        blockBuffer_.reset(
            new char[static_cast<size_t>(blockBufferSize_) * static_cast<size_t>(recordSize_)]());
        blockBufferPos_ = blockBufferCount_ = blockBufferSize_;
        blockReadCount_ = 0;
        vcl::TDataSet::SetBlockReadSize(value);
        FillFirstBlock();
    } else {
        vcl::TDataSet::SetBlockReadSize(value);
        FreeBlockBuffer();
    }
}

// The first block starts with the record the dataset is on: a block read
// from the cursor alone would begin behind it, and that record would be
// skipped.
void TASADataSet::FillFirstBlock() {
    TSQLAnywhere* engine = OpenEngine();
    if (IsEmpty() || engine->SetToBookMark(handle_, ActiveBuffer() + bookmarkOffset_) != 0 ||
        engine->GetRecord(handle_, vcl::dbiNOLOCK, blockBuffer_.get(), nullptr) != 0) {
        BlockReadNext();
        return;
    }
    int32_t count = blockBufferSize_ - 1;
    DBIResult r = 0;
    if (count > 0)
        r = engine->ReadBlock(handle_, count, blockBuffer_.get() + recordSize_);
    if (r != 0 && r != vcl::DBIERR_EOF)
        Check(r);
    blockBufferCount_ = count + 1;
    blockReadCount_ = blockBufferCount_;
    blockBufferPos_ = 0;
    if (CalcFieldsSize() > 0)
        GetCalcFields(TempBuffer());
    DataEvent(vcl::deDataSetScroll, -1);
}

void TASADataSet::BlockReadNext() {
    if (blockBufferPos_ < blockBufferCount_ - 1) {
        ++blockBufferPos_;
    } else if (blockBufferCount_ < blockBufferSize_) {
        // The last block came back short: the rows are all read.
        Last();
        return;
    } else {
        int32_t count = blockBufferCount_;
        const DBIResult r = OpenEngine()->ReadBlock(handle_, count, blockBuffer_.get());
        if (r != 0 && r != vcl::DBIERR_EOF)
            Check(r);
        blockBufferCount_ = count;
        if (count == 0 && r == vcl::DBIERR_EOF) {
            Last();
            return;
        }
        blockReadCount_ += count;
        blockBufferPos_ = 0;
    }
    if (CalcFieldsSize() > 0)
        GetCalcFields(TempBuffer());
    DataEvent(vcl::deDataSetScroll, -1);
}

// ---------------------------------------------------------------------------
// Database binding

// A database that no component has under that name is made for this
// dataset (temporary, owned by it).
TASADatabase* TASADataSet::OpenDatabase() {
    return dorvane::OpenDatabase(databaseName_, this);
}

void TASADataSet::CloseDatabase(TASADatabase* database) {
    if (database != nullptr)
        database->CloseDatabaseHandle();
}

bool TASADataSet::SetDBFlag(int flag, bool value) {
    const uint32_t bit = 1u << flag;
    const bool was = (dbFlags_ & bit) != 0;
    if (value && !was) {
        if (dbFlags_ == 0) {
            SetDatabase(OpenDatabase());
            database_->RegisterClient(this, nullptr);
        }
        dbFlags_ |= bit;
    } else if (!value && was) {
        dbFlags_ &= ~bit;
        if (dbFlags_ == 0 && database_ != nullptr) {
            TASADatabase* db = database_;
            db->UnRegisterClient(this);
            db->CloseDatabaseHandle();
            database_ = nullptr;
        }
    }
    return was;
}

void TASADataSet::SetDatabaseName(const std::string& value) {
    if (ComponentState().Contains(vcl::csReading)) {
        databaseName_ = value;
        SetDatabase(dorvane::FindDatabase(value));
        return;
    }
    if (databaseName_ == value)
        return;
    CheckInactive();
    if (database_ != nullptr && database_->Handle() != nullptr && dbFlags_ != 0)
        vcl::DatabaseError(vcl::SDatabaseOpen, this);
    databaseName_ = value;
    SetDatabase(dorvane::FindDatabase(value));
    DataEvent(vcl::dePropertyChange, 0);
}

hDBIDb TASADataSet::DBHandle() {
    if (database_ == nullptr)
        SetDatabase(dorvane::FindDatabase(databaseName_));
    if (database_ == nullptr)
        return nullptr;
    if (database_->Handle() == nullptr)
        database_->SetConnected(true);
    return database_->Handle();
}

void TASADataSet::GetDatabaseNames(vcl::TStrings* list) {
    dorvane::GetDatabaseNames(list);
}

void TASADataSet::SetDatabase(TASADatabase* value) {
    database_ = value;
    if (value == nullptr || value == watched_)
        return;
    if (watched_ != nullptr)
        RemoveFreeNotification(watched_);
    watched_ = value;
    FreeNotification(value);
}

void TASADataSet::Notification(vcl::TComponent* component, vcl::TOperation operation) {
    vcl::TDataSet::Notification(component, operation);
    if (operation == vcl::opRemove && component != nullptr && component == updateObject_)
        updateObject_ = nullptr;
    if (operation != vcl::opRemove || component == nullptr || component != watched_)
        return;
    // The database is being destroyed: only its address may be compared. It
    // disconnected its datasets first; one still open loses its cursor with
    // the connection, so nothing of the database is called on the way.
    watched_ = nullptr;
    if (database_ != nullptr && static_cast<vcl::TComponent*>(database_) != component)
        return;
    database_ = nullptr;
    dbFlags_ = 0;
    handle_ = nullptr;
    openEngine_ = nullptr;
    DatabaseRemoved(nullptr);
}

void TASADataSet::DatabaseRemoved(TASADatabase* database) {
    if (database != database_)
        return;
    if (database != nullptr && database == watched_) {
        RemoveFreeNotification(watched_);
        watched_ = nullptr;
    }
    try {
        Close();
    } catch (...) {
        // The database is going: the cursor went with its connection.
    }
    handle_ = nullptr;
    openEngine_ = nullptr;
    database_ = nullptr;
    dbFlags_ = 0;
    databaseName_.clear();
}

void TASADataSet::SetUpdateMode(vcl::TUpdateMode value) {
    if (handle_ != nullptr && GetCanModify())
        Check(OpenEngine()->SetEngProp(handle_, dsprop::kUpdateMode, static_cast<int32_t>(value)));
    updateMode_ = value;
}

void TASADataSet::SetAutoRefresh(bool value) {
    CheckInactive();
    autoRefresh_ = value;
}

void TASADataSet::SetupAutoRefresh() {
#ifndef DORVANE_VCL4
    if (autoRefresh_)
        Check(OpenEngine()->SetEngProp(handle_, dsprop::kAutoRefresh, 1));
    for (vcl::TField* field : *Fields()) {
        if (field->AutoGenerateValue() == vcl::arNone)
            continue;
        // The engine reads {field number, -1} from the address it is given.
        // The pair {field number, -1} goes as one 32-bit value: an address
        // does not fit the property's value here.
        const int32_t pair =
            static_cast<int32_t>((static_cast<uint32_t>(field->Index() + 1) & 0xFFFF) | 0xFFFF0000u);
        const int32_t prop =
            field->AutoGenerateValue() == vcl::arAutoInc ? dsprop::kFieldAutoInc : dsprop::kFieldDefault;
        Check(OpenEngine()->SetEngProp(handle_, prop, pair));
    }
#endif
}

void TASADataSet::DataEvent(vcl::TDataEvent event, intptr_t info) {
    vcl::TDataSet::DataEvent(event, info);
}

}  // namespace dorvane
