// The stored procedure component (see ASAStoredProc.h).
#include "ASAStoredProc.h"

#include <algorithm>
#include <cstring>

#include "ASAParams.h"
#include "ASAStatementFlags.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypeMaps.h"
#include "vcl/Forms.h"

namespace dorvane {

namespace {

constexpr const char* SOutputNotReturned = "The value of parameter '%s' cannot be returned in its data type";
constexpr const char* SNoProcName = "StoredProcName property is not set";
constexpr const char* SProcNoDatabase = "DatabaseName property is not set";
constexpr const char* SProcDatabaseNotFound = "No database component is named '%s'";
constexpr const char* SProcRecordTooLarge =
    "The parameters of the procedure take %d bytes; a parameter record holds at most %d bytes";
constexpr const char* SInOutTextTooLong =
    "Value of parameter '%s' is longer than the %d characters an input/output text parameter holds";

// Capacities of the names the engine is given.
constexpr size_t kProcNameLength = 64;
constexpr size_t kParamNameLength = 31;
// A parameter's 16-bit indicator in the record is 0 for a value that is present, or one of these
// two marks. GetResults tests both; BindParams writes the null mark.
constexpr uint16_t kIndicatorNull = 0xFFFF;
constexpr uint16_t kIndicatorTruncated = 0xFFFE;
// The longest text an input/output parameter holds inline: its slot keeps
// room for the terminator.
constexpr int kInOutTextLength = kProcTextSlot - 1;

// An input/output parameter counts here and in ReturnsValue, so its one slot is filled before the
// run and read after it. A parameter of unknown type counts in neither, and PrepareProc refuses
// it.
bool SendsValue(vcl::TParamType t) {
    return t == vcl::ptInput || t == vcl::ptInputOutput;
}

bool ReturnsValue(vcl::TParamType t) {
    return t == vcl::ptOutput || t == vcl::ptInputOutput || t == vcl::ptResult;
}

// Copies byte by byte because slot sizes are not rounded up, so an indicator may lie at an odd
// offset where a direct 16-bit access would be misaligned.
uint16_t LoadU16(const uint8_t* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreU16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return vcl::AnsiCompareText(a, b) == 0;
}

// Text converted by the engine into dest (capacity bytes including the
// terminator), at most maxLength characters.
void ConvertName(TSQLAnywhere* engine, bool toNative, const std::string& text, size_t maxLength, char* dest,
                 size_t capacity) {
    // One byte of dest is kept for the terminator, whatever the text's length. A name of 70
    // characters with maxLength 64 and capacity 65 gives min(70, 64, 64) = 64, and the terminator
    // goes to dest[64].
    const size_t n = std::min({text.size(), maxLength, capacity - 1});
    std::memset(dest, 0, capacity);
    bool dataLoss = false;
    if (toNative) {
        engine->AnsiToNative(nullptr, dest, text.c_str(), static_cast<uint32_t>(n), dataLoss);
    } else {
        engine->NativeToAnsi(nullptr, dest, text.c_str(), static_cast<uint32_t>(n), dataLoss);
    }
    dest[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

TASAStoredProc::TASAStoredProc(vcl::TComponent* owner)
    : TASADataSet(owner), params_(std::make_unique<vcl::TParams>(this)) {}

// Disconnects while the members are still alive, since freeing the statement uses them. An error
// is shown through the application instead of being thrown, because an exception that leaves a
// destructor ends the program.
TASAStoredProc::~TASAStoredProc() {
    Destroying();
    try {
        Disconnect();
    } catch (const std::exception& e) {
        vcl::Application().HandleException(this, e);
    }
}

// The order matters: SetPrepared raises while a cursor handle exists, so the dataset has to be
// closed before the statement can be released.
void TASAStoredProc::Disconnect() {
    Close();
    UnPrepare();
}

// Finds the database by name on first use and attaches it, so later calls go straight to its
// engine. Raises when DatabaseName is empty or matches no database component, so callers need no
// null check for the database.
TSQLAnywhere* TASAStoredProc::Engine() {
    if (Database() == nullptr) {
        if (DatabaseName().empty())
            vcl::DatabaseError(SProcNoDatabase, this);
        TASADatabase* db = dorvane::FindDatabase(DatabaseName());
        if (db == nullptr)
            vcl::DatabaseErrorFmt(SProcDatabaseNotFound, {DatabaseName()}, this);
        SetDatabase(db);
    }
    return Database()->Engine();
}

// ---------------------------------------------------------------------------
// Name and overload

void TASAStoredProc::SetProcName(const std::string& value) {
    // While a form is being read the name is just stored. Clearing the parameters here would lose
    // the ones the form may already have supplied.
    if (ComponentState().Contains(vcl::csReading)) {
        procName_ = value;
    } else {
        CheckInactive();
        // Another name means another procedure, so both the statement and the parameter list of
        // the old one go. The comparison is exact: a change of case alone also clears them.
        if (value != procName_) {
            procName_ = value;
            FreeStatement();
            params_->Clear();
        }
    }
    // Read again at the next open: the same name may stand for a procedure
    // that changed.
    FieldDefs()->Clear();
    // Marks the definitions as out of date, so that clearing them is not taken for a result
    // without fields.
    FieldDefs()->SetUpdated(false);
}

// The overload number picks one of several procedures of the same name, and it is passed along
// when the parameter list is read. A new number therefore drops the statement and the parameters,
// as a new name does, except while a form is being read.
void TASAStoredProc::SetOverLoad(uint16_t value) {
    if (ComponentState().Contains(vcl::csReading)) {
        overload_ = value;
        return;
    }
    CheckInactive();
    if (value != overload_) {
        overload_ = value;
        FreeStatement();
        params_->Clear();
    }
}

// The name as the engine expects it, cut to 64 characters. It goes through Engine(), so it can
// attach the database or raise when there is none.
std::string TASAStoredProc::NativeProcName() {
    char name[kProcNameLength + 1];
    ConvertName(Engine(), true, procName_, kProcNameLength, name, sizeof name);
    return name;
}

// ---------------------------------------------------------------------------
// Preparing

void TASAStoredProc::Prepare() {
    // The flag keeps the statement alive between runs: when ExecProc clears its own flag, this one
    // is still set and SetDBFlag leaves the statement alone. If preparing raises, the flag returns
    // to its former state.
    PrepareUnderDBFlag(*this, dbfStoredProc, [this] { SetPrepared(true); });
}

// Frees the statement directly, even if other database flags are still set, and then drops the
// flag. With a cursor open the first call raises and the flag stays as it was.
void TASAStoredProc::UnPrepare() {
    SetPrepared(false);
    SetDBFlag(dbfStoredProc, false);
}

void TASAStoredProc::SetPrepare(bool value) {
    if (value) {
        Prepare();
    } else {
        UnPrepare();
    }
}

// The one place that moves between prepared and unprepared. Asking for the current state does
// nothing, but any call raises while a cursor is open, because the cursor depends on the
// statement.
void TASAStoredProc::SetPrepared(bool value) {
    if (Handle() != nullptr)
        vcl::DatabaseError(vcl::SDataSetOpen, this);
    if (value == prepared_)
        return;
    if (!value) {
        FreeStatement();
        return;
    }
    try {
        bool fromCatalog = false;
        // An empty list is filled from the catalog. A list the application supplied is kept, and
        // only its names and types are noted for the later check in CheckServerParams.
        if (params_->Count() == 0) {
            CreateParamDesc();
            fromCatalog = true;
        } else {
            SetServerParams();
        }
        // In query mode, set by CopyParams, only the parameter list is wanted, so no statement is
        // allocated although prepared_ still becomes true.
        if (!queryMode_) {
            // Parameters the application listed itself meet the arguments
            // by name only when they follow the catalog's order.
            callOrder_.clear();
            // callOrder_ holds indexes into params_ in the order the engine gets them. If the
            // application lists B, A and the catalog says A, B, the result is {1, 0}.
            if (bindMode_ == pbByName && !fromCatalog) {
                const std::vector<std::string> names = CatalogParamNames();
                for (size_t k = 0; k < names.size(); ++k) {
                    for (int i = 0; i < params_->Count(); ++i) {
                        const auto index = static_cast<size_t>(i);
                        // An index already taken is skipped, so two parameters with the same name
                        // are not both matched to the first one.
                        if (std::find(callOrder_.begin(), callOrder_.end(), index) == callOrder_.end() &&
                            SameNameNoCase(params_->Items(i)->Name(), names[k])) {
                            callOrder_.push_back(index);
                            break;
                        }
                    }
                }
            }
            // Appends the parameters not placed yet, in their own order. When matching by name was
            // not needed, callOrder_ is empty here and becomes simply 0, 1, 2 and so on.
            for (int i = 0; i < params_->Count(); ++i) {
                const auto index = static_cast<size_t>(i);
                if (std::find(callOrder_.begin(), callOrder_.end(), index) == callOrder_.end())
                    callOrder_.push_back(index);
            }
            PrepareProc();
        }
        prepared_ = true;
    } catch (...) {
        // Drops whatever was built before the failure, so that the next attempt starts clean.
        // Parameters already read from the catalog stay in params_.
        FreeStatement();
        throw;
    }
}

// Adds one parameter to params_ for each row of the engine's parameter list. If that list cannot
// be opened it returns quietly and leaves params_ empty, and SetPrepared goes on with no
// parameters.
void TASAStoredProc::CreateParamDesc() {
    TSQLAnywhere* engine = Engine();
    const std::string name = NativeProcName();
    hDBICur cursor = nullptr;
    if (engine->OpenSPParamList(DBHandle(), name.c_str(), false, overload_, cursor) != 0)
        return;
    try {
        SPParamDesc desc{};
        while (engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &desc, nullptr) == 0) {
            char paramName[sizeof desc.szName];
            // The name is measured with strnlen because it may fill its field without a
            // terminator.
            ConvertName(engine, false, std::string(desc.szName, strnlen(desc.szName, sizeof desc.szName)),
                        sizeof desc.szName - 1, paramName, sizeof paramName);
            std::string pname = paramName;
            // A function result can come without a name; it gets the standard result name so that
            // the application can find it with ParamByName.
            if (desc.eParamType == vcl::paramRET && pname.empty())
                pname = vcl::SResultName;
            vcl::TFieldType dataType = vcl::ftUnknown;
            // The check keeps a type number the map does not cover from reading past its end. Such
            // a parameter stays ftUnknown, and PrepareProc raises for it unless the application
            // sets a type.
            if (desc.uFldType < vcl::MAXLOGFLDTYPES)
                dataType = vcl::DataTypeMap[desc.uFldType];
            // These subtypes refine the general mapping. The blob map starts at fldstMEMO, so
            // subtracting that value makes a memo entry 0.
            if (desc.uFldType == vcl::fldBLOB && desc.uSubType >= vcl::fldstMEMO &&
                desc.uSubType <= vcl::fldstBFILE) {
                dataType = vcl::BlobTypeMap[desc.uSubType - vcl::fldstMEMO];
            } else if (desc.uFldType == vcl::fldFLOAT && desc.uSubType == vcl::fldstMONEY) {
                dataType = vcl::ftCurrency;
            }
            // The cast relies on the engine's and the component's parameter kinds having the same
            // numbers; PrepareProc casts the other way on the same ground.
            params_->CreateParam(dataType, pname, static_cast<vcl::TParamType>(desc.eParamType));
            // Clears the row buffer so that nothing of this row is left over in the next one.
            desc = SPParamDesc{};
        }
        SetServerParams();
    } catch (...) {
        engine->CloseCursor(cursor);
        throw;
    }
    engine->CloseCursor(cursor);
}

// Reads just the names, in catalog order, without touching params_. If the list cannot be opened
// the result is empty, and SetPrepared then keeps the application's own order.
std::vector<std::string> TASAStoredProc::CatalogParamNames() {
    std::vector<std::string> names;
    TSQLAnywhere* engine = Engine();
    const std::string name = NativeProcName();
    hDBICur cursor = nullptr;
    if (engine->OpenSPParamList(DBHandle(), name.c_str(), false, overload_, cursor) != 0)
        return names;
    SPParamDesc desc{};
    while (engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &desc, nullptr) == 0) {
        char paramName[sizeof desc.szName];
        ConvertName(engine, false, std::string(desc.szName, strnlen(desc.szName, sizeof desc.szName)),
                    sizeof desc.szName - 1, paramName, sizeof paramName);
        names.emplace_back(paramName);
        desc = SPParamDesc{};
    }
    engine->CloseCursor(cursor);
    return names;
}

// Notes name and type of each parameter as they are at prepare time. Names are cut to 64
// characters, and CheckServerParams cuts the same way before it compares.
void TASAStoredProc::SetServerParams() {
    serverParams_.clear();
    for (int i = 0; i < params_->Count(); ++i) {
        vcl::TParam* p = params_->Items(i);
        serverParams_.emplace_back(p->Name().substr(0, 64), p->DataType());
    }
}

// Tells whether the types still match those noted at prepare time. With nothing noted it takes the
// note now and returns false, which makes BindParams prepare again.
bool TASAStoredProc::CheckServerParams() {
    if (serverParams_.empty()) {
        SetServerParams();
        return false;
    }
    // Parameters before low are already matched in order and are not searched again. With A, B, C
    // unchanged each name is found at once and low goes 0, 1, 2, 3; with B, A the search for A
    // finds index 1 and low stays 0 until B is matched.
    int low = 0;
    for (const auto& [name, dataType] : serverParams_) {
        for (int i = low; i < params_->Count(); ++i) {
            vcl::TParam* p = params_->Items(i);
            if (!SameNameNoCase(p->Name().substr(0, 64), name))
                continue;
            if (p->DataType() != dataType)
                return false;
            if (i == low)
                ++low;
            break;
        }
    }
    return true;
}

// A text parameter gets a slot of fixed size whatever its present value, so a longer or shorter
// text at a later run needs no new layout. Other types take the size of their data.
TASAStoredProc::TSlot TASAStoredProc::SlotOf(vcl::TParam* param) const {
    TSlot slot{param->DataType(), param->ParamType(), false, 0};
    slot.Text = vcl::FldTypeMap[param->DataType()] == vcl::fldZSTRING;
    slot.Size = slot.Text ? kProcTextSlot : GetParamDataSize(param);
    return slot;
}

// Compares with the layout position by position, since slots_ and descs_ are indexed like params_.
// The size is not compared for text, whose slot is fixed.
bool TASAStoredProc::RecordFits() const {
    if (static_cast<size_t>(params_->Count()) != slots_.size())
        return false;
    for (int i = 0; i < params_->Count(); ++i) {
        vcl::TParam* p = params_->Items(i);
        const TSlot& was = slots_[static_cast<size_t>(i)];
        if (p->DataType() != was.DataType || p->ParamType() != was.ParamType)
            return false;
        if (!was.Text && GetParamDataSize(p) != was.Size)
            return false;
    }
    return true;
}

// Indicators are stored backwards from the end of the record, two bytes each. Two values of 4 and
// 8 bytes make a record of 16: the values lie at 0 and 4, the indicators at 14 and 12.
uint16_t TASAStoredProc::IndicatorOffset(size_t index) const {
    return static_cast<uint16_t>(record_.size() - 2 * (index + 1));
}

// Lays out the record and describes it to the engine. Types, directions and the total size are
// checked before any member changes.
void TASAStoredProc::PrepareProc() {
    const int count = params_->Count();
    std::vector<TSlot> slots;
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        vcl::TParam* p = params_->Items(i);
        if (p->DataType() == vcl::ftUnknown)
            vcl::DatabaseErrorFmt(vcl::SNoParameterValue, {p->Name()}, this);
        if (p->ParamType() == vcl::ptUnknown)
            vcl::DatabaseErrorFmt(vcl::SNoParameterType, {p->Name()}, this);
        slots.push_back(SlotOf(p));
        // The extra two bytes are the parameter's indicator, which IndicatorOffset places at the
        // end of the record.
        total += static_cast<size_t>(slots.back().Size) + 2;
    }
    // The engine's offsets are 16-bit: a larger record would wrap them.
    if (total > kMaxParamRecordSize) {
        vcl::DatabaseErrorFmt(SProcRecordTooLarge,
                              {static_cast<int>(total), static_cast<int>(kMaxParamRecordSize)}, this);
    }
    slots_ = slots;
    record_.assign(total, 0);
    descs_.assign(static_cast<size_t>(count), SPParamDesc{});
    TSQLAnywhere* engine = Engine();
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<size_t>(i);
        vcl::TParam* p = params_->Items(i);
        SPParamDesc& d = descs_[index];
        // The engine matches arguments either by name or by number, so only one of the two is
        // filled in. Numbers start at 1 and follow params_.
        if (bindMode_ == pbByName) {
            ConvertName(engine, true, p->Name(), kParamNameLength, d.szName, sizeof d.szName);
        } else {
            d.uParamNum = static_cast<uint16_t>(i + 1);
        }
        d.eParamType = static_cast<vcl::STMTParamType>(p->ParamType());
        d.uFldType = vcl::FldTypeMap[p->DataType()];
        d.uSubType = vcl::FldSubTypeMap[p->DataType()];
        // Text is described with the whole slot here; BindParams narrows this to the actual length
        // for input text.
        if (d.uFldType == vcl::fldZSTRING) {
            d.uLen = kProcTextSlot;
            d.iUnits1 = kProcTextSlot;
        } else {
            d.uLen = static_cast<uint16_t>(slots_[index].Size);
        }
        d.uOffset = static_cast<uint16_t>(offset);
        offset += static_cast<size_t>(slots_[index].Size);
        d.uNullOffset = IndicatorOffset(index);
        // Until BindParams stores a value, a parameter that sends one counts as null.
        if (SendsValue(p->ParamType()))
            StoreU16(record_.data() + d.uNullOffset, kIndicatorNull);
    }
    // The descriptors are copied in call order, while descs_ itself stays in the order of params_.
    // Offsets travel inside each descriptor, so the record needs no reordering.
    std::vector<SPParamDesc> ordered;
    for (size_t i : callOrder_)
        ordered.push_back(descs_[i]);
    dorvane::Check(engine,
                   engine->QPrepareProc(DBHandle(), NativeProcName().c_str(), static_cast<uint16_t>(count),
                                        ordered.data(), nullptr, StatementHandle()));
}

