// TASAUpdateSQL (see ASAUpdateSQL.h).
#include "ASAUpdateSQL.h"

#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/SysUtils.h"

namespace dorvane {

// Keeps three parallel slots, indexed by update kind, each pairing a statement list with a query
// built on first use. Editing a list passes through SQLChanged into the query already built for
// it, while GetQuery copies the text when it builds one. Apply fills the parameters from the
// dataset's fields and then runs the statement, in that order, because ExecSQL uses whatever
// values the query holds.
TASAUpdateSQL::TASAUpdateSQL(vcl::TComponent* owner) : TASASQLUpdateObject(owner) {
    for (auto& list : sql_) {
        list = std::make_unique<vcl::TStringList>();
        list->SetOnChange([this](vcl::TObject* sender) { SQLChanged(sender); });
    }
}

TASAUpdateSQL::~TASAUpdateSQL() {
    // Clears the dataset's pointer to this object, but only if it still points here; another
    // update object may have taken its place.
    if (dataSet_ != nullptr && dataSet_->UpdateObject() == this)
        dataSet_->SetUpdateObject(nullptr);
    SetDataSet(nullptr);
    // The queries are owned components; they go with the base destructor.
    for (auto& list : sql_)
        list->SetOnChange(nullptr);
}

// The dataset may be freed without telling this component: it is watched
// for its destruction, whoever made the link.
void TASAUpdateSQL::SetDataSet(TASADataSet* value) {
    if (value == dataSet_)
        return;
    if (dataSet_ != nullptr)
        RemoveFreeNotification(dataSet_);
    dataSet_ = value;
    if (value != nullptr)
        FreeNotification(value);
}

void TASAUpdateSQL::Notification(vcl::TComponent* component, vcl::TOperation operation) {
    TASASQLUpdateObject::Notification(component, operation);
    if (operation != vcl::opRemove)
        return;
    if (component != nullptr && component == dataSet_)
        dataSet_ = nullptr;
    // A query freed from outside empties its slot, so GetQuery builds a new one instead of
    // returning a dangling pointer.
    for (auto& query : queries_) {
        if (component != nullptr && component == query)
            query = nullptr;
    }
}

void TASAUpdateSQL::SQLChanged(vcl::TObject* sender) {
    for (size_t kind = 0; kind < sql_.size(); ++kind) {
        if (sql_[kind].get() != sender)
            continue;
        // With no query yet there is nothing to update.
        if (TASAQuery* query = queries_[kind]) {
            query->Params()->Clear();
            query->SQL()->Assign(sql_[kind].get());
        }
        return;
    }
}

TASAQuery* TASAUpdateSQL::GetQuery(vcl::TUpdateKind updateKind) {
    TASAQuery*& query = queries_[updateKind];
    if (query == nullptr) {
        query = new TASAQuery(this);
        query->SQL()->Assign(sql_[updateKind].get());
    }
    // The database is the dataset's as it is now, not as it was when the
    // query was made.
    if (dataSet_ != nullptr && query->DatabaseName() != dataSet_->DatabaseName()) {
        query->UnPrepare();
        query->SetDatabaseName(dataSet_->DatabaseName());
    }
    return query;
}

void TASAUpdateSQL::SetParams(vcl::TUpdateKind updateKind) {
    if (dataSet_ == nullptr)
        return;
    TASAQuery* query = GetQuery(updateKind);
    vcl::TParams* params = query->Params();
    for (int i = 0; i < params->Count(); ++i) {
        vcl::TParam* param = params->Items(i);
        std::string name = param->Name();
        // The prefix matches in any case: old_ID gives field ID and its old value, while ID gives
        // the new value.
        const bool old = name.size() >= 4 && vcl::AnsiCompareText(name.substr(0, 4), "OLD_") == 0;
        if (old)
            name = name.substr(4);
        vcl::TField* field = dataSet_->FindField(name);
        // A parameter that matches no field keeps the value it already has, so callers can set
        // extras through Query beforehand.
        if (field == nullptr)
            continue;
        param->AssignFieldValue(field, old ? field->OldValue() : field->NewValue());
    }
}

void TASAUpdateSQL::ExecSQL(vcl::TUpdateKind updateKind) {
    TASAQuery* query = GetQuery(updateKind);
    query->Prepare();
    query->ExecSQL();
    // The count is known only after the run, so raising here does not itself undo rows already
    // changed.
    if (query->RowsAffected() != 1)
        vcl::DatabaseError(vcl::SRecordChanged, this);
}

void TASAUpdateSQL::Apply(vcl::TUpdateKind updateKind) {
    SetParams(updateKind);
    ExecSQL(updateKind);
}

}  // namespace dorvane
