// TDataSet: the default answers of the provider interface (version-5 class library),
// which a provider uses to read a dataset's metadata and to resolve changes through
// it. Descendants that talk SQL override them.
#ifndef DORVANE_VCL4

#include "vcl/DataSet.h"

namespace vcl {

void TDataSet::PSEndTransaction(bool /*commit*/) {}

void TDataSet::PSExecute() {
    DatabaseErrorFmt(SProviderExecuteNotSupported, {Name()}, this);
}

// Always throws, but first clears the caller's result pointer, if one was given, so that it does
// not keep a stale value.
int TDataSet::PSExecuteStatement(const std::string& /*sql*/, TParams* /*params*/, TDataSet** resultSet) {
    if (resultSet != nullptr)
        *resultSet = nullptr;
    DatabaseErrorFmt(SProviderSQLNotSupported, {Name()}, this);
}

void TDataSet::PSGetAttributes(TList* /*list*/) {}
std::string TDataSet::PSGetCommandText() {
    return {};
}
TPSCommandType TDataSet::PSGetCommandType() {
    return ctUnknown;
}
std::unique_ptr<TIndexDef> TDataSet::PSGetDefaultOrder() {
    return nullptr;
}
std::unique_ptr<TIndexDefs> TDataSet::PSGetIndexDefs(TIndexOptions /*indexTypes*/) {
    return nullptr;
}

// Joins the names of the fields flagged pfInKey, in field order: ID and LINE give "ID;LINE". The
// result is empty when no field has the flag.
std::string TDataSet::PSGetKeyFields() {
    std::string result;
    for (TField* field : *fields_) {
        if (field->ProviderFlags().Contains(pfInKey)) {
            if (!result.empty())
                result += ';';
            result += field->FieldName();
        }
    }
    return result;
}

TParams* TDataSet::PSGetParams() {
    return nullptr;
}
std::string TDataSet::PSGetQuoteChar() {
    return "\"";
}
std::string TDataSet::PSGetTableName() {
    return {};
}

// Wraps e for the resolver and carries on the error code of prev, or 0 without one. It has to be
// called while e is being handled, because std::current_exception returns null outside a handler.
std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(const std::exception& e, EUpdateError* prev) {
    const int previousError = prev != nullptr ? prev->ErrorCode() : 0;
    return std::make_unique<EUpdateError>(e.what(), "", 0, previousError, std::current_exception());
}

bool TDataSet::PSInTransaction() {
    return false;
}
bool TDataSet::PSIsSQLBased() {
    return false;
}
bool TDataSet::PSIsSQLSupported() {
    return false;
}
void TDataSet::PSReset() {}
void TDataSet::PSSetCommandText(const std::string& /*commandText*/) {}
void TDataSet::PSSetParams(TParams* /*params*/) {}
void TDataSet::PSStartTransaction() {}
// Returning false reports that the dataset did not apply the change itself.
bool TDataSet::PSUpdateRecord(TUpdateKind /*updateKind*/, TDataSet* /*delta*/) {
    return false;
}

// Copies the definitions that share at least one option with indexTypes; an empty set takes them
// all. The caller owns the copies, and gets null instead of an empty collection when nothing
// matches.
std::unique_ptr<TIndexDefs> TDataSet::GetIndexDefs(TIndexDefs* indexDefs, TIndexOptions indexTypes) {
    std::unique_ptr<TIndexDefs> result;
    // Brings the definitions up to date before they are counted.
    indexDefs->Update();
    for (int i = 0; i < indexDefs->Count(); ++i) {
        TIndexDef* def = indexDefs->Items(i);
        if (indexTypes.Empty() || !(def->Options() * indexTypes).Empty()) {
            if (!result)
                result = std::make_unique<TIndexDefs>(this);
            result->AddIndexDef()->Assign(def);
        }
    }
    return result;
}

}  // namespace vcl

#endif  // DORVANE_VCL4