// Can be called in any state, including after a half-finished prepare. Everything derived from the
// parameters is cleared along with the statement, so that no old layout meets a new list; params_
// itself is kept.
void TASAStoredProc::FreeStatement() {
    if (StatementHandle() != nullptr) {
        // Asks the attached database directly, because Engine() would look one up by name or
        // raise, which is unwanted during clean-up. Without a database the handle is just
        // forgotten.
        TSQLAnywhere* engine = Database() != nullptr ? Database()->Engine() : nullptr;
        if (engine != nullptr) {
            engine->QFree(StatementHandle());
        }
        StatementHandle() = nullptr;
    }
    descs_.clear();
    callOrder_.clear();
    serverParams_.clear();
    slots_.clear();
    record_.clear();
    prepared_ = false;
}

// ---------------------------------------------------------------------------
// Running

hDBICur TASAStoredProc::CreateCursor(bool genHandle) {
    // Without a name there is nothing to open, so the result is a null cursor and not an error.
    // ExecProc checks the name itself for that reason.
    if (procName_.empty())
        return nullptr;
    SetPrepared(true);
    return GetCursor(genHandle);
}

// Binds the values, runs the statement and reads the output parameters, in that order, since all
// three work on the same record.
hDBICur TASAStoredProc::GetCursor(bool genHandle) {
    BindParams();
    TSQLAnywhere* engine = Engine();
    hDBICur cursor = nullptr;
    // A null cursor pointer tells the engine that the caller wants no result set, as when ExecProc
    // runs the procedure.
    dorvane::Check(engine, engine->QExec(StatementHandle(), genHandle ? &cursor : nullptr));
    try {
        // If reading the outputs fails, the caller never receives the cursor, so it is closed here
        // before the error goes on.
        GetResults();
    } catch (...) {
        if (cursor != nullptr)
            engine->CloseCursor(cursor);
        throw;
    }
    return cursor;
}

