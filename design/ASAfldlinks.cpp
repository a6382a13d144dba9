// The master/detail field link dialog and the MasterFields editors (see
// ASAfldlinks.h). The layout is the form file LinkFields.dfm; this file pairs the
// fields, keeps the joined list in the detail table's field order and writes the
// result through the editor.
#include "ASAfldlinks.h"

#include <memory>

#include "ASADbTables.h"
#include "FormLayouts.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DataSource.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace dorvane {

// Lets a developer pair detail fields with master fields and stores the result as two
// ';'-separated lists, in which equal positions belong together. TASATableFieldLinkProperty::Edit
// copies the table's settings to a work table, and the base Edit runs the dialog with the editor
// as its proxy. The dialog reads both lists through the proxy, turns them into "detail -> master"
// entries and rebuilds the lists from those entries. After OK it writes them through the proxy to
// the work table, and WriteLinks then carries them to the user's table. The proxy's methods need
// the work table, so they work only while that Edit runs.
const vcl::Published<TLinkFields, vcl::TForm> kLinkFieldsProps{};

namespace {

// LinkEntry puts one space on each side of the arrow; the offsets in LinkDetailName and
// LinkMasterName count on exactly that.
constexpr const char* kArrow = "->";

// The next name of a ';'-separated list from pos (0-based here), untrimmed; pos then
// points behind the ';' (or past the end).
std::string NextFieldName(const std::string& fields, size_t& pos) {
    // pos must not exceed fields.size(), or substr throws. In "A;B" the first call returns "A" and
    // sets pos to 2; the second returns "B" and sets pos to 4, past the size of 3, which is how
    // the caller sees the end.
    size_t end = fields.find(';', pos);
    if (end == std::string::npos) {
        end = fields.size();
    }
    std::string name = fields.substr(pos, end - pos);
    pos = end + 1;
    return name;
}

}  // namespace

std::string LinkEntry(const std::string& detail, const std::string& master) {
    return detail + " " + kArrow + " " + master;
}

std::string LinkDetailName(const std::string& entry) {
    // The last arrow divides the entry, so a detail name that itself contains "->" stays whole.
    const size_t arrow = entry.rfind(kArrow);
    if (arrow == std::string::npos) {
        return entry;
    }
    // In "Id -> CustId" the arrow is at 3, so two characters are kept and the space is dropped.
    // For an arrow at 0, arrow - 1 would wrap around and return the whole entry, hence the
    // separate case.
    return entry.substr(0, arrow == 0 ? 0 : arrow - 1);
}

std::string LinkMasterName(const std::string& entry) {
    const size_t arrow = entry.rfind(kArrow);
    if (arrow == std::string::npos) {
        return {};
    }
    // Skips the two characters of the arrow and the space: in "Id -> CustId" the name starts at 3
    // + 3 = 6. An entry that ends at the arrow has its start behind the end, where substr would
    // throw, so it gives an empty name.
    const size_t start = arrow + 3;
    return start >= entry.size() ? std::string() : entry.substr(start);
}

// ---------------------------------------------------------------------------------------
// The editors

ide::TPropertyAttributes TASAFieldLinkProperty::GetAttributes() {
    // No paMultiSelect, unlike the name editors: the dialog links a single dataset, the one
    // GetDataSet takes from component 0.
    return {ide::paDialog};
}

vcl::TDataSet* TASAFieldLinkProperty::GetDataSet() {
    // The cast is done once and its result kept. When it fails, dataSet_ stays null and the next
    // call tries again.
    if (dataSet_ == nullptr) {
        dataSet_ = dynamic_cast<vcl::TDataSet*>(GetComponent(0));
        if (dataSet_ == nullptr) {
            throw EInvalidCast();
        }
    }
    return dataSet_;
}

void TASAFieldLinkProperty::Edit() {
    // The result stays in a member because the table editor's Edit looks at it after this call to
    // decide whether to write the links.
    changed_ = EditMasterFields(GetDataSet(), this);
    if (changed_) {
        Modified();
    }
}

