// TASATable: one table of the database that DatabaseName names, opened by
// name (owner.table or table) as an updatable dataset in the order of its
// primary key or a chosen index. It adds what a named table has: field and
// index definitions from the catalog, index creation and deletion, key
// searches (FindKey, GotoKey, FindNearest, GotoNearest), key ranges,
// master/detail through a range on the detail's index, EmptyTable, Exists,
// GotoCurrent, table locks and, in the version-5 build, the provider
// operations.
//
// Key searches run on the server: the engine counts the rows before the key
// through the current index and the cursor moves to that place, so a search
// costs the same on a table of any size. A table named without its owner has
// no indexes (its order is the server's) and so no key searches or ranges.
//
// Published properties (stored with a form), beside TASADataSet's:
// About, DefaultIndex (default True), Exclusive (False), FieldDefs (stored
// when FieldDefsStored), IndexDefs (stored when IndexDefsStored),
// IndexFieldNames, IndexName, MasterFields, MasterSource, ReadOnly (False),
// StoreDefs (False), TableName, UpdateMode (upWhereAll), UpdateObject.
// Public, not published: Exists, TableLevel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ASADataSet.h"
#include "vcl/DataSource.h"

namespace dorvane {

enum TLockType : uint8_t { ltReadLock, ltWriteLock };

class TASATable : public TASADataSet {
  public:
    explicit TASATable(vcl::TComponent* owner);
    ~TASATable() override;

    // ---- settings ----
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& value);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool DefaultIndex() const { return defaultIndex_; }
    void SetDefaultIndex(bool value) { defaultIndex_ = value; }
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool value) { storeDefs_ = value; }
    void SetFieldDefs(vcl::TFieldDefs* value) { FieldDefs()->Assign(value); }
    bool FieldDefsStored() const { return storeDefs_ && FieldDefs()->Count() > 0; }
    bool IndexDefsStored() const { return storeDefs_ && indexDefs_->Count() > 0; }

    // ---- indexes ----
    vcl::TIndexDefs* IndexDefs() const { return indexDefs_.get(); }
    void SetIndexDefs(vcl::TIndexDefs* value) { indexDefs_->Assign(value); }
    std::string IndexName() const { return GetIndexName(); }
    std::string GetIndexName() const { return fieldsIndex_ ? std::string() : indexSelection_; }
    void SetIndexName(const std::string& value) { SetIndex(value, false); }
    std::string IndexFieldNames() const { return GetIndexFieldNames(); }
    std::string GetIndexFieldNames() const { return fieldsIndex_ ? indexSelection_ : std::string(); }
    void SetIndexFieldNames(const std::string& value) { SetIndex(value, !value.empty()); }
    void GetIndexNames(vcl::TStrings* list);
    void AddIndex(const std::string& name, const std::string& fields, vcl::TIndexOptions options,
                  const std::string& descFields = {});
    void DeleteIndex(const std::string& name);
    void UpdateIndexDefs() override;
    int IndexFieldCount() const { return GetIndexFieldCount(); }
    vcl::TField* IndexFields(int index) { return GetIndexField(index); }

    // ---- keys ----
    void SetKey();
    void EditKey();
    // Searches by every key field entered (KeyFieldCount of them): true and
    // on that row when one matches, else false and the record unchanged.
    bool GotoKey();
    // Moves to the first row at or after the key (after it with
    // KeyExclusive); past the last row, to the last.
    void GotoNearest();
    bool FindKey(const std::vector<vcl::Variant>& keyValues);
    void FindNearest(const std::vector<vcl::Variant>& keyValues);

    // ---- ranges ----
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();
    void SetRange(const std::vector<vcl::Variant>& startValues, const std::vector<vcl::Variant>& endValues);

    // ---- master and detail ----
    vcl::TDataSource* MasterSource() { return GetDataSource(); }
    void SetDataSource(vcl::TDataSource* value);
    void SetMasterSource(vcl::TDataSource* value) { SetDataSource(value); }
    vcl::TDataSource* GetDataSource() override;
    std::string MasterFields() const { return masterLink_->FieldNames(); }
    void SetMasterFields(const std::string& value) { masterLink_->SetFieldNames(value); }
    void GetDetailLinkFields(vcl::TList* masterFields, vcl::TList* detailFields) override;

    // ---- table operations ----
    void EmptyTable();
    // The server's lock on the table, for the transaction in progress (a
    // transaction is required); it is given back when the transaction ends.
    void LockTable(TLockType lockType);
    void UnlockTable(TLockType lockType);
    // Moves to the row that the other table (the same table of the same
    // database) is on.
    void GotoCurrent(TASATable* table);
    bool Exists() { return GetExists(); }
    bool GetExists();
    int TableLevel() { return GetTableLevel(); }
    int GetTableLevel();
    void GetTableNames(const std::string& pattern, bool extensions, bool systemTables, vcl::TStrings* list);

    void Post() override;
    void Cancel() override;
    void DataEvent(vcl::TDataEvent event, intptr_t info) override;
    bool IsSequenced() override { return false; }