void TASAStoredProc::ExecProc() {
    CheckInactive();
    // Without a name nothing would run, and the caller would take that for
    // a run.
    if (procName_.empty())
        vcl::DatabaseError(SNoProcName, this);
    // Clearing the flag after the run also frees the statement if no other flag is set. A
    // procedure prepared with Prepare therefore stays prepared, and one that was not is released
    // again. The output values remain in params_.
    RunUnderDBFlag(*this, dbfExecProc, [this] { CreateCursor(false); });
}

void TASAStoredProc::BindParams() {
    if (record_.empty() && params_->Count() == 0)
        return;
    // A parameter that changed its type, direction or size since the
    // prepare would not fit the record laid out for it: lay it out again.
    if (!CheckServerParams() || !RecordFits()) {
        // Going through both states frees the old statement and rebuilds descs_, slots_ and
        // record_ from the current parameters. The loop below has to come after this, as it takes
        // pointers into them.
        SetPrepared(false);
        SetPrepared(true);
    }
    for (int i = 0; i < params_->Count(); ++i) {
        const auto index = static_cast<size_t>(i);
        vcl::TParam* p = params_->Items(i);
        SPParamDesc& d = descs_[index];
        uint8_t* value = record_.data() + d.uOffset;
        uint8_t* indicator = record_.data() + d.uNullOffset;
        if (!SendsValue(p->ParamType())) {
            // Nothing came back yet: a run that returns no value leaves null.
            StoreU16(indicator, kIndicatorNull);
            continue;
        }
        if (slots_[index].Text) {
            const std::string text = p->AsString();
            // Clears the slot so that no characters from an earlier run follow a shorter text, and
            // so that the text copied in is terminated.
            std::memset(value, 0, kProcTextSlot);
            if (p->ParamType() == vcl::ptInputOutput) {
                // The slot holds what comes back as well: no reference here.
                if (text.size() > static_cast<size_t>(kInOutTextLength))
                    vcl::DatabaseErrorFmt(SInOutTextTooLong, {p->Name(), kInOutTextLength}, this);
                std::memcpy(value, text.data(), text.size());
            } else if (text.size() < static_cast<size_t>(kProcTextSlot)) {
                // The length in uLen counts the terminator and iUnits1 does not: "abc" gives 4 and
                // 3. The longest text that fits here is one character shorter than the slot.
                std::memcpy(value, text.data(), text.size());
                d.uLen = static_cast<uint16_t>(text.size() + 1);
                d.iUnits1 = static_cast<int16_t>(text.size());
            } else {
                // A text with no room for its terminator travels by reference.
                p->SetNativeStr(text);
                const TASAParamReference ref{p->NativeStr().c_str(), static_cast<uint32_t>(text.size())};
                std::memcpy(value, &ref, sizeof ref);
                d.uLen = kParamReferenceSlot;
                d.iUnits1 = kParamReferenceSlot - 1;
            }
        } else {
            GetParamData(p, value);
        }
        // The indicator decides whether the engine sees null, whatever was written into the value
        // slot. It is rewritten at each run, so a null from the last run does not linger.
        StoreU16(indicator, p->IsNull() ? kIndicatorNull : 0);
    }
    // The copies are made again at each run because the loop above may have changed the lengths in
    // descs_.
    std::vector<SPParamDesc> ordered;
    for (size_t i : callOrder_)
        ordered.push_back(descs_[i]);
    TSQLAnywhere* engine = Engine();
    // The engine works on record_ itself, and GetResults reads the outputs from it after the run,
    // so the vector must not be resized or replaced in between.
    dorvane::Check(engine, engine->QSetProcParams(StatementHandle(), static_cast<uint16_t>(ordered.size()),
                                                  ordered.data(), record_.data()));
}