TASATableFieldLinkProperty::TASATableFieldLinkProperty() = default;
TASATableFieldLinkProperty::~TASATableFieldLinkProperty() = default;

void TASATableFieldLinkProperty::Edit() {
    auto* table = dynamic_cast<TASATable*>(GetDataSet());
    if (table == nullptr) {
        throw EInvalidCast();
    }
    // The work table lives for this call only, also when opening or editing fails.
    struct Release {
        std::unique_ptr<TASATable>& held;
        ~Release() { held.reset(); }
    } release{table_};
    // The dialog reads and writes this copy, so the user's table keeps its index and links until
    // WriteLinks runs, and a cancelled dialog leaves nothing to undo.
    table_ = std::make_unique<TASATable>(nullptr);
    table_->SetDatabaseName(table->DatabaseName());
    table_->SetTableName(table->TableName());
    // The index is given either by its fields or by its name; the field list wins when it is not
    // empty. SetTableIndex follows the same rule.
    if (!table->IndexFieldNames().empty()) {
        table_->SetIndexFieldNames(table->IndexFieldNames());
    } else {
        table_->SetIndexName(table->IndexName());
    }
    table_->SetMasterFields(table->MasterFields());
    table_->Open();

    // The dialog's calls to the proxy reach the overrides below, which use table_ without a null
    // check, so the work table must exist by now.
    TASAFieldLinkProperty::Edit();

    if (changed_) {
        WriteLinks(table);
    }
}

namespace {

void SetTableIndex(TASATable* table, const std::string& indexFieldNames, const std::string& indexName) {
    if (!indexFieldNames.empty()) {
        table->SetIndexFieldNames(indexFieldNames);
    } else {
        table->SetIndexName(indexName);
    }
}

}  // namespace

bool TASATableFieldLinkProperty::IndexIsOnTheLinkedFields(const std::string& indexName) {
    // The name is that of the user's index, but its definition is looked up in the work table. An
    // index on "CustId;OrderNo" matches the list "custid;orderno", since case is ignored; the list
    // "CustId" alone does not match, because the whole texts are compared.
    if (indexName.empty() || table_->IndexFieldNames().empty()) {
        return false;
    }
    const vcl::TIndexDef* def = table_->IndexDefs()->Find(indexName);
    return def != nullptr && vcl::AnsiSameText(def->Fields(), table_->IndexFieldNames());
}

void TASATableFieldLinkProperty::WriteLinks(TASATable* table) {
    // All three values are read before the first change, since the catch block needs them to
    // restore the table.
    const std::string masterFields = table->MasterFields();
    const std::string indexName = table->IndexName();
    const std::string indexFieldNames = table->IndexFieldNames();
    try {
        if (!table_->MasterFields().empty()) {
            // The index before MasterFields: on an open table the links range the
            // table's index, which must be the one they are for. The old links go
            // first, so that they never range the new index meanwhile either.
            if (table->Active() && masterFields != table_->MasterFields()) {
                table->SetMasterFields({});
            }
            // A named index that already has exactly the linked fields stays in use, so the table
            // keeps its IndexName instead of getting a field list.
            if (!IndexIsOnTheLinkedFields(indexName)) {
                SetTableIndex(table, table_->IndexFieldNames(), table_->IndexName());
            }
        }
        // Without links the index stays the user's.
        table->SetMasterFields(table_->MasterFields());
    } catch (...) {
        // Back as it was; the error that made it needed is the one reported.
        try {
            // The same order as above: links off, the old index back, then the links that belong
            // to it. If one of these steps fails, the remaining ones are skipped.
            table->SetMasterFields({});
            SetTableIndex(table, indexFieldNames, indexName);
            table->SetMasterFields(masterFields);
        } catch (...) {
        }
        // The inner exception is finished by now, so this rethrows the one that stopped the write.
        throw;
    }
}

vcl::TIndexDefs* TASATableFieldLinkProperty::GetIndexDefs() {
    return table_->IndexDefs();
}

std::string TASATableFieldLinkProperty::GetIndexFieldNames() {
    return table_->IndexFieldNames();
}

