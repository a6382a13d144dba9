// Components for the design-time tests: a table-like component with the kinds of
// published properties the components have (texts, a file name, a reference to another
// of its kind, a collection, an enumeration, a set, an About pseudo-property), a
// descendant of it, and editors that say which one was chosen.
#pragma once

#include <memory>
#include <string>

#include "ide/DesignIntf.h"
#include "vcl/Controls.h"

namespace designtest {

class TTestAbout : public vcl::TPersistent {};

class TTestParam : public vcl::TCollectionItem {
  public:
    using vcl::TCollectionItem::TCollectionItem;
    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }

  private:
    std::string name_;
};

class TTestTable : public vcl::TComponent {
  public:
    explicit TTestTable(vcl::TComponent* owner);
    ~TTestTable() override;

    TTestAbout* About() const { return nullptr; }
    void SetAbout(TTestAbout*) {}
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& value) { databaseName_ = value; }
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& value) { tableName_ = value; }
    TTestTable* Master() const { return master_; }
    void SetMaster(TTestTable* value) { master_ = value; }
    vcl::TCollection* Params() const { return params_.get(); }
    void SetParams(vcl::TCollection* value) { params_->Assign(value); }
    int MaxRows() const { return maxRows_; }
    void SetMaxRows(int value) { maxRows_ = value; }
    int16_t Precision() const { return precision_; }
    void SetPrecision(int16_t value) { precision_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    vcl::TAlign Align() const { return align_; }
    void SetAlign(vcl::TAlign value) { align_ = value; }
    vcl::TFontStyles Styles() const { return styles_; }
    void SetStyles(vcl::TFontStyles value) { styles_ = value; }
    const vcl::TNotifyEvent& AfterOpen() const { return afterOpen_; }
    void SetAfterOpen(vcl::TNotifyEvent value) { afterOpen_ = std::move(value); }

  private:
    std::string databaseName_;
    std::string tableName_;
    TTestTable* master_ = nullptr;
    std::unique_ptr<vcl::TOwnedCollection> params_;
    int maxRows_ = 0;
    int16_t precision_ = 0;
    bool readOnly_ = false;
    vcl::TAlign align_ = vcl::alNone;
    vcl::TFontStyles styles_;
    vcl::TNotifyEvent afterOpen_;
};

class TTestQuery : public TTestTable {
  public:
    using TTestTable::TTestTable;
    ~TTestQuery() override;
};

// Editors that only tell which registration chose them.
class TEditorA : public ide::TStringProperty {};
class TEditorB : public ide::TStringProperty {};
class TEditorC : public ide::TStringProperty {};
class TAboutEditor : public ide::TPropertyEditor {
  public:
    ide::TPropertyAttributes GetAttributes() override { return {ide::paDialog, ide::paReadOnly}; }
    std::string GetValue() override { return "About..."; }
};

}  // namespace designtest