// Copies the returned values from the record into the parameters. Plain input parameters are
// skipped and keep the value the application gave them.
void TASAStoredProc::GetResults() {
    if (record_.empty())
        return;
    TSQLAnywhere* engine = Engine();
    for (int i = 0; i < params_->Count() && static_cast<size_t>(i) < descs_.size(); ++i) {
        const auto index = static_cast<size_t>(i);
        vcl::TParam* p = params_->Items(i);
        if (!ReturnsValue(p->ParamType()))
            continue;
        const SPParamDesc& d = descs_[index];
        uint8_t* value = record_.data() + d.uOffset;
        const uint16_t indicator = LoadU16(record_.data() + d.uNullOffset);
        if (indicator == kIndicatorNull) {
            p->SetValue(vcl::Null());
            continue;
        }
        // The error leaves the loop at once: parameters before this one already hold their new
        // values, the later ones keep their old ones.
        if (indicator == kIndicatorTruncated) {
            // A text came back longer than its slot; any other value that
            // did not come back whole has a type the record cannot hold.
            vcl::DatabaseErrorFmt(slots_[index].Text ? vcl::STruncationError : SOutputNotReturned,
                                  {p->Name()}, this);
        }
        if (slots_[index].Text) {
            auto* text = reinterpret_cast<char*>(value);
            // The search for the terminator stops at the end of the slot, so a text that fills it
            // completely does not run into the next value.
            const size_t n = strnlen(text, kProcTextSlot);
            bool dataLoss = false;
            // Converts in place, from the engine's character set to the application's, before the
            // parameter takes the text.
            engine->NativeToAnsi(nullptr, text, text, static_cast<uint32_t>(n), dataLoss);
            p->SetData(value, kProcTextSlot);
        } else {
            p->SetData(value);
        }
    }
}