std::string TASATableFieldLinkProperty::GetIndexName() {
    return table_->IndexName();
}

std::string TASATableFieldLinkProperty::GetMasterFields() {
    return table_->MasterFields();
}

void TASATableFieldLinkProperty::SetIndexFieldNames(const std::string& value) {
    table_->SetIndexFieldNames(value);
}

void TASATableFieldLinkProperty::SetMasterFields(const std::string& value) {
    table_->SetMasterFields(value);
}

// ---------------------------------------------------------------------------------------
// The dialog

template <class T>
T& TLinkFields::Control(const char* name) const {
    // A control of another class also casts to null, so a wrong type in the layout gives the same
    // error as a missing control.
    T* control = dynamic_cast<T*>(FindComponent(name));
    if (control == nullptr) {
        throw vcl::EComponentError(std::string("The field link dialog's layout lacks ") + name);
    }
    return *control;
}

TLinkFields::TLinkFields(vcl::TComponent* owner) : vcl::TForm(owner) {
    using vcl::TNotifyEvent;
    using vcl::TObject;
    // The layout names its event handlers as text, so each name has to be registered before
    // LoadLayout binds them.
    RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject* s) { FormCreate(s); });
    RegisterMethod<TNotifyEvent>("FormDestroy", [this](TObject* s) { FormDestroy(s); });
    RegisterMethod<TNotifyEvent>("BindingListClick", [this](TObject* s) { BindingListClick(s); });
    RegisterMethod<TNotifyEvent>("AddButtonClick", [this](TObject* s) { AddButtonClick(s); });
    RegisterMethod<TNotifyEvent>("BindListClick", [this](TObject* s) { BindListClick(s); });
    RegisterMethod<TNotifyEvent>("DeleteButtonClick", [this](TObject* s) { DeleteButtonClick(s); });
    RegisterMethod<TNotifyEvent>("ClearButtonClick", [this](TObject* s) { ClearButtonClick(s); });
    RegisterMethod<TNotifyEvent>("BitBtn1Click", [this](TObject* s) { BitBtn1Click(s); });
    RegisterMethod<TNotifyEvent>("HelpClick", [this](TObject* s) { HelpClick(s); });
    LoadLayout(FormLayout("LinkFields"));
}

TLinkFields::~TLinkFields() = default;

void TLinkFields::FormCreate(vcl::TObject* /*sender*/) {
    // These lists hold the complete field names in dataset order, while the list boxes lose the
    // names that are paired. They give the sort order when names return to the boxes. Other
    // methods use them without a null check.
    orderedDetailList_ = std::make_unique<vcl::TStringList>();
    orderedMasterList_ = std::make_unique<vcl::TStringList>();
    SetHelpContext(kFieldLinkHelpContext);
}

void TLinkFields::FormDestroy(vcl::TObject* /*sender*/) {
    orderedDetailList_.reset();
    orderedMasterList_.reset();
}

void TLinkFields::SetDataSet(vcl::TDataSet* dataSet) {
    dataSet->FieldDefs()->Update();
    // The proxy has to be set before this call, as EditMasterFields does; without it the index
    // definitions are not refreshed and Initialize may look up an index in old ones.
    if (proxy_ != nullptr) {
        if (vcl::TIndexDefs* indexDefs = proxy_->GetIndexDefs()) {
            indexDefs->Update();
        }
    }
    vcl::TDataSource* master = dataSet->DataSource();
    // Without a master dataset there is nothing to link to. DatabaseError throws, so dataSet_ and
    // masterDataSet_ are set only when both datasets are there.
    if (master == nullptr || master->DataSet() == nullptr) {
        vcl::DatabaseError(vcl::SMissingDataSource, dataSet);
    }
    master->DataSet()->FieldDefs()->Update();
    dataSet_ = dataSet;
    masterDataSet_ = master->DataSet();
}

