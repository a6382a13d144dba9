// The master/detail field link dialog (the "Field Link Designer") behind a table's
// MasterFields row. The designer pairs fields of the table (detail fields) with
// fields of its master data source's dataset; on OK the master fields become the
// table's MasterFields and the detail fields its IndexFieldNames.
//
// The table's editor never edits the table directly: it opens a separate work table
// on the same database table, lets the dialog work against it and copies the result
// back only when the dialog was closed with OK. The dialog's layout is the form file
// resources/forms/LinkFields.dfm.
#pragma once

#include <memory>
#include <string>

#include "ide/DesignIntf.h"
#include "vcl/DataSet.h"
#include "vcl/FieldDefs.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

namespace dorvane {

class TASATable;

// The platform's failed type cast: an editor reached from a component of another
// class than the one it edits.
class EInvalidCast : public vcl::Exception {
  public:
    EInvalidCast() : vcl::Exception("Invalid class typecast") {}
};

// A MasterFields editor: an ellipsis button that opens the dialog. The dialog reads
// index information and writes its result through the operations below, which a
// descendant forwards to the dataset it edits.
class TASAFieldLinkProperty : public ide::TStringProperty {
  public:
    void Edit() override;
    ide::TPropertyAttributes GetAttributes() override;

    // The edited component (the first selected one, taken on first use).
    vcl::TDataSet* GetDataSet();
    virtual vcl::TIndexDefs* GetIndexDefs() { return nullptr; }
    virtual std::string GetIndexFieldNames() { return {}; }
    virtual std::string GetIndexName() { return {}; }
    virtual std::string GetMasterFields() = 0;
    virtual void SetIndexFieldNames(const std::string& /*value*/) {}
    virtual void SetMasterFields(const std::string& value) = 0;

  protected:
    bool changed_ = false;  // the last Edit ended with OK

  private:
    vcl::TDataSet* dataSet_ = nullptr;
};

// The table's MasterFields editor: works on a work table opened on the same database
// table and copies MasterFields and the index back to the table after OK (MasterFields
// first).
class TASATableFieldLinkProperty : public TASAFieldLinkProperty {
  public:
    TASATableFieldLinkProperty();
    ~TASATableFieldLinkProperty() override;
    void Edit() override;
    vcl::TIndexDefs* GetIndexDefs() override;
    std::string GetIndexFieldNames() override;
    std::string GetIndexName() override;
    std::string GetMasterFields() override;
    void SetIndexFieldNames(const std::string& value) override;
    void SetMasterFields(const std::string& value) override;

  private:
    // Writes the work table's links to the table: the index first, then
    // MasterFields; without links only MasterFields (emptied), the index left as it
    // was; an index named by the user that is on the linked fields stays. A write
    // that raises puts the table back as it was.
    void WriteLinks(TASATable* table);
    // Whether the work table's index fields are those of the table's index of that name.
    bool IndexIsOnTheLinkedFields(const std::string& indexName);

    std::unique_ptr<TASATable> table_;  // the work table, only while Edit runs
};

// The dialog. Its lists: DetailList (detail fields not joined), MasterList (master
// fields not joined), BindList (the pairs, "detail -> master", in the detail table's
// field order).
class TLinkFields : public vcl::TForm {
  public:
    explicit TLinkFields(vcl::TComponent* owner);
    ~TLinkFields() override;

    void SetDataSetProxy(TASAFieldLinkProperty* proxy) { proxy_ = proxy; }
    // Reads the field definitions of the table and its master; EDatabaseError
    // "Missing DataSource property" when the table has no master dataset.
    void SetDataSet(vcl::TDataSet* dataSet);
    // Shows the dialog; on OK writes the proxy's index field names, then its master
    // fields, and returns true.
    bool Edit();

    // The result of the last OK: master and detail field names joined by ';'.
    const std::string& MasterFieldList() const { return masterFieldList_; }
    const std::string& IndexFieldList() const { return indexFieldList_; }

  private:
    void Initialize();
    void IndexListChange(vcl::TObject* sender);
    void AddToBindList(const std::string& detail, const std::string& master);
    void PairExistingLinks();
    void SetJoined(const std::string& detail, bool joined);
    // Puts list into the order of ordered (selection sort, names missing from ordered
    // first).
    static void OrderFieldList(vcl::TStrings* ordered, vcl::TStrings* list);

    void FormCreate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void BindingListClick(vcl::TObject* sender);
    void AddButtonClick(vcl::TObject* sender);
    void BindListClick(vcl::TObject* sender);
    void DeleteButtonClick(vcl::TObject* sender);
    void ClearButtonClick(vcl::TObject* sender);
    void BitBtn1Click(vcl::TObject* sender);
    void HelpClick(vcl::TObject* sender);

    template <class T>
    T& Control(const char* name) const;

    vcl::TDataSet* dataSet_ = nullptr;
    vcl::TDataSet* masterDataSet_ = nullptr;
    TASAFieldLinkProperty* proxy_ = nullptr;
    std::string masterFieldList_;
    std::string indexFieldList_;
    std::unique_ptr<vcl::TStringList> orderedDetailList_;
    std::unique_ptr<vcl::TStringList> orderedMasterList_;
};

// Opens the dialog on a dataset through its editor; true when closed with OK.
bool EditMasterFields(vcl::TDataSet* dataSet, TASAFieldLinkProperty* proxy);

// A joined entry ("detail -> master") and its parts, split at the last "->".
std::string LinkEntry(const std::string& detail, const std::string& master);
std::string LinkDetailName(const std::string& entry);
std::string LinkMasterName(const std::string& entry);

// The help context of the dialog (the IDE's help).
inline constexpr int kFieldLinkHelpContext = 27140;

}  // namespace dorvane