// Frees the statement when the last database flag is about to go. The test has to come before the
// base class clears the flag, since OnlyDBFlag is true only while that flag is still set; clearing
// a flag that is not set leaves the statement alone.
bool TASAStoredProc::SetDBFlag(int flag, bool value) {
    if (!value) {
        // Only the flag itself left: the statement goes with it.
        if (OnlyDBFlag(*this, flag))
            SetPrepared(false);
    }
    return TASADataSet::SetDBFlag(flag, value);
}

// ---------------------------------------------------------------------------
// Parameter lists

void TASAStoredProc::SetParamsList(vcl::TParams* value) {
    // Replacing the list under an open cursor is refused. A null list is treated as an empty one.
    CheckInactive();
    vcl::TParams empty;
    if (value == nullptr)
        value = &empty;
    // The prepared statement describes the old parameters, so it is released first and prepared
    // again with the new list. If that list is empty, Prepare fills it from the catalog.
    if (prepared_) {
        UnPrepare();
        params_->Assign(value);
        Prepare();
    } else {
        params_->Assign(value);
    }
}

void TASAStoredProc::CopyParams(vcl::TParams* value) {
    // With no parameters known yet, a short prepare in query mode reads them from the catalog.
    // They stay in params_ afterwards, so a second call just copies them.
    if (!prepared_ && params_->Count() == 0) {
        queryMode_ = true;
        try {
            Prepare();
            value->Assign(params_.get());
        } catch (...) {
            // An error while cleaning up is dropped here so that the caller gets the one that made
            // the prepare fail.
            try {
                UnPrepare();
            } catch (...) {
            }
            queryMode_ = false;
            throw;
        }
        // Takes back the prepared_ state that query mode set without a statement; otherwise the
        // next run would skip preparing and find no statement.
        UnPrepare();
        queryMode_ = false;
        return;
    }
    value->Assign(params_.get());
}

