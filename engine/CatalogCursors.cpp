// The catalog cursors (see CatalogCursors.h). The query lists fetch their
// rows as text (every column a string) and build each descriptor from the
// fetched values in the result descriptor; the array lists copy their rows.
#include "CatalogCursors.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

#include "EngineErrors.h"
#include "IndexSupport.h"
#include "RecordLayout.h"
#include "SqlNames.h"

namespace dorvane {

// Serves catalog information as cursor rows in the BDE descriptor layouts. The query lists set
// their SQL text and text results before the inherited open; for each row the inherited fetch is
// called without a record, and the values are then taken from the result descriptor by column
// position. So a select list and the column numbers in the matching GetNextRecord must change
// together. The array lists run no query: they copy the caller's descriptors at construction and
// step through them with a position of their own.
static_assert(sizeof(IDXDesc) == 893);
// Descriptors are copied into the caller's record byte for byte, so a change in packing or a
// member must stop the build here.
static_assert(sizeof(SPParamDesc) == 52);

namespace {

// The text of column Index of the row just fetched ("" for null or a
// column the result does not have).
std::string ColumnText(const TNativeDataSet& cursor, int index) {
    if (index >= cursor.GetNativeFieldCount()) {
        return {};
    }
    return VariableText(*cursor.GetFieldInfo(index));
}

// Reads a decimal number from a text column. Leading blanks are skipped by hand because from_chars
// does not accept them: "  12" gives 12. Blank text, text without a leading number and a number
// too large for an int all give 0, and anything after the digits is ignored.
int ColumnInt(const TNativeDataSet& cursor, int index) {
    const std::string text = ColumnText(cursor, index);
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        return 0;
    }
    int value = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    return value;
}

// At most Capacity - 1 characters of Text, trailing blanks removed, into a
// terminated field of Capacity bytes.
void PutName(char* dest, size_t capacity, std::string text) {
    // Cutting comes before trimming, so blanks that end up last through the cut go too: with a
    // capacity of 5, "ab  cd" becomes "ab  " and then "ab". Capacity must be at least 1, since 0 -
    // 1 would wrap to a huge size.
    if (text.size() > capacity - 1) {
        text.resize(capacity - 1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    // Clearing the whole field supplies the terminator and leaves no bytes of an earlier value
    // behind the name.
    std::memset(dest, 0, capacity);
    std::memcpy(dest, text.data(), text.size());
}

// Catalog lists are read-only, shared and have no index.
constexpr DBIOpenMode kListOpenMode = dbiREADONLY;
constexpr DBIShareMode kListShareMode = dbiOPENSHARED;

}  // namespace

// Recognises the lists by their dynamic type. A TFieldList is matched through its base TIndexList,
// and a null cursor gives false because dynamic_cast of null is null.
bool IsCatalogCursor(const TNativeDataSet* cursor) {
    return dynamic_cast<const TTableList*>(cursor) != nullptr ||
           dynamic_cast<const TProcList*>(cursor) != nullptr ||
           dynamic_cast<const TProcParamList*>(cursor) != nullptr ||
           dynamic_cast<const TIndexList*>(cursor) != nullptr;
}

// ---- tables -------------------------------------------------------------------

TTableList::TTableList(TNativeConnect* connect, TContainer* container, int32_t extended, int32_t system,
                       const char* wild)
    : TNativeDataSet(connect, container, "", "", 0, kListOpenMode, kListShareMode),
      extended_(extended),
      system_(system),
      wild_(wild == nullptr ? "" : wild) {}

std::string TTableList::QueryText(bool system) {
    std::string text =
        "Select string(name+'.'+table_name) as tables from SYS.SYSTABLE, DBO.sysusers where "
        "creator=DBO.sysusers.uid";
    if (!system) {
        // Without the system flag, tables whose creator is 0 are left out.
        text += " and creator>0";
    }
    return text;
}

void TTableList::OpenTable() {
    // Every table is listed: the extended flag and the wildcard do not
    // narrow the list.
    SetSQLText(QueryText(system_ != 0));
    SetReadOnlyTextResults();
    TNativeDataSet::OpenTable();
}

void TTableList::GetNextRecord(DBILockType /*lock*/, void* record, RECProps* /*props*/) {
    // No record is passed down, so the inherited call does not fill the caller's buffer; the
    // descriptor is built below. The fetch comes first, so a call without a record still moves on
    // by one row.
    TNativeDataSet::GetNextRecord(dbiNOLOCK, nullptr, nullptr);
    assert(GetNativeFieldCount() == 1);  // the name, as QueryText selects it
    if (record == nullptr) {
        return;
    }
    TBLBaseDesc desc{};
    const std::string name = ColumnText(*this, 0);
    PutName(desc.szName, sizeof desc.szName, name);
    PutName(desc.szFileName, sizeof desc.szFileName, name);
    std::memcpy(record, &desc, sizeof desc);
}

// ---- procedures -----------------------------------------------------------------

TProcList::TProcList(TNativeConnect* connect, TContainer* container, int32_t /*extended*/, int32_t /*system*/,
                     const char* /*wild*/)
    : TNativeDataSet(connect, container, "", "", 0, kListOpenMode, kListShareMode) {}

std::string TProcList::QueryText() {
    return "Select left(string(\"name\"+'.'+proc_name),250) from SYS.SYSPROCEDURE, DBO.sysusers where "
           "creator>0 and creator=dbo.sysusers.uid";
}

void TProcList::OpenTable() {
    SetSQLText(QueryText());
    SetReadOnlyTextResults();
    TNativeDataSet::OpenTable();
}

void TProcList::GetNextRecord(DBILockType /*lock*/, void* record, RECProps* /*props*/) {
    TNativeDataSet::GetNextRecord(dbiNOLOCK, nullptr, nullptr);
    assert(GetNativeFieldCount() == 1);  // the name, as QueryText selects it
    if (record == nullptr) {
        throw EASAException(DBIERR_EOF);
    }
    // Only the name is written; the rest of the caller's record stays.
    auto* desc = static_cast<SPDesc*>(record);
    char name[sizeof desc->szName];
    // The name is built in a local array of the same size as szName, so the copy below replaces
    // that field completely, padding included.
    PutName(name, sizeof name, ColumnText(*this, 0));
    std::memcpy(desc->szName, name, sizeof name);
}

// ---- procedure parameters ---------------------------------------------------------

TProcParamList::TProcParamList(TNativeConnect* connect, TContainer* container, const char* procName)
    : TNativeDataSet(connect, container, procName, "", 0, kListOpenMode, kListShareMode) {}

// The columns QueryText selects, parm_id to parm_name.
constexpr uint16_t kProcParamColumns = 8;

// Builds the parameter query for one procedure. The name is unquoted and cut to its capacity
// before its single quotes are doubled; doubling first could let the cut split a pair and end the
// literal early. A name o'neil goes in as 'o''neil'. The order by parm_id matters, because
// GetNextRecord numbers the parameters by counting rows.
std::string TProcParamList::QueryText(const std::string& qualifiedName) {
    std::string owner;
    std::string name;
    if (SplitOwnerName(qualifiedName, owner, name)) {
        name = UnquoteNamePart(name);
        if (name.size() > kProcNameCapacity) {
            name.resize(kProcNameCapacity);
        }
    }
    return "SELECT parm_id,parm_type,parm_mode_in,parm_mode_out, domain_id,width,scale,parm_name FROM "
           "\"SYS\".\"SYSPROCPARM\" where proc_id = (SELECT proc_id FROM \"SYS\".\"SYSPROCEDURE\"  where "
           "proc_name = '" +
           DoubleSingleQuotes(name) + "') and parm_type = 0 order by parm_id ";
}

// Maps a domain id to a field type and subtype. The subtype stays 0 except for blobs: 9 gives
// fldBLOB with fldstMEMO, 11 gives fldBLOB with fldstBINARY. An id without a case gives
// fldUNKNOWN, as does the 0 that ColumnInt returns for an empty column.
void TProcParamList::DomainType(int domainId, uint16_t& fldType, uint16_t& subType) {
    subType = 0;
    switch (domainId) {
        case 1:
        case 19:
            fldType = vcl::fldINT16;
            break;
        case 2:
            fldType = vcl::fldINT32;
            break;
        case 3:
            fldType = vcl::fldBCD;
            break;
        case 4:
        case 5:
            fldType = vcl::fldFLOAT;
            break;
        case 6:
            fldType = vcl::fldDATE;
            break;
        case 7:
        case 8:
            fldType = vcl::fldZSTRING;
            break;
        case 9:
        case 10:
            fldType = vcl::fldBLOB;
            subType = vcl::fldstMEMO;
            break;
        case 11:
        case 12:
            fldType = vcl::fldBLOB;
            subType = vcl::fldstBINARY;
            break;
        case 13:
            fldType = vcl::fldTIMESTAMP;
            break;
        case 14:
            fldType = vcl::fldTIME;
            break;
        default:
            fldType = vcl::fldUNKNOWN;
            break;
    }
}

// Looks only at the first character of each flag, in upper case. "Y" and "N" give paramIN, "Y" and
// "Y" paramINOUT; an empty flag counts as a blank, so it leads to paramUNKNOWN, as does "N" with
// "N".
vcl::STMTParamType TProcParamList::ParamType(const std::string& in, const std::string& out) {
    const char i = in.empty() ? ' ' : in[0];
    const char o = out.empty() ? ' ' : out[0];
    if (i == 'Y' && o == 'N') {
        return vcl::paramIN;
    }
    if (i == 'Y' && o == 'Y') {
        return vcl::paramINOUT;
    }
    if (i == 'N' && o == 'Y') {
        return vcl::paramOUT;
    }
    return vcl::paramUNKNOWN;
}

void TProcParamList::OpenTable() {
    SetSQLText(QueryText(GetTableName()));
    // ColumnText and ColumnInt work on text, so the numeric columns must arrive as strings too.
    SetStringResults(true);
    // The cursor's name is a procedure's: it has no indexes to discover.
    SetNoIndexes();
    TNativeDataSet::OpenTable();
}

void TProcParamList::InternalFirstRecord() {
    // Numbering restarts before the inherited call, so a row read during that call would already
    // count from 1.
    paramNumber_ = 1;
    TNativeDataSet::InternalFirstRecord();
}

void TProcParamList::GetNextRecord(DBILockType /*lock*/, void* record, RECProps* /*props*/) {
    TNativeDataSet::GetNextRecord(dbiNOLOCK, nullptr, nullptr);
    assert(GetNativeFieldCount() == kProcParamColumns);
    if (record == nullptr) {
        throw EASAException(DBIERR_EOF);
    }
    SPParamDesc desc{};
    // The number is the row's place in the result, not the fetched parm_id: ids 1, 2 and 5 are
    // reported as 1, 2 and 3.
    desc.uParamNum = paramNumber_++;
    PutName(desc.szName, sizeof desc.szName, ColumnText(*this, 7));
    desc.eParamType = ParamType(ColumnText(*this, 2), ColumnText(*this, 3));
    DomainType(ColumnInt(*this, 4), desc.uFldType, desc.uSubType);
    desc.uLen = static_cast<uint16_t>(ColumnInt(*this, 5));
    std::memcpy(record, &desc, sizeof desc);
}

// ---- descriptor arrays ------------------------------------------------------------

TIndexList::TIndexList(TNativeConnect* connect, TContainer* container, const IDXDesc* descs, uint16_t count)
    : TIndexList(connect, container, descs, count, sizeof(IDXDesc)) {}

// Copies count rows of rowSize bytes into one block, so the caller's array need not outlive the
// list. Three IDXDesc rows take 3 * 893 = 2679 bytes, and row 2 starts at byte 1786.
TIndexList::TIndexList(TNativeConnect* connect, TContainer* container, const void* rows, uint16_t count,
                       uint16_t rowSize)
    : TNativeDataSet(connect, container, "", "", 0, kListOpenMode, kListShareMode),
      rowSize_(rowSize),
      count_(count) {
    // Without rows to copy the list is empty, whatever the count said.
    if (rows != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(rows);
        // Widening count first keeps the product out of int arithmetic, where two large 16-bit
        // values could overflow.
        rows_.assign(bytes, bytes + static_cast<size_t>(count) * rowSize);
    } else {
        count_ = 0;
    }
    SetNoIndexes();
    TIndexList::SetToBegin();
}

TIndexList::~TIndexList() = default;

void TIndexList::SetToBegin() {
    TNativeDataSet::SetToBegin();
    position_ = 0;
}

// The end is tested before the record, so a call past the last row raises DBIERR_EOF even with a
// null record. Before the end, a null record is refused without using up a row, because the
// position moves only after the copy.
void TIndexList::GetNextRecord(DBILockType /*lock*/, void* record, RECProps* /*props*/) {
    if (position_ >= count_) {
        throw EASAException(DBIERR_EOF);
    }
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    std::memcpy(record, rows_.data() + static_cast<size_t>(position_) * rowSize_, rowSize_);
    ++position_;
    SetRecordState(tsPos);
}

// Only the row size differs from an index list; copying, rewinding and reading are inherited.
TFieldList::TFieldList(TNativeConnect* connect, TContainer* container, const FLDDesc* descs, uint16_t count)
    : TIndexList(connect, container, descs, count, sizeof(FLDDesc)) {}

}  // namespace dorvane
