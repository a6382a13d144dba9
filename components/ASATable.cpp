// TASATable (see ASATable.h): opening by name, the field and index
// definitions, index choice and maintenance, key searches, ranges,
// master/detail, the table operations and the provider operations.
#include "ASATable.h"

#include <cstring>
#include <functional>

#include "ASAQuery.h"
#include "vcl/DBEngine.h"
#include "vcl/DBParams.h"

namespace dorvane {

namespace {

// Runs its action when the block is left, by return or by exception, so flags and cursors are
// given back although Check can raise halfway. Several in one block run in reverse order of
// declaration. The action must not let an exception out: a destructor is noexcept by default, so
// that would end the program.
class TScopeExit {
  public:
    explicit TScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~TScopeExit() { action_(); }
    // A copy would run the same action a second time, for instance closing one cursor twice.
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

  private:
    std::function<void()> action_;
};

// What follows the last path or drive separator.
std::string FileNamePart(const std::string& name) {
    // "dir/orders.idx" gives "orders.idx"; a name without a separator comes back whole, and one
    // that ends in a separator gives an empty string.
    const size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

std::string ConcatField(const std::string& list, const std::string& name) {
    return list.empty() ? name : list + ";" + name;
}

// Marks a set flag in the descriptors that EncodeIndexDesc fills. DecodeIndexDesc tests for
// nonzero instead, so it accepts other true values too.
constexpr uint16_t kBoolTrue = 0xFFFF;
// The server's error number for a table that does not exist.
constexpr int32_t kServerTableNotFound = -141;
constexpr const char* SNoDatabaseName = "DatabaseName property is not set";
constexpr const char* STableDatabaseNotFound = "No database component is named '%s'";

}  // namespace

TASATable::TASATable(vcl::TComponent* owner)
    : TASADataSet(owner),
      indexDefs_(std::make_unique<vcl::TIndexDefs>(this)),
      masterLink_(std::make_unique<vcl::TMasterDataLink>(this)) {
    // The link belongs to this table and calls back through the captured pointer. A move in the
    // master leads to MasterChanged and so to a new range; losing the master leads to
    // MasterDisabled, which lifts the range.
    masterLink_->SetOnMasterChange([this](vcl::TObject* sender) { MasterChanged(sender); });
    masterLink_->SetOnMasterDisable([this](vcl::TObject* sender) { MasterDisabled(sender); });
    SetCacheBlobs(false);
}

TASATable::~TASATable() {
    // The descendant's overrides are needed to close.
    Destroying();
    Close();
}

// Finds the database component by name on first use and keeps it with SetDatabase, so later calls
// skip the search. Needs no open cursor, which is why the operations on a closed table start here
// rather than with OpenEngine.
TSQLAnywhere* TASATable::Engine() {
    if (Database() == nullptr) {
        if (DatabaseName().empty())
            vcl::DatabaseError(SNoDatabaseName, this);
        TASADatabase* db = dorvane::FindDatabase(DatabaseName());
        if (db == nullptr)
            vcl::DatabaseErrorFmt(STableDatabaseNotFound, {DatabaseName()}, this);
        SetDatabase(db);
    }
    return Database()->Engine();
}

// ---- settings -----------------------------------------------------------------------

void TASATable::SetTableName(const std::string& value) {
    // While a form is being loaded the name is just stored: neither the check for a closed table
    // nor the change event applies yet.
    if (ComponentState().Contains(vcl::csReading)) {
        tableName_ = value;
        return;
    }
    if (value == tableName_)
        return;
    // A different name needs a closed table, while setting the same name again is accepted on an
    // open one. The event after the change goes through DataEvent, which marks the index
    // definitions as out of date.
    CheckInactive();
    tableName_ = value;
    DataEvent(vcl::dePropertyChange, 0);
}

void TASATable::SetExclusive(bool value) {
    // The share mode is handed to the engine in GetHandle, at opening, so a change on an open
    // table would have no effect on its cursor. The same holds for readOnly_ and the open mode.
    CheckInactive();
    exclusive_ = value;
}

void TASATable::SetReadOnly(bool value) {
    CheckInactive();
    readOnly_ = value;
}

bool TASATable::GetCanModify() {
    return TASADataSet::GetCanModify() && !readOnly_;
}

void TASATable::DataEvent(vcl::TDataEvent event, intptr_t info) {
    // The definitions are marked before the event is passed on, so a listener that asks for them
    // during the event gets them read afresh.
    if (event == vcl::dePropertyChange)
        indexDefs_->SetUpdated(false);
    TASADataSet::DataEvent(event, info);
}

void TASATable::Post() {
    // In dsSetKey the fields write into a key buffer and not into a record, so Post here ends the
    // key entry and keeps it; Cancel ends it by dropping the changes. Neither sends a row to the
    // server.
    if (State() == vcl::dsSetKey) {
        PostKeyBuffer(true);
        return;
    }
    TASADataSet::Post();
}

void TASATable::Cancel() {
    if (State() == vcl::dsSetKey) {
        PostKeyBuffer(false);
        return;
    }
    TASADataSet::Cancel();
}

// ---- opening ------------------------------------------------------------------------

hDBICur TASATable::CreateHandle() {
    if (tableName_.empty())
        vcl::DatabaseError(vcl::SNoTableName, this);
    // Definitions read before this opening may describe the table as it was then, so they are
    // marked for a new reading.
    indexDefs_->SetUpdated(false);
    if (fieldsIndex_ && !indexSelection_.empty()) {
        // The engine finds the index on exactly these fields itself, which
        // spares reading the definitions of a closed table (an open of its
        // own); an index that only begins with them is found through them.
        std::string fieldList;
        size_t pos = 0;
        // Turns "city;name" into "@city@name". The condition includes pos == size so that a list
        // ending in ";" yields one last empty part, which is dropped like the other empty ones.
        while (pos <= indexSelection_.size()) {
            const size_t semi = indexSelection_.find(';', pos);
            const std::string part =
                indexSelection_.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
            if (!part.empty())
                fieldList += "@" + part;
            if (semi == std::string::npos)
                break;
            pos = semi + 1;
        }
        // A refusal here is no final failure: control falls through to the search in the
        // definitions below. If the open failed for another reason, the second attempt meets it
        // again and raises it.
        try {
            return GetHandle(fieldList, "");
        } catch (const vcl::EDatabaseError&) {
        }
    }
    std::string name;
    std::string tag;
    GetIndexParams(indexSelection_, fieldsIndex_, name, tag);
    return GetHandle(name, tag);
}

hDBICur TASATable::GetHandle(const std::string& indexName, const std::string& indexTag) {
    DBIOpenMode openMode = readOnly_ || ForceUpdateCallback() ? vcl::dbiREADONLY : vcl::dbiREADWRITE;
    const DBIShareMode shareMode = exclusive_ ? vcl::dbiOPENEXCL : vcl::dbiOPENSHARED;
    const uint16_t indexId = defaultIndex_ ? 0 : 0xFFFF;
    TSQLAnywhere* engine = Engine();
    hDBIDb db = DBHandle();
    // One retry for each reason the engine gives: a read-only table opens
    // read-only, and the open check's retry is asked for once, never in a
    // loop.
    bool retried = false;
    // The switch to read-only can happen once, because openMode then no longer passes the test,
    // and it does not use up the retry. The longest course is three opens: refused as read-only,
    // refused by CheckOpen, then the last, whose error Check raises.
    for (;;) {
        hDBICur cursor = nullptr;
        const DBIResult r =
            engine->OpenTable(db, tableName_.c_str(), nullptr, indexName.c_str(), indexTag.c_str(), indexId,
                              openMode, shareMode, vcl::xltFIELD, false, nullptr, cursor);
        if (r == vcl::DBIERR_TABLEREADONLY && openMode != vcl::dbiREADONLY) {
            openMode = vcl::dbiREADONLY;
            continue;
        }
        if (CheckOpen(r))
            return cursor;
        if (retried)
            Check(r);
        retried = true;
    }
}

void TASATable::GetIndexParams(const std::string& indexName, bool fieldsIndex, std::string& engineName,
                               std::string& indexTag) {
    // Both results are cleared first, so an empty index name yields two empty strings, which
    // GetHandle passes on as no chosen index. The tag stays empty on every path.
    engineName.clear();
    indexTag.clear();
    if (indexName.empty())
        return;
    std::string name = indexName;
    // Only a field list needs the definitions: an index name goes to the
    // engine as it is, without reading a closed table's definitions first.
    if (fieldsIndex) {
        // FindIndexForFields also accepts an index that merely begins with these fields, so "city"
        // may resolve to an index on city and name. It raises when none fits, hence its result is
        // used without a null test.
        indexDefs_->Update();
        name = indexDefs_->FindIndexForFields(indexName)->Name();
    }
    engineName = name.substr(0, 127);
}

void TASATable::InitFieldDefs() {
    // An open table has its fields described by the cursor. A closed one needs a field list cursor
    // of its own, with a connection flag held while it is read.
    if (Handle() != nullptr) {
        InternalInitFieldDefs();
        return;
    }
    SetDBFlag(dbfFieldList, true);
    // Declared before the cursor's guard and therefore run after it: the cursor is closed while
    // the flag still holds the connection.
    TScopeExit release([this] { SetDBFlag(dbfFieldList, false); });
    if (tableName_.empty())
        vcl::DatabaseError(vcl::SNoTableName, this);
    TSQLAnywhere* engine = Engine();
    hDBICur cursor = nullptr;
    DBIResult r = engine->OpenFieldList(DBHandle(), tableName_.c_str(), nullptr, false, cursor);
    // CheckOpen returning false asks for one more attempt; if that fails as well, Check raises the
    // engine's error.
    if (!CheckOpen(r)) {
        r = engine->OpenFieldList(DBHandle(), tableName_.c_str(), nullptr, false, cursor);
        if (!CheckOpen(r))
            Check(r);
    }
    TScopeExit close([engine, &cursor] { engine->CloseCursor(cursor); });
    int32_t count = 0;
    Check(engine->GetRecordCount(cursor, count));
    std::vector<FLDDesc> descs(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        Check(engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &descs[static_cast<size_t>(i)], nullptr));
    // The vector is indexed by field number, which starts at 1 and may have gaps. Three
    // descriptors ending with number 5 need six entries, so the larger of last number and count is
    // taken, plus one.
    const int last = descs.empty() ? 0 : descs.back().iFldNum;
    std::vector<bool> required(static_cast<size_t>(std::max(last, count)) + 1, false);
    FieldDefs()->BeginUpdate();
    TScopeExit endUpdate([this] { FieldDefs()->EndUpdate(); });
    FieldDefs()->Clear();
    int descNo = 0;
    int fieldId = 1;
    // The loop ends because AddFieldDesc moves descNo forward, and it may take more than one
    // descriptor for a field. It must advance by at least one on each call.
    while (descNo < count)
        AddFieldDesc(descs, descNo, fieldId, required, FieldDefs());
}

// ---- index definitions ----------------------------------------------------------------

void TASATable::DecodeIndexDesc(const IDXDesc& desc, std::string& source, std::string& name,
                                std::string& fields, std::string& descFields, vcl::TIndexOptions& options) {
    // A name that fills its array has no terminating zero, so strnlen keeps the read within the
    // array.
    const std::string szName(desc.szName, strnlen(desc.szName, sizeof desc.szName));
    const std::string szTag(desc.szTagName, strnlen(desc.szTagName, sizeof desc.szTagName));
    // Without a tag the descriptor's name is the index itself. With one, the name is the source
    // that holds the index and the tag is the index name: "orders.mdx" with tag "bydate" gives
    // source "orders.mdx" and name "bydate".
    if (szTag.empty()) {
        name = FileNamePart(szName);
        source.clear();
    } else {
        source = FileNamePart(szName);
        name = FileNamePart(szTag);
    }
    options = {};
    if (desc.bPrimary != 0)
        options.Include(vcl::ixPrimary);
    if (desc.bUnique != 0)
        options.Include(vcl::ixUnique);
    if (desc.bDescending != 0)
        options.Include(vcl::ixDescending);
    if (desc.bCaseInsensitive != 0)
        options.Include(vcl::ixCaseInsensitive);
    if (desc.bMaintained == 0)
        options.Include(vcl::ixNonMaintained);
    fields.clear();
    descFields.clear();
    // An expression index has no field list. Its expression travels in fields instead, so callers
    // must look at ixExpression before splitting that string at semicolons.
    if (desc.bExpIdx != 0) {
        fields = std::string(desc.szKeyExp, strnlen(desc.szKeyExp, sizeof desc.szKeyExp));
        options.Include(vcl::ixExpression);
        return;
    }
    // Key fields come as numbers counted from 1, so number 3 is Items(2). The names are right only
    // if FieldDefs already describes this table, which UpdateIndexDefs sees to beforehand. A
    // number outside the definitions is skipped.
    for (int i = 0; i < desc.iFldsInKey && i < 16; ++i) {
        const int n = desc.aiKeyFld[i];
        if (n < 1 || n > FieldDefs()->Count())
            continue;
        const std::string field = FieldDefs()->Items(n - 1)->Name();
        fields = ConcatField(fields, field);
        if (desc.abDescending[i] != 0)
            descFields = ConcatField(descFields, field);
    }
    // When the whole key descends, ixDescending says so alone. Fields "a;b" with descending "a;b"
    // leaves descFields empty; with descending "b" the list is kept, since just a part of the key
    // runs downwards.
    if (desc.bDescending != 0 && descFields == fields)
        descFields.clear();
}

void TASATable::EncodeIndexDesc(IDXDesc& desc, const std::string& name, const std::string& fields,
                                vcl::TIndexOptions options, const std::string& descFields) {
    // Zeroing the whole descriptor gives the bounded copies their terminator: strncpy writes at
    // most size - 1 characters and leaves the last byte 0. It also starts iFldsInKey at 0 for the
    // count below.
    std::memset(&desc, 0, sizeof desc);
    std::strncpy(desc.szName, name.c_str(), sizeof desc.szName - 1);
    desc.bPrimary = options.Contains(vcl::ixPrimary) ? kBoolTrue : 0;
    desc.bUnique = options.Contains(vcl::ixUnique) ? kBoolTrue : 0;
    // With no list of descending fields the flag covers the whole key. With a list it is set
    // further down, together with one mark per descending field.
    desc.bDescending = options.Contains(vcl::ixDescending) && descFields.empty() ? kBoolTrue : 0;
    desc.bMaintained = options.Contains(vcl::ixNonMaintained) ? 0 : kBoolTrue;
    desc.bCaseInsensitive = options.Contains(vcl::ixCaseInsensitive) ? 1 : 0;
    if (options.Contains(vcl::ixExpression)) {
        desc.bExpIdx = kBoolTrue;
        std::strncpy(desc.szKeyExp, fields.c_str(), std::min<size_t>(220, sizeof desc.szKeyExp - 1));
        return;
    }
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos <= fields.size()) {
        const size_t semi = fields.find(';', pos);
        const std::string part =
            fields.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        if (!part.empty())
            names.push_back(part);
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    for (const std::string& n : names) {
        // The descriptor takes 16 key fields; names after the sixteenth are left out of the key.
        if (desc.iFldsInKey >= 16)
            break;
        vcl::TFieldDef* def = FieldDefs()->Find(n);
        desc.aiKeyFld[desc.iFldsInKey++] = static_cast<uint16_t>(def->FieldNo());
    }
    if (!descFields.empty()) {
        desc.bDescending = kBoolTrue;
        size_t p = 0;
        while (p <= descFields.size()) {
            const size_t semi = descFields.find(';', p);
            const std::string part =
                descFields.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (!part.empty()) {
                bool inKey = false;
                // names[i] and aiKeyFld[i] describe the same key position, so the mark goes to the
                // same index. Fields "a;b;c" with descending "B" sets abDescending[1], as the
                // comparison ignores case. A name that is not among the key fields raises an
                // error.
                for (size_t i = 0; i < names.size() && i < 16; ++i) {
                    if (vcl::AnsiCompareText(names[i], part) == 0) {
                        desc.abDescending[i] = 1;
                        inKey = true;
                    }
                }
                if (!inKey)
                    vcl::DatabaseErrorFmt(vcl::SIndexFieldMissing, {part}, this);
            }
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
    }
}

void TASATable::UpdateIndexDefs() {
    SetDBFlag(dbfIndexList, true);
    TScopeExit release([this] { SetDBFlag(dbfIndexList, false); });
    // Must come before the index descriptors are read: DecodeIndexDesc turns their field numbers
    // into names through FieldDefs.
    FieldDefs()->Update();
    indexDefs_->Clear();
    if (Handle() != nullptr)
        UpdateFromCursor();
    else
        UpdateFromIndexList();
}

void TASATable::UpdateFromCursor() {
    TSQLAnywhere* engine = OpenEngine();
    CURProps props{};
    Check(engine->GetCursorProps(Handle(), props));
    if (props.iIndexes == 0)
        return;
    std::vector<IDXDesc> descs(props.iIndexes);
    Check(engine->GetIndexDescs(Handle(), descs.data()));
    for (const IDXDesc& d : descs) {
        std::string source, name, fields, descFields;
        vcl::TIndexOptions options;
        DecodeIndexDesc(d, source, name, fields, descFields, options);
        vcl::TIndexDef* def = indexDefs_->AddIndexDef();
        def->SetName(name);
        def->SetFields(fields);
        def->SetDescFields(descFields);
        def->SetOptions(options);
        if (!source.empty())
            def->SetSource(source);
    }
}

void TASATable::UpdateFromIndexList() {
    TSQLAnywhere* engine = Engine();
    hDBICur cursor = nullptr;
    DBIResult r = engine->OpenIndexList(DBHandle(), tableName_.c_str(), nullptr, cursor);
    if (!CheckOpen(r)) {
        r = engine->OpenIndexList(DBHandle(), tableName_.c_str(), nullptr, cursor);
        if (!CheckOpen(r))
            Check(r);
    }
    TScopeExit close([engine, &cursor] { engine->CloseCursor(cursor); });
    IDXDesc d{};
    while (engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &d, nullptr) == 0) {
        // A closed table's list leaves out indexes that are not maintained. From an open cursor,
        // UpdateFromCursor lists them with ixNonMaintained, so the two lists can differ.
        if (d.bMaintained == 0)
            continue;
        std::string source, name, fields, descFields;
        vcl::TIndexOptions options;
        DecodeIndexDesc(d, source, name, fields, descFields, options);
        vcl::TIndexDef* def = indexDefs_->AddIndexDef();
        def->SetName(name);
        def->SetFields(fields);
        def->SetDescFields(descFields);
        def->SetOptions(options);
    }
}

void TASATable::GetIndexNames(vcl::TStrings* list) {
    indexDefs_->Update();
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < indexDefs_->Count(); ++i)
        list->Add(indexDefs_->Items(i)->Name());
    list->EndUpdate();
}

void TASATable::AddIndex(const std::string& name, const std::string& fields, vcl::TIndexOptions options,
                         const std::string& descFields) {
    // EncodeIndexDesc looks up field numbers by name, which needs current field definitions even
    // when the table is closed.
    FieldDefs()->Update();
    IDXDesc desc{};
    EncodeIndexDesc(desc, name, fields, options, descFields);
    TSQLAnywhere* engine = Engine();
    // An open table is changed through its cursor and the name is passed as null; a closed one is
    // named instead, with a flag holding the connection for the call. DeleteIndex and EmptyTable
    // split in the same way.
    if (Active()) {
        CheckBrowseMode();
        CursorPosChanged();
        Check(engine->AddIndex(DBHandle(), Handle(), nullptr, nullptr, desc, nullptr));
    } else {
        SetDBFlag(dbfTable, true);
        TScopeExit release([this] { SetDBFlag(dbfTable, false); });
        Check(engine->AddIndex(DBHandle(), nullptr, tableName_.c_str(), nullptr, desc, nullptr));
    }
    indexDefs_->SetUpdated(false);
}

void TASATable::DeleteIndex(const std::string& name) {
    TSQLAnywhere* engine = Engine();
    if (Active()) {
        std::string engineName, tag;
        // The false passes the name through unchanged, so deleting does not read the definitions.
        GetIndexParams(name, false, engineName, tag);
        CheckBrowseMode();
        Check(
            engine->DeleteIndex(DBHandle(), Handle(), nullptr, nullptr, engineName.c_str(), tag.c_str(), 0));
    } else {
        SetDBFlag(dbfTable, true);
        TScopeExit release([this] { SetDBFlag(dbfTable, false); });
        std::string engineName, tag;
        GetIndexParams(name, false, engineName, tag);
        Check(engine->DeleteIndex(DBHandle(), nullptr, tableName_.c_str(), nullptr, engineName.c_str(),
                                  tag.c_str(), 0));
    }
    indexDefs_->SetUpdated(false);
}

void TASATable::SetIndex(const std::string& value, bool fieldsIndex) {
    if (Active())
        CheckBrowseMode();
    if (value == indexSelection_ && fieldsIndex == fieldsIndex_)
        return;
    // The cursor is switched before the selection is stored, so if the index is missing or the
    // engine refuses it, the properties still name the index in use. The master's range is set
    // again because its key values belong to the key fields of the new index.
    if (Active()) {
        std::string name, tag;
        GetIndexParams(value, fieldsIndex, name, tag);
        SwitchToIndex(name, tag);
        CheckMasterRange();
    }
    indexSelection_ = value;
    fieldsIndex_ = fieldsIndex;
    if (Active())
        First();
}

// ---- keys -----------------------------------------------------------------------------

void TASATable::SetKey() {
    SetKeyBuffer(vcl::kiLookup, true);
}

void TASATable::EditKey() {
    SetKeyBuffer(vcl::kiLookup, false);
}

// Gives the search key in the form SetToKey expects. If the engine can extract a key, direct is
// true and the image is that key; otherwise direct is false and the image is the whole record
// buffer holding the entered values. Callers must pass both on together.
std::vector<char> TASATable::LookupKeyImage(bool& direct) {
    char* record = KeyData(GetKeyBuffer(vcl::kiLookup));
    std::vector<char> key(static_cast<size_t>(KeySize()) + 1, 0);
    direct = OpenEngine()->ExtractKey(Handle(), record, key.data()) == 0;
    if (!direct)
        key.assign(record, record + EngineRecordSize());
    return key;
}

// Compares the leading key fields of a fetched record with the lookup key, as many as the key's
// header counts. A null on either side is no match, and neither is a count of zero.
bool TASATable::RecordMatchesKey(char* record) {
    char* key = GetKeyBuffer(vcl::kiLookup);
    const TKeyBuffer header = KeyHeader(key);
    const int count = header.FieldCount > 0 ? std::min(header.FieldCount, GetIndexFieldCount()) : 0;
    for (int i = 0; i < count; ++i) {
        vcl::TField* field = GetIndexField(i);
        vcl::Variant wanted;
        vcl::Variant found;
        {
            // In dsFilter a field reads its value from the filter buffer. Pointing that buffer
            // first at the key and then at the record lets the same field object deliver both
            // values; the guard puts buffer and state back even if a read raises.
            const vcl::TDataSetState saved = SetTempState(vcl::dsFilter);
            char* savedBuffer = FilterBuffer();
            TScopeExit restore([this, saved, savedBuffer] {
                SetFilterBuffer(savedBuffer);
                RestoreState(saved);
            });
            SetFilterBuffer(KeyData(key));
            wanted = field->Value();
            SetFilterBuffer(record);
            found = field->Value();
        }
        if (wanted.IsNull() || found.IsNull() || vcl::VarCompareValue(wanted, found) != vcl::vrEqual)
            return false;
    }
    return count > 0;
}

bool TASATable::GotoKey() {
    CheckBrowseMode();
    DoBeforeScroll();
    // The search moves the engine's cursor even when it finds nothing, so the position is declared
    // out of step with the active record before the first possible return.
    CursorPosChanged();
    if (GetIndexFieldCount() == 0)
        vcl::DatabaseError(vcl::SNoFieldIndexes, this);
    char* keyBuffer = GetKeyBuffer(vcl::kiLookup);
    TKeyBuffer header = KeyHeader(keyBuffer);
    if (header.FieldCount <= 0) {
        // No count entered: the leading key fields that hold a value.
        header.FieldCount = EnteredKeyFields(keyBuffer);
        // The count is written back because RecordMatchesKey reads the header from the buffer
        // again; with the old count of 0 it would reject every record.
        SetKeyHeader(keyBuffer, header);
    }
    if (header.FieldCount == 0)
        return false;
    bool direct = false;
    std::vector<char> image = LookupKeyImage(direct);
    TSQLAnywhere* engine = OpenEngine();
    const DBIResult r = engine->SetToKey(Handle(), vcl::keySEARCHGEQ, direct,
                                         static_cast<uint16_t>(header.FieldCount), 0, image.data());
    if (r == vcl::DBIERR_EOF)
        return false;
    Check(r);
    char* record = TempBuffer();
    // SetToKey stops before the first key that is equal or greater, and this read fetches that
    // row. With keys 10 and 20 a search for 15 arrives at 20, so the values must still be compared
    // for an exact find.
    if (engine->GetNextRecord(Handle(), vcl::dbiNOLOCK, record, nullptr) != 0 || !RecordMatchesKey(record))
        return false;
    try {
        Resync({vcl::rmExact, vcl::rmCenter});
        DoAfterScroll();
    } catch (...) {
        Resync({});
        return false;
    }
    return true;
}

void TASATable::GotoNearest() {
    CheckBrowseMode();
    CursorPosChanged();
    if (GetIndexFieldCount() == 0)
        vcl::DatabaseError(vcl::SNoFieldIndexes, this);
    const TKeyBuffer header = KeyHeader(GetKeyBuffer(vcl::kiLookup));
    // With keys 10, 20 and 30 and 20 entered, the plain search stops at 20 and the exclusive one
    // at 30.
    const vcl::DBISearchCond cond = header.Exclusive ? vcl::keySEARCHGT : vcl::keySEARCHGEQ;
    bool direct = false;
    std::vector<char> image = LookupKeyImage(direct);
    TSQLAnywhere* engine = OpenEngine();
    const int fields = EnteredKeyFields(GetKeyBuffer(vcl::kiLookup));
    // With no key value entered there is nothing to be near to, so the first row is taken. A key
    // beyond the end leads to the last row instead, so this method reports no failure for either
    // case.
    if (fields == 0) {
        First();
        return;
    }
    const DBIResult r =
        engine->SetToKey(Handle(), cond, direct, static_cast<uint16_t>(fields), 0, image.data());
    if (r == vcl::DBIERR_EOF) {
        Last();
        return;
    }
    Check(r);
    if (engine->GetNextRecord(Handle(), vcl::dbiNOLOCK, TempBuffer(), nullptr) != 0) {
        Last();
        return;
    }
    DoBeforeScroll();
    Resync({vcl::rmCenter});
    DoAfterScroll();
}

bool TASATable::FindKey(const std::vector<vcl::Variant>& keyValues) {
    CheckBrowseMode();
    SetKeyFields(vcl::kiLookup, keyValues);
    return GotoKey();
}

void TASATable::FindNearest(const std::vector<vcl::Variant>& keyValues) {
    CheckBrowseMode();
    SetKeyFields(vcl::kiLookup, keyValues);
    GotoNearest();
}

// ---- ranges ---------------------------------------------------------------------------

void TASATable::SetRangeStart() {
    // The four methods from here on just open a range buffer for entry: Set starts it empty, Edit
    // keeps the values already there. The rows shown change when ApplyRange runs.
    SetKeyBuffer(vcl::kiRangeStart, true);
}

void TASATable::SetRangeEnd() {
    SetKeyBuffer(vcl::kiRangeEnd, true);
}

void TASATable::EditRangeStart() {
    SetKeyBuffer(vcl::kiRangeStart, false);
}

void TASATable::EditRangeEnd() {
    SetKeyBuffer(vcl::kiRangeEnd, false);
}

void TASATable::ApplyRange() {
    // Also ends a key entry still under way, since CheckBrowseMode posts it. The move to the first
    // row follows when SetCursorRange reports that the range was set, so an unchanged range keeps
    // the current row.
    CheckBrowseMode();
    if (SetCursorRange())
        First();
}

void TASATable::CancelRange() {
    CheckBrowseMode();
    UpdateCursorPos();
    if (ResetCursorRange())
        First();
}

void TASATable::SetRange(const std::vector<vcl::Variant>& startValues,
                         const std::vector<vcl::Variant>& endValues) {
    CheckBrowseMode();
    SetKeyFields(vcl::kiRangeStart, startValues);
    SetKeyFields(vcl::kiRangeEnd, endValues);
    ApplyRange();
}

// ---- master and detail ------------------------------------------------------------------

vcl::TDataSource* TASATable::GetDataSource() {
    return masterLink_->DataSource();
}

void TASATable::SetDataSource(vcl::TDataSource* value) {
    // A table that depended on itself through its master would set off its own range changes
    // without end. Null is accepted and removes the link.
    if (value != nullptr && IsLinkedTo(value))
        vcl::DatabaseError(vcl::SCircularDataLink, this);
    masterLink_->SetDataSource(value);
}

void TASATable::CheckMasterRange() {
    // Sets the range without moving to the first row; SetIndex, the caller, does that once its new
    // selection is stored.
    if (masterLink_->Active() && masterLink_->FieldCount() > 0) {
        SetLinkRanges(masterLink_->Fields());
        SetCursorRange();
    }
}

void TASATable::UpdateRange() {
    SetLinkRanges(masterLink_->Fields());
}

void TASATable::MasterChanged(vcl::TObject* /*sender*/) {
    CheckBrowseMode();
    UpdateRange();
    ApplyRange();
}

void TASATable::MasterDisabled(vcl::TObject* /*sender*/) {
    CancelRange();
}

void TASATable::DoOnNewRecord() {
    if (masterLink_->Active() && masterLink_->FieldCount() > 0) {
        // Pairs master field i with index field i, so a detail row added under customer 7 starts
        // with 7 in its first key field. This comes before the inherited call, so the
        // application's OnNewRecord handler sees the values and may change them.
        for (int i = 0; i < masterLink_->FieldCount(); ++i)
            SetIndexField(i, masterLink_->Field(i));
    }
    TASADataSet::DoOnNewRecord();
}

void TASATable::GetDetailLinkFields(vcl::TList* masterFields, vcl::TList* detailFields) {
    // Both lists are emptied first, so with no master they come back empty. The detail side
    // follows the index chosen by name, then by fields, and failing both the first primary index;
    // if none is found, detailFields stays empty.
    masterFields->Clear();
    detailFields->Clear();
    vcl::TDataSource* source = MasterSource();
    if (source == nullptr || source->DataSet() == nullptr || MasterFields().empty())
        return;
    source->DataSet()->GetFieldList(masterFields, MasterFields());
    UpdateIndexDefs();
    vcl::TIndexDef* def = nullptr;
    if (!GetIndexName().empty())
        def = indexDefs_->Find(GetIndexName());
    else if (!GetIndexFieldNames().empty())
        def = indexDefs_->GetIndexForFields(GetIndexFieldNames(), false);
    else
        for (int i = 0; i < indexDefs_->Count() && def == nullptr; ++i)
            if (indexDefs_->Items(i)->Options().Contains(vcl::ixPrimary))
                def = indexDefs_->Items(i);
    if (def != nullptr)
        GetFieldList(detailFields, def->Fields());
}

// ---- table operations ---------------------------------------------------------------------

void TASATable::EmptyTable() {
    TSQLAnywhere* engine = Engine();
    if (Active()) {
        CheckBrowseMode();
        Check(engine->EmptyTable(DBHandle(), Handle(), nullptr, nullptr));
        // The buffers still hold rows that no longer exist, so they are dropped before the
        // controls are told to read again.
        ClearBuffers();
        DataEvent(vcl::deDataSetChange, 0);
    } else {
        SetDBFlag(dbfTable, true);
        TScopeExit release([this] { SetDBFlag(dbfTable, false); });
        Check(engine->EmptyTable(DBHandle(), nullptr, tableName_.c_str(), nullptr));
    }
}

void TASATable::LockTable(TLockType lockType) {
    CheckActive();
    Check(OpenEngine()->LockTable(Handle(), lockType == ltWriteLock));
}

void TASATable::UnlockTable(TLockType /*lockType*/) {
    // The server gives a table lock back only when its transaction ends.
    CheckActive();
}

void TASATable::GotoCurrent(TASATable* table) {
    CheckBrowseMode();
    table->CheckBrowseMode();
    if (vcl::AnsiCompareText(DatabaseName(), table->DatabaseName()) != 0 ||
        vcl::AnsiCompareText(tableName_, table->TableName()) != 0)
        vcl::DatabaseError(vcl::STableMismatch, this);
    // Brings the other table's cursor to its active record before its values are read. The find
    // goes by key values: where the key is not unique it may stop at another row with the same
    // key, and a null in the key ends in SRecordNotFound.
    table->UpdateCursorPos();
    if (table->IsEmpty())
        return;
    // The other cursor's record numbers are its own: its row is found here
    // by this table's key, read from the other table's fields.
    if (GetIndexFieldCount() == 0)
        vcl::DatabaseError(vcl::SNoFieldIndexes, this);
    std::vector<vcl::Variant> values;
    for (int i = 0; i < GetIndexFieldCount(); ++i)
        values.push_back(table->FieldByName(GetIndexField(i)->FieldName())->Value());
    if (!FindKey(values))
        vcl::DatabaseError(vcl::SRecordNotFound, this);
}

bool TASATable::GetExists() {
    // An open table answers without a query, and an empty name without a connection. Otherwise the
    // field list is opened directly rather than through CheckOpen, because a missing table is an
    // answer here and not an error.
    if (Active())
        return true;
    if (tableName_.empty())
        return false;
    SetDBFlag(dbfTable, true);
    TScopeExit release([this] { SetDBFlag(dbfTable, false); });
    TSQLAnywhere* engine = Engine();
    hDBICur cursor = nullptr;
    const DBIResult r = engine->OpenFieldList(DBHandle(), tableName_.c_str(), nullptr, false, cursor);
    if (r == 0) {
        int32_t count = 0;
        engine->GetRecordCount(cursor, count);
        engine->CloseCursor(cursor);
        // A field list of no fields is no table.
        return count > 0;
    }
    // A missing table can show as one of two engine codes or as the server's own number. Other
    // failures, such as a lost connection, are raised so that they are not taken for a missing
    // table.
    if (r == vcl::DBIERR_NOSUCHTABLE || r == vcl::DBIERR_OBJNOTFOUND ||
        engine->LastNativeError() == kServerTableNotFound)
        return false;
    vcl::DbiError(r);
}

int TASATable::GetTableLevel() {
    // Returns 0 for a closed table and also when the engine does not answer, so callers cannot
    // tell the two apart.
    if (Handle() == nullptr)
        return 0;
    int32_t level = 0;
    uint16_t length = 0;
    if (OpenEngine()->GetEngProp(Handle(), 0x50003, &level, sizeof level, length) != 0)
        return 0;
    return level;
}

void TASATable::GetTableNames(const std::string& pattern, bool extensions, bool systemTables,
                              vcl::TStrings* list) {
    list->BeginUpdate();
    TScopeExit endUpdate([list] { list->EndUpdate(); });
    list->Clear();
    TASADatabase* db = OpenDatabase();
    // The guards run backwards: the list cursor is closed first, then the database is given back,
    // and last the list ends its update. The cursor must go while its database is still open.
    TScopeExit closeDb([this, db] { CloseDatabase(db); });
    TSQLAnywhere* engine = db->Engine();
    hDBICur cursor = nullptr;
    Check(engine->OpenTableList(db->Handle(), false, systemTables,
                                pattern.empty() ? nullptr : pattern.c_str(), cursor));
    TScopeExit close([engine, &cursor] { engine->CloseCursor(cursor); });
    TBLBaseDesc desc{};
    while (engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &desc, nullptr) == 0) {
        std::string name(desc.szName, strnlen(desc.szName, sizeof desc.szName));
        const std::string ext(desc.szExt, strnlen(desc.szExt, sizeof desc.szExt));
        // With extensions wanted, "orders" and "db" become "orders.db"; an empty extension adds no
        // dot.
        if (extensions && !ext.empty())
            name += "." + ext;
        list->Add(name);
    }
}