bool TASAStoredProc::DescriptionsAvailable() {
    // The former state is remembered so that a flag someone else had set is still set on return.
    const bool wasSet = SetDBFlag(dbfProcDesc, true);
    bool found = false;
    try {
        TSQLAnywhere* engine = Engine();
        hDBICur cursor = nullptr;
        if (engine->OpenSPParamList(DBHandle(), NativeProcName().c_str(), false, overload_, cursor) == 0) {
            // The parameter list of a name that nothing has opens as well,
            // empty: one without rows counts only when the procedure list
            // names the procedure.
            SPParamDesc desc{};
            // One row is enough to prove that the procedure exists. A procedure without parameters
            // gives no row and is looked up by name in the procedure list below.
            found = engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &desc, nullptr) == 0;
            engine->CloseCursor(cursor);
            if (!found) {
                vcl::TStringList names;
                GetStoredProcNames(&names);
                for (int i = 0; i < names.Count() && !found; ++i)
                    found = SameNameNoCase(names.Strings(i), procName_);
            }
        }
    } catch (...) {
        if (!wasSet)
            SetDBFlag(dbfProcDesc, false);
        throw;
    }
    if (!wasSet)
        SetDBFlag(dbfProcDesc, false);
    return found;
}

// Replaces the contents of list with the procedure names of the database. Each nested try undoes
// one step, so the cursor, the database and the list's update state are released in reverse order
// also when an error passes through.
void TASAStoredProc::GetStoredProcNames(const std::string& /*unused*/, vcl::TStrings* list) {
    list->BeginUpdate();
    try {
        list->Clear();
        TASADatabase* db = OpenDatabase();
        try {
            TSQLAnywhere* engine = db->Engine();
            hDBICur cursor = nullptr;
            dorvane::Check(engine, engine->OpenSPList(db->Handle(), false, true, nullptr, cursor));
            try {
                // The engine writes rows straight into this structure, so its fields and their
                // sizes must match the engine's row layout even though only the name is used.
                struct {
                    char szName[65];
                    uint32_t dtDate;
                    uint32_t tmTime;
                } desc{};
                while (engine->GetNextRecord(cursor, vcl::dbiNOLOCK, &desc, nullptr) == 0) {
                    char name[sizeof desc.szName];
                    ConvertName(engine, false,
                                std::string(desc.szName, strnlen(desc.szName, sizeof desc.szName)),
                                sizeof desc.szName - 1, name, sizeof name);
                    list->Add(name);
                }
            } catch (...) {
                engine->CloseCursor(cursor);
                throw;
            }
            engine->CloseCursor(cursor);
        } catch (...) {
            CloseDatabase(db);
            throw;
        }
        CloseDatabase(db);
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}

// ---------------------------------------------------------------------------
// Stored data

bool TASAStoredProc::ParamDataStored(const TASAStoredProc* ancestor) const {
    // Without an ancestor a null list is passed on, and there is nothing to compare the parameters
    // with.
    return ParamListStored(params_.get(), ancestor != nullptr ? ancestor->params_.get() : nullptr);
}

void TASAStoredProc::WriteParamData(vcl::TStream& stream) {
    WriteParamList(stream, params_.get());
}

void TASAStoredProc::ReadParamData(vcl::TStream& stream) {
    ReadParamList(stream, params_.get(), this);
}

// ---------------------------------------------------------------------------
// The provider interface

#ifndef DORVANE_VCL4
void TASAStoredProc::PSSetParams(vcl::TParams* params) {
    // A null or empty list leaves the present parameters as they are. The dataset is closed in
    // either case, so the next open runs with the values now in params_.
    if (params != nullptr && params->Count() > 0)
        params_->Assign(params);
    Close();
}

// An empty text keeps the current name. Any other goes through SetProcName, which raises if the
// dataset is open and clears the parameters if the name differs.
void TASAStoredProc::PSSetCommandText(const std::string& commandText) {
    if (!commandText.empty())
        SetProcName(commandText);
}
#endif

}  // namespace dorvane