#ifndef DORVANE_VCL4
    // ---- provider operations ----
    std::unique_ptr<vcl::TIndexDef> PSGetDefaultOrder() override;
    std::string PSGetKeyFields() override;
    std::string PSGetTableName() override {
        return tableName_;
    }
    std::unique_ptr<vcl::TIndexDefs> PSGetIndexDefs(vcl::TIndexOptions indexTypes) override;
    void PSSetParams(vcl::TParams* params) override;
    void PSSetCommandText(const std::string& commandText) override;
    // Statements run on the table's database through a query of its own.
    int PSExecuteStatement(const std::string& sql, vcl::TParams* params,
                           vcl::TDataSet** resultSet = nullptr) override;
    bool PSInTransaction() override;
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    bool PSIsSQLBased() override {
        return true;
    }
    bool PSIsSQLSupported() override {
        return true;
    }
    std::string PSGetQuoteChar() override {
        return "\"";
    }
#endif

    // Descriptor conversions between the engine's IDXDesc and index options.
    void EncodeIndexDesc(IDXDesc& desc, const std::string& name, const std::string& fields,
                         vcl::TIndexOptions options, const std::string& descFields);
    void DecodeIndexDesc(const IDXDesc& desc, std::string& source, std::string& name, std::string& fields,
                         std::string& descFields, vcl::TIndexOptions& options);

  protected:
    TSQLAnywhere* Engine() override;
    hDBICur CreateHandle() override;
    hDBICur GetHandle(const std::string& indexName, const std::string& indexTag);
    void PrepareCursor() override {
        CheckMasterRange();
    }
    void InitFieldDefs() override;
    void DefChanged(vcl::TObject* /*sender*/) override {
        storeDefs_ = true;
    }
    void DoOnNewRecord() override;
    bool GetCanModify() override;
    void GetIndexParams(const std::string& indexName, bool fieldsIndex, std::string& engineName,
                        std::string& indexTag);
    void CheckMasterRange();
    void UpdateRange();
    void MasterChanged(vcl::TObject* sender);
    void MasterDisabled(vcl::TObject* sender);

  private:
    void SetIndex(const std::string& value, bool fieldsIndex);
    void UpdateFromCursor();
    void UpdateFromIndexList();
    // The image of the lookup key buffer as the engine takes it.
    std::vector<char> LookupKeyImage(bool& direct);
    // Whether the record the engine just read matches every entered key
    // field of the lookup buffer.
    bool RecordMatchesKey(char* record);

    std::unique_ptr<vcl::TIndexDefs> indexDefs_;
    std::unique_ptr<vcl::TMasterDataLink> masterLink_;
    bool storeDefs_ = false;
    bool defaultIndex_ = true;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool fieldsIndex_ = false;
    std::string tableName_;
    std::string indexSelection_;
};

}  // namespace dorvane