bool TLinkFields::Edit() {
    Initialize();
    if (ShowModal() != vcl::mrOk) {
        return false;
    }
    // These are the lists that BitBtn1Click rebuilt from the entries. With no pairs both are
    // empty, which removes the links; WriteLinks then leaves the user's index alone.
    proxy_->SetIndexFieldNames(indexFieldList_);
    proxy_->SetMasterFields(masterFieldList_);
    return true;
}

void TLinkFields::Initialize() {
    masterFieldList_ = proxy_->GetMasterFields();
    indexFieldList_ = proxy_->GetIndexFieldNames();
    // A table that uses a named index has no field list, so the fields come from the index
    // definition. With MasterFields "Id" and an index on "CustId;OrderNo", CustId is then shown
    // paired with Id. If no index is found, the list stays empty and no pair is shown.
    if (indexFieldList_.empty()) {
        if (vcl::TIndexDefs* indexDefs = proxy_->GetIndexDefs()) {
            const std::string indexName = proxy_->GetIndexName();
            if (!indexName.empty()) {
                if (vcl::TIndexDef* def = indexDefs->Find(indexName)) {
                    indexFieldList_ = def->Fields();
                }
            }
        }
    }
    // This fills the detail side and resets the buttons. orderedMasterList_ is still empty here,
    // so the master box is filled afterwards, and pairing comes last because it needs both sides.
    IndexListChange(nullptr);
    vcl::TStrings* masterItems = Control<vcl::TListBox>("MasterList").Items();
    masterDataSet_->GetFieldNames(masterItems);
    orderedMasterList_->Assign(masterItems);
    PairExistingLinks();
}

void TLinkFields::PairExistingLinks() {
    auto& detailList = Control<vcl::TListBox>("DetailList");
    auto& masterList = Control<vcl::TListBox>("MasterList");
    size_t masterPos = 0;
    size_t detailPos = 0;
    // Pairing ends with the shorter list: "Id;Line" against "CustId;OrderNo;Pos" gives two pairs
    // and leaves Pos free. The checks for empty lists are needed because position 0 is within an
    // empty text and would yield one empty name.
    while (masterPos <= masterFieldList_.size() && detailPos <= indexFieldList_.size() &&
           !masterFieldList_.empty() && !indexFieldList_.empty()) {
        // Both positions move on before any continue, so a dropped pair neither shifts the later
        // ones nor keeps the loop running.
        const std::string master = NextFieldName(masterFieldList_, masterPos);
        const std::string detail = NextFieldName(indexFieldList_, detailPos);
        // Paired master fields are deleted from this box, so a master field that occurs twice in
        // the list is dropped at its second place too.
        const int masterIndex = masterList.Items()->IndexOf(master);
        if (masterIndex < 0 || orderedDetailList_->IndexOf(detail) < 0) {
            continue;  // a pair whose field no longer exists is dropped
        }
        const int detailIndex = detailList.Items()->IndexOf(detail);
        if (detailIndex < 0) {
            continue;  // that detail field is joined already
        }
        SetJoined(detail, true);
        detailList.Items()->Delete(detailIndex);
        masterList.Items()->Delete(masterIndex);
        AddToBindList(detail, master);
        Control<vcl::TButton>("ClearButton").SetEnabled(true);
    }
}

void TLinkFields::SetJoined(const std::string& detail, bool joined) {
    // The object slot serves as a flag: this for a joined field, null for a free one. A name that
    // is not in the list changes nothing.
    const int index = orderedDetailList_->IndexOf(detail);
    if (index >= 0) {
        orderedDetailList_->SetObjects(index, joined ? this : nullptr);
    }
}

void TLinkFields::IndexListChange(vcl::TObject* /*sender*/) {
    auto& detailList = Control<vcl::TListBox>("DetailList");
    auto& masterList = Control<vcl::TListBox>("MasterList");
    detailList.Items()->Clear();
    dataSet_->GetFieldNames(detailList.Items());
    masterList.Items()->Assign(orderedMasterList_.get());
    // Copied while the box is still complete. Pairing removes names from the box only, so this
    // list can still tell an unknown field from one that is already joined.
    orderedDetailList_->Assign(detailList.Items());
    for (int i = 0; i < orderedDetailList_->Count(); ++i) {
        orderedDetailList_->SetObjects(i, nullptr);
    }
    Control<vcl::TListBox>("BindList").Items()->Clear();
    Control<vcl::TButton>("AddButton").SetEnabled(false);
    Control<vcl::TButton>("ClearButton").SetEnabled(false);
    Control<vcl::TButton>("DeleteButton").SetEnabled(false);
    masterList.SetItemIndex(-1);
}