// ---- provider operations -------------------------------------------------------------------

#ifndef DORVANE_VCL4
std::unique_ptr<vcl::TIndexDef> TASATable::PSGetDefaultOrder() {
    indexDefs_->Update();
    // GetFieldList raises for a field the dataset lacks, and that serves as the test: an index on
    // a field left out of the dataset cannot be used for ordering.
    auto allFieldsExist = [this](vcl::TIndexDef* def) {
        try {
            std::vector<vcl::TField*> fields;
            GetFieldList(fields, def->Fields());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    vcl::TIndexDef* found = nullptr;
    try {
        if (!GetIndexName().empty())
            found = indexDefs_->Find(GetIndexName());
        else if (!GetIndexFieldNames().empty())
            found = indexDefs_->FindIndexForFields(GetIndexFieldNames());
        if (found != nullptr && !allFieldsExist(found))
            found = nullptr;
    } catch (const std::exception&) {
        found = nullptr;
    }
    // The table's chosen index has precedence. Without a usable one, the first primary index is
    // taken, and unique ones are tried after the primaries are exhausted.
    for (vcl::TIndexOption option : {vcl::ixPrimary, vcl::ixUnique}) {
        for (int i = 0; found == nullptr && i < indexDefs_->Count(); ++i) {
            vcl::TIndexDef* def = indexDefs_->Items(i);
            if (def->Options().Contains(option) && allFieldsExist(def))
                found = def;
        }
    }
    if (found == nullptr)
        return nullptr;
    // The caller gets a copy of its own, because found belongs to indexDefs_ and goes away when
    // the definitions are next cleared.
    auto copy = std::make_unique<vcl::TIndexDef>(nullptr);
    copy->Assign(found);
    return copy;
}

std::string TASATable::PSGetKeyFields() {
    std::string result = TASADataSet::PSGetKeyFields();
    // Key fields the inherited method knows come first. The existence test spares the definitions
    // of a missing table, whose reading would raise.
    if (!result.empty() || !GetExists())
        return result;
    indexDefs_->Update();
    for (int i = 0; i < indexDefs_->Count(); ++i) {
        vcl::TIndexDef* def = indexDefs_->Items(i);
        if (!def->Options().Contains(vcl::ixUnique) && !def->Options().Contains(vcl::ixPrimary))
            continue;
        bool all = true;
        // A dataset without field objects has nothing to test against, so the first unique or
        // primary index is accepted as it stands.
        if (FieldCount() > 0) {
            std::vector<vcl::TField*> fields;
            try {
                GetFieldList(fields, def->Fields());
            } catch (const std::exception&) {
                all = false;
            }
        }
        if (all)
            return def->Fields();
    }
    return result;
}

std::unique_ptr<vcl::TIndexDefs> TASATable::PSGetIndexDefs(vcl::TIndexOptions indexTypes) {
    return GetIndexDefs(indexDefs_.get(), indexTypes);
}

void TASATable::PSSetParams(vcl::TParams* params) {
    // A named parameter goes to the field of that name, an unnamed one to the index field at its
    // position in the list.
    auto assign = [this, params] {
        for (int i = 0; i < params->Count(); ++i) {
            vcl::TParam* p = params->Items(i);
            vcl::TField* field = p->Name().empty() ? GetIndexField(i) : FieldByName(p->Name());
            field->AssignValue(p->Value());
        }
    };
    // Start and end get the same values, so a parameter of 7 leaves the rows whose key is 7. The
    // fields write into the range buffer opened just before, so assign must follow each Set call.
    // Null or empty params lift the range from an open table.
    if (params != nullptr && params->Count() > 0) {
        Open();
        SetRangeStart();
        assign();
        SetRangeEnd();
        assign();
        ApplyRange();
    } else if (Active()) {
        CancelRange();
    }
    TASADataSet::PSReset();
}

void TASATable::PSSetCommandText(const std::string& commandText) {
    if (!commandText.empty())
        SetTableName(commandText);
}

int TASATable::PSExecuteStatement(const std::string& sql, vcl::TParams* params, vcl::TDataSet** resultSet) {
    auto query = std::make_unique<TASAQuery>(nullptr);
    query->SetDatabaseName(DatabaseName());
    query->SQL()->SetText(sql);
    if (params != nullptr)
        query->Params()->Assign(params);
    // With resultSet given, the open query passes to the caller, who must free it, and the return
    // value is 0. Until release the unique_ptr owns it, so a failing Open leaves nothing behind.
    // Without resultSet the query lasts for this call and the affected rows are returned.
    if (resultSet != nullptr) {
        query->Open();
        *resultSet = query.release();
        return 0;
    }
    query->ExecSQL();
    return query->RowsAffected();
}

bool TASATable::PSInTransaction() {
    return Database() != nullptr && Database()->InTransaction();
}

void TASATable::PSStartTransaction() {
    // Works on the database component that carries this name and opens it first, since a
    // transaction needs a connection. If no component has the name, nothing is started and no
    // error is raised; PSEndTransaction treats that case alike.
    if (TASADatabase* db = dorvane::FindDatabase(DatabaseName())) {
        db->Open();
        db->StartTransaction();
    }
}

void TASATable::PSEndTransaction(bool commit) {
    if (TASADatabase* db = dorvane::FindDatabase(DatabaseName())) {
        if (commit)
            db->Commit();
        else
            db->Rollback();
    }
}
#endif

}  // namespace dorvane
