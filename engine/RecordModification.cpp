// Inserting, changing and deleting rows through the cursor's server cursor:
// a put, a positioned update and a positioned delete, with the result
// descriptor turned for the write into a description of the row (changed
// fields carry their values, null fields a null indicator, everything else
// no buffer at all, changed long values the name of a connection variable
// that holds them) and put back afterwards for the next fetch. Also the
// table-emptying statement.
#include <cstring>
#include <exception>
#include <string>

#include "ClientCalls.h"
#include "EngineErrors.h"
#include "NativeConnect.h"
#include "NativeCursor.h"
#include "ProtocolNumbers.h"
#include "RecordModification.h"
#include "ScopeExit.h"
#include "SingleVariableDescriptor.h"
#include "SqlNames.h"
#include "vcl/Forms.h"

namespace dorvane {

namespace {

bool IsLongType(int16_t sqlType) {
    switch (sqlType & DT_TYPES) {
        case DT_LONGVARCHAR:
        case DT_BINARY:
        case DT_LONGBINARY:
            return true;
        default:
            return false;
    }
}

void Diagnostic(const char* text) {
    vcl::Application().MessageBox(text, "Dorvane", vcl::MB_OK | vcl::MB_ICONERROR);
}

// Runs the write, then restores the descriptor in every case; an error of
// the write wins over one of the restore.
template <class F>
void WriteWithDescriptor(TNativeDataSet& cursor, F&& write) {
    const auto restore = [&cursor] {
        cursor.SetCurrentBuffer(nullptr);
        cursor.RestoreDatas();
    };
    {
        TScopeExit restoreOnError([&] { IgnoringErrors(restore); });
        cursor.SaveDatas();
        cursor.InternalWriteBuffer();
        write();
        restoreOnError.Dismiss();
    }
    restore();
}

}  // namespace

std::string LongVariableName(char letter) {
    return std::string(kLongVariablePrefix) + letter;
}

std::string DropVariableText(const std::string& name) {
    return "DROP VARIABLE " + name;
}

const char* LongVariableType(uint16_t nativeType) {
    switch (nativeType & DT_TYPES) {
        case DT_VARCHAR:
        case DT_LONGVARCHAR:
            return "LONG VARCHAR";
        case DT_BINARY:
            return "BINARY";
        case DT_LONGBINARY:
            return "LONG BINARY";
        default:
            return nullptr;
    }
}

TFieldSaveInfo::TFieldSaveInfo(TContainer* container, void* data, int16_t nativeType, int16_t* indicator)
    : TBaseObject(nullptr, container), Data(data), NativeType(nativeType), Indicator(indicator) {}

// ---- the written-value descriptor ------------------------------------------------

void TNativeDataSet::SaveDatas() {
    if (SavedDataPointers == nullptr) {
        Diagnostic("Save Datapointers list was nil");
        return;
    }
    if (SavedDataPointers->GetCount() != 0) {
        Diagnostic("Datapointers saved again before restored first time");
        return;
    }
    for (int i = 0; i < GetNativeFieldCount(); ++i) {
        SQLVAR& var = ResultSqlda->sqlvar[i];
        new TFieldSaveInfo(SavedDataPointers.get(), var.sqldata, var.sqltype, var.sqlind);
    }
}

void TNativeDataSet::RestoreDatas() {
    if (SavedDataPointers == nullptr) {
        Diagnostic("Restore Datapointers without save datapointers");
        return;
    }
    const int count = GetNativeFieldCount();
    if (SavedDataPointers->GetCount() != count) {
        Diagnostic("Not Enough Datapointers to restore");
        return;
    }
    // Every variable gets its own buffer and type back, even when a drop
    // fails; the first failure is reported once all are restored.
    std::exception_ptr firstError;
    for (int i = 0; i < count; ++i) {
        SQLVAR& var = ResultSqlda->sqlvar[i];
        auto* info = static_cast<TFieldSaveInfo*>(SavedDataPointers->iGet(i));
        if (var.sqltype == DT_VARIABLE && info->VariableName != nullptr) {
            try {
                InternalExecuteImmediate(DropVariableText(info->VariableName.get()));
            } catch (...) {
                if (!firstError) {
                    firstError = std::current_exception();
                }
            }
        }
        var.sqldata = info->Data;
        var.sqltype = info->NativeType;
        var.sqlind = info->Indicator;
    }
    SavedDataPointers->FreeAll();
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

void TNativeDataSet::InternalWriteBuffer() {
    FillSQLDA();
    if (CurrentBuffer == nullptr) {
        return;
    }
    const bool saved = SavedDataPointers != nullptr && SavedDataPointers->GetCount() == GetNativeFieldCount();
    char letter = 'A' - 1;
    for (int i = 0; i < GetNativeFieldCount(); ++i) {
        SQLVAR& var = ResultSqlda->sqlvar[i];
        TASAField* field = Fields.GetField(i + 1);
        field->SetBuffer(CurrentBuffer);
        uint8_t* slot = field->FieldValue();
        auto* info = saved ? static_cast<TFieldSaveInfo*>(SavedDataPointers->iGet(i)) : nullptr;
        if (!field->FieldChanged()) {
            // Left out of the write: long columns too, so that the 4 bytes
            // their buffer holds are never sent as a value.
            var.sqldata = nullptr;
            continue;
        }
        // The write's indicator is the save entry's own, so the fetch
        // indicators stay as they were.
        if (info != nullptr) {
            var.sqlind = &info->WriteIndicator;
        }
        if (field->FieldNull()) {
            if (var.sqlind != nullptr) {
                *var.sqlind = -1;
            }
            continue;
        }
        if (var.sqlind != nullptr) {
            *var.sqlind = 0;
        }
        if (IsLongType(var.sqltype)) {
            const char next = static_cast<char>(letter + 1);
            if (info == nullptr || !WriteHugeData(next, slot + 1, static_cast<uint16_t>(var.sqltype))) {
                // Changed without a value of its own (no stream): nothing
                // to write.
                var.sqldata = nullptr;
                continue;
            }
            letter = next;
            info->VariableName = std::make_unique<char[]>(kVariableNameCapacity);
            std::memset(info->VariableName.get(), 0, kVariableNameCapacity);
            const std::string name = LongVariableName(letter);
            std::memcpy(info->VariableName.get(), name.data(), name.size());
            var.sqltype = DT_VARIABLE;
            var.sqldata = info->VariableName.get();
            continue;
        }
        if (var.sqldata != nullptr) {
            std::memcpy(var.sqldata, slot + 1, field->DataSize());
        }
    }
}

bool TNativeDataSet::WriteHugeData(char letter, const uint8_t* slotData, uint16_t nativeType) {
    vcl::TMemoryStream* stream = BlobStreams.Find(TBlobStreamTable::SlotNumber(slotData));
    if (stream == nullptr) {
        return false;
    }
    const char* type = LongVariableType(nativeType);
    if (type == nullptr) {
        throw EASAException(kEngineTextError, "Column type " + std::to_string(nativeType) +
                                                  " has no connection variable type.");
    }
    const std::string name = LongVariableName(letter);
    InternalExecuteImmediate("CREATE VARIABLE " + name + " " + type);
    // A failed fill drops the variable again; the caller sees the fill's
    // error, not the drop's.
    TScopeExit dropOnError([&] {
        const int32_t code = sqlca_->sqlcode;
        IgnoringErrors([&] { InternalExecuteImmediate(DropVariableText(name)); });
        sqlca_->sqlcode = code;
    });
    {
        InternalExecuteImmediate("SET " + name + " =''");
        if (stream->Size() > 0) {
            const std::string append = "SET " + name + " = " + name + " || :Buffer";
            // One variable of type 524 whose buffer is a 16-bit count and the
            // piece's bytes.
            std::vector<char> piece(kLongPieceSize + 2);
            int16_t indicator = 0;
            TSingleVariableDescriptor descriptor(DT_BINARY, piece.data(), 0, &indicator);
            SQLDA* da = descriptor.Get();
            // The append is prepared once and run per piece; its statement
            // is dropped after the last piece, also on error.
            int16_t stmt = 0;
            InternalPrepare(stmt, append, nullptr, nullptr, kPrepareOwnStatement);
            CheckResult();
            TScopeExit drop([&] {
                IgnoringErrors([&] {
                    SetConnect();
                    client::dropstmt(sqlca_, &stmt);
                });
            });
            stream->SetPosition(0);
            for (;;) {
                const int64_t n = stream->Read(piece.data() + 2, kLongPieceSize);
                if (n > 0) {
                    const auto count = static_cast<uint16_t>(n);
                    std::memcpy(piece.data(), &count, sizeof count);
                    da->sqlvar[0].sqllen = static_cast<int16_t>(n);
                    InternalExecuteinto(stmt, da, nullptr);
                    CheckResult();
                }
                if (n < static_cast<int64_t>(kLongPieceSize)) {
                    break;
                }
            }
        }
    }
    dropOnError.Dismiss();
    return true;
}

// ---- writes ------------------------------------------------------------------------

void TNativeDataSet::InsertRecord(DBILockType /*lock*/, void* record) {
    SetInternalBuffer(record);
    RecNoAdjusted = false;
    WriteWithDescriptor(*this, [&] {
        SetConnect();
        client::put_into(sqlca_, CursorName_.c_str(), ResultSqlda.get(), nullptr);
        CheckResult();
    });
    if (GetAutoCommit()) {
        InternalCommit();
    }
    RecordLocked = false;
}

void TNativeDataSet::ModifyRecord(void* record, bool /*freeLock*/) {
    SetInternalBuffer(record);
    try {
        UpdateRecord();
    } catch (...) {
        RecordLocked = false;
        throw;
    }
    RecordLocked = false;
}

void TNativeDataSet::UpdateRecord() {
    RecNoAdjusted = false;
    WriteWithDescriptor(*this, [&] {
        SetConnect();
        client::update(sqlca_, CursorName_.c_str(), ResultSqlda.get());
        CheckResult();
    });
    if (GetAutoCommit()) {
        InternalCommit();
    }
}

void TNativeDataSet::DeleteRecord(void* record) {
    SetInternalBuffer(record);
    try {
        SetConnect();
        client::delete_current(sqlca_, CursorName_.c_str());
        CheckResult();
    } catch (...) {
        CurrentBuffer = nullptr;
        RecordLocked = false;
        throw;
    }
    CurrentBuffer = nullptr;
    if (GetAutoCommit()) {
        InternalCommit();
    }
    // The rows behind the deleted one move up one; a position counted from
    // the end keeps the rows after it and moves those before it.
    RecNoAdjusted = true;
    if (RowCount > 0) {
        --RowCount;
    }
    RecordLocked = false;
}

void TNativeDataSet::EmptyTable() {
    const std::string table = GetTableName();
    if (!IsSafeObjectName(table)) {
        throw EASAException(kEngineTextError, "Invalid table name: " + table);
    }
    const std::string sql = "TRUNCATE TABLE " + table;
    if (sql.size() > kEmptyTableTextCapacity) {
        throw EASAException(kEngineTextError, "The table name is too long.");
    }
    InternalExecuteImmediate(sql);
}

}  // namespace dorvane