void TLinkFields::AddToBindList(const std::string& detail, const std::string& master) {
    vcl::TStrings* entries = Control<vcl::TListBox>("BindList").Items();
    // The new entry goes before the first one whose detail field comes later in the table. With
    // the order CustId, OrderNo, Pos and entries for CustId and Pos, OrderNo has position 1:
    // CustId at 0 is passed, Pos at 2 is later, so it is inserted at index 1. The index field list
    // thus follows the table's order, not the order of the clicks.
    const int position = orderedDetailList_->IndexOf(detail);
    for (int i = 0; i < entries->Count(); ++i) {
        if (orderedDetailList_->IndexOf(LinkDetailName((*entries)[i])) > position) {
            entries->Insert(i, LinkEntry(detail, master));
            return;
        }
    }
    entries->Add(LinkEntry(detail, master));
}

void TLinkFields::OrderFieldList(vcl::TStrings* ordered, vcl::TStrings* list) {
    // A selection sort by position in ordered. With ordered A, B, C and the list C, A, the first
    // round finds A at index 1 and moves it to 0, giving A, C. A name missing from ordered has
    // position -1 and so goes to the front.
    for (int i = 0; i < list->Count(); ++i) {
        int best = i;
        int bestPosition = 32767;
        for (int j = i; j < list->Count(); ++j) {
            const int position = ordered->IndexOf((*list)[j]);
            if (position < bestPosition) {
                bestPosition = position;
                best = j;
            }
        }
        if (best != i) {
            list->Move(best, i);
        }
    }
}

void TLinkFields::BindingListClick(vcl::TObject* /*sender*/) {
    Control<vcl::TButton>("AddButton")
        .SetEnabled(Control<vcl::TListBox>("DetailList").ItemIndex() >= 0 &&
                    Control<vcl::TListBox>("MasterList").ItemIndex() >= 0);
}

void TLinkFields::AddButtonClick(vcl::TObject* /*sender*/) {
    auto& detailList = Control<vcl::TListBox>("DetailList");
    auto& masterList = Control<vcl::TListBox>("MasterList");
    const int detailIndex = detailList.ItemIndex();
    const int masterIndex = masterList.ItemIndex();
    if (detailIndex < 0 || masterIndex < 0) {
        return;
    }
    // Both names are copied before the deletions below remove them from the boxes.
    const std::string detail = (*detailList.Items())[detailIndex];
    const std::string master = (*masterList.Items())[masterIndex];
    AddToBindList(detail, master);
    SetJoined(detail, true);
    detailList.Items()->Delete(detailIndex);
    masterList.Items()->Delete(masterIndex);
    Control<vcl::TButton>("ClearButton").SetEnabled(true);
    Control<vcl::TButton>("AddButton").SetEnabled(false);
}

void TLinkFields::BindListClick(vcl::TObject* /*sender*/) {
    Control<vcl::TButton>("DeleteButton").SetEnabled(Control<vcl::TListBox>("BindList").ItemIndex() >= 0);
}

