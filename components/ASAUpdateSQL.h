// TASAUpdateSQL: the update object that holds one statement per kind of
// change (ModifySQL, InsertSQL, DeleteSQL) and runs the one for a change
// against its dataset's database, with parameters taken from the dataset's
// fields: a parameter named OLD_<field> takes the field's old value, any
// other the field's new value. Each kind runs through a TASAQuery of its own,
// created when first needed and owned by this component.
//
// The statements run on the database the dataset names at the time of the
// run, and a statement that changes no row or more than one did not write the
// record it was meant for: it raises the record-changed error. The link to
// the dataset ends when that dataset is destroyed, however it was made.
//
// Published properties (stored with a form): About (TDorvaneAbout, never
// assigned), ModifySQL, InsertSQL, DeleteSQL (TStrings, always stored).
// Public: DataSet, Query[kind], SQL[kind], DatabaseName.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ASACachedUpdates.h"
#include "ASAQuery.h"

namespace dorvane {

class TASAUpdateSQL : public TASASQLUpdateObject {
  public:
    explicit TASAUpdateSQL(vcl::TComponent* owner);
    ~TASAUpdateSQL() override;

    // The design-time About pseudo-property: a plain field nothing assigns.
    TDorvaneAbout* About() const { return about_; }
    void SetAbout(TDorvaneAbout* value) { about_ = value; }
    TASADataSet* GetDataSet() override { return dataSet_; }
    void SetDataSet(TASADataSet* value) override;
    void Apply(vcl::TUpdateKind updateKind) override;
    vcl::TStrings* GetSQL(vcl::TUpdateKind updateKind) override { return sql_[updateKind].get(); }
    void SetSQL(vcl::TUpdateKind updateKind, vcl::TStrings* value) { sql_[updateKind]->Assign(value); }
    vcl::TStrings* GetSQLIndex(int index) { return GetSQL(static_cast<vcl::TUpdateKind>(index & 0xFF)); }
    void SetSQLIndex(int index, vcl::TStrings* value) {
        SetSQL(static_cast<vcl::TUpdateKind>(index & 0xFF), value);
    }
    vcl::TStrings* ModifySQL() { return GetSQL(vcl::ukModify); }
    vcl::TStrings* InsertSQL() { return GetSQL(vcl::ukInsert); }
    vcl::TStrings* DeleteSQL() { return GetSQL(vcl::ukDelete); }
    void SetModifySQL(vcl::TStrings* value) { SetSQL(vcl::ukModify, value); }
    void SetInsertSQL(vcl::TStrings* value) { SetSQL(vcl::ukInsert, value); }
    void SetDeleteSQL(vcl::TStrings* value) { SetSQL(vcl::ukDelete, value); }
    // The database name the statements run on: the dataset's.
    std::string DatabaseName() const {
        return dataSet_ != nullptr ? dataSet_->DatabaseName() : std::string();
    }

    // The query of that kind, created when missing.
    TASAQuery* GetQuery(vcl::TUpdateKind updateKind);
    TASAQuery* Query(vcl::TUpdateKind updateKind) { return GetQuery(updateKind); }
    // Fills the parameters of that kind's query from the dataset's fields.
    void SetParams(vcl::TUpdateKind updateKind);
    // Runs that kind's statement; raises the record-changed error unless it
    // changed exactly one row.
    void ExecSQL(vcl::TUpdateKind updateKind);

  protected:
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

  private:
    void SQLChanged(vcl::TObject* sender);

    TASADataSet* dataSet_ = nullptr;
    TDorvaneAbout* about_ = nullptr;
    std::array<TASAQuery*, 3> queries_{};
    std::array<std::unique_ptr<vcl::TStringList>, 3> sql_;
};

}  // namespace dorvane