void TLinkFields::DeleteButtonClick(vcl::TObject* /*sender*/) {
    auto& bindList = Control<vcl::TListBox>("BindList");
    auto& detailList = Control<vcl::TListBox>("DetailList");
    auto& masterList = Control<vcl::TListBox>("MasterList");
    vcl::TStrings* entries = bindList.Items();
    // Runs backwards, so that deleting an entry does not shift those still to be visited.
    for (int i = entries->Count() - 1; i >= 0; --i) {
        if (!bindList.Selected(i)) {
            continue;
        }
        const std::string entry = (*entries)[i];
        detailList.Items()->Add(LinkDetailName(entry));
        masterList.Items()->Add(LinkMasterName(entry));
        SetJoined(LinkDetailName(entry), false);
        entries->Delete(i);
    }
    const bool remain = entries->Count() > 0;
    if (remain) {
        // The first remaining entry is selected so that Delete can be used again at once.
        // SetSelected is needed as well, because the loop above tests Selected and not ItemIndex.
        bindList.SetItemIndex(0);
        bindList.SetSelected(0, true);
    }
    Control<vcl::TButton>("DeleteButton").SetEnabled(remain);
    Control<vcl::TButton>("ClearButton").SetEnabled(remain);
    // The freed names were appended at the end of their boxes; sorting puts them back in their
    // places in the dataset's order.
    OrderFieldList(orderedDetailList_.get(), detailList.Items());
    OrderFieldList(orderedMasterList_.get(), masterList.Items());
    detailList.SetItemIndex(-1);
    masterList.SetItemIndex(-1);
    Control<vcl::TButton>("AddButton").SetEnabled(false);
}

void TLinkFields::ClearButtonClick(vcl::TObject* /*sender*/) {
    auto& bindList = Control<vcl::TListBox>("BindList");
    auto& detailList = Control<vcl::TListBox>("DetailList");
    auto& masterList = Control<vcl::TListBox>("MasterList");
    vcl::TStrings* entries = bindList.Items();
    for (int i = 0; i < entries->Count(); ++i) {
        detailList.Items()->Add(LinkDetailName((*entries)[i]));
        masterList.Items()->Add(LinkMasterName((*entries)[i]));
    }
    entries->Clear();
    Control<vcl::TButton>("ClearButton").SetEnabled(false);
    Control<vcl::TButton>("DeleteButton").SetEnabled(false);
    OrderFieldList(orderedDetailList_.get(), detailList.Items());
    detailList.SetItemIndex(-1);
    // With no pairs left every master field is free, so the complete list simply replaces the
    // box's content, already in order.
    masterList.Items()->Assign(orderedMasterList_.get());
    for (int i = 0; i < orderedDetailList_->Count(); ++i) {
        orderedDetailList_->SetObjects(i, nullptr);
    }
    Control<vcl::TButton>("AddButton").SetEnabled(false);
}

void TLinkFields::BitBtn1Click(vcl::TObject* /*sender*/) {
    // The entries "CustId -> Id" and "OrderNo -> Line" give the master list "Id;Line" and the
    // index list "CustId;OrderNo". One loop fills both, which keeps the pairs at equal positions.
    masterFieldList_.clear();
    indexFieldList_.clear();
    vcl::TStrings* entries = Control<vcl::TListBox>("BindList").Items();
    for (int i = 0; i < entries->Count(); ++i) {
        masterFieldList_ += LinkMasterName((*entries)[i]) + ";";
        indexFieldList_ += LinkDetailName((*entries)[i]) + ";";
    }
    // The last ';' has to go: NextFieldName would read an empty name behind it, and the comparison
    // with an index's fields in IndexIsOnTheLinkedFields would fail. Without entries the lists are
    // empty, and pop_back must not be called on an empty string.
    if (!masterFieldList_.empty()) {
        masterFieldList_.pop_back();
    }
    if (!indexFieldList_.empty()) {
        indexFieldList_.pop_back();
    }
}

void TLinkFields::HelpClick(vcl::TObject* /*sender*/) {
    // Uses the context number that FormCreate gave the form.
    vcl::Application().HelpContext(HelpContext());
}

bool EditMasterFields(vcl::TDataSet* dataSet, TASAFieldLinkProperty* proxy) {
    auto dialog = std::make_unique<TLinkFields>(nullptr);
    // The proxy comes first because SetDataSet refreshes the index definitions through it.
    // SetDataSet throws when there is no master dataset, so the dialog is then freed without
    // having been shown.
    dialog->SetDataSetProxy(proxy);
    dialog->SetDataSet(dataSet);
    return dialog->Edit();
}

}  // namespace dorvane
