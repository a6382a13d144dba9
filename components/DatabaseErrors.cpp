// The component layer's result check and its exception, and the small helpers
// that every component uses: properties of engine objects, character
// conversion through the facade, field origins, directory names and the
// engine initialisation procedures (see ASADatabase.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "ASADatabase.h"
#include "ErrorMessages.h"
#include "vcl/PlatformServices.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// A last native error above this is an engine result code (its text is the
// error table's row); below 1000 it is a server sqlcode; 1001 an engine text.
constexpr int32_t kServerErrorLimit = 1000;

// The longest item of an Origin text that GetFieldSource reads.
constexpr size_t kOriginItemCapacity = 1024;

// Copies text into a fixed name field of capacity bytes (terminator included),
// cut so that no character is split.
template <size_t N>
void CopyName(char (&field)[N], const std::string& text) {
    const std::string cut = CutText(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

}  // namespace

// ---- errors ----------------------------------------------------------------------

std::string DatabaseErrorMessage(TSQLAnywhere* engine, DBIResult errorCode) {
    // The facade's record describes this code only when it is the failure the
    // facade returned last and nobody reported it yet; otherwise the code
    // speaks for itself (an older failure would be a wrong description).
    int32_t native = errorCode;
    std::string text;
    if (engine != nullptr && errorCode != DBIERR_NONE && engine->LastErrorResult() == errorCode &&
        !engine->LastErrorReported()) {
        native = engine->LastNativeError();
        text = engine->LastNativeMessage();
        engine->SetLastErrorReported();
    }
    if (native > kEngineTextError) {
        text = native <= 0xFFFF ? ErrorMessageText(static_cast<uint16_t>(native)) : std::string();
    }
    if (std::to_string(vcl::GetACP()) != CharSet && engine != nullptr && !text.empty()) {
        std::string converted(text.size(), '\0');
        NativeToAnsiChars(engine, nullptr, text.data(), text.size(), converted.data());
        text = converted;
    }
    if (native > kEngineTextError) {
        text = vcl::Format("DBI Error Code: (%s)", {std::to_string(native)}) + "\r\n" + text;
    } else if (native < kServerErrorLimit) {
        text = vcl::Format("SQL Anywhere Error Code: (%s)", {std::to_string(native)}) + "\r\n" + text;
    } else if (native == kEngineTextError) {
        text = "Dorvane Error\r\n\r\n" + text;
    }
    if (text.empty()) {
        text = vcl::Format("Dorvane Interface Error: ( %d )", {static_cast<int>(errorCode)});
    }
    return text;
}

EASADatabaseError::EASADatabaseError(TSQLAnywhere* engine, DBIResult errorCode)
    : vcl::EDatabaseError(""), errorCode_(errorCode) {
    nativeError_ = engine != nullptr && engine->LastErrorResult() == errorCode && !engine->LastErrorReported()
                       ? engine->LastNativeError()
                       : errorCode;
    SetMessage(DatabaseErrorMessage(engine, errorCode));
}

void Check(TSQLAnywhere* engine, DBIResult result) {
    if (result != DBIERR_NONE) {
        throw EASADatabaseError(engine, result);
    }
}

void DbiError(TSQLAnywhere* engine, DBIResult result) {
    throw EASADatabaseError(engine, result);
}

// ---- properties and character conversion ---------------------------------------------

int32_t GetIntProp(TSQLAnywhere* engine, hDBIObj handle, uint32_t property) {
    int32_t value = 0;
    uint16_t length = 0;
    if (engine->GetEngProp(handle, static_cast<int32_t>(property), &value, sizeof value, length) != DBIERR_NONE) {
        return 0;
    }
    return value;
}

bool SetBoolProp(TSQLAnywhere* engine, hDBIObj handle, uint32_t property, bool value) {
    return engine->SetEngProp(handle, static_cast<int32_t>(property), value ? 1 : 0) == DBIERR_NONE;
}

void AnsiToNativeChars(TSQLAnywhere* engine, void* locale, const char* source, size_t length, char* dest) {
    if (length > 0) {
        bool dataLoss = false;
        engine->AnsiToNative(locale, dest, source, static_cast<uint32_t>(length), dataLoss);
    }
}

void NativeToAnsiChars(TSQLAnywhere* engine, void* locale, const char* source, size_t length, char* dest) {
    if (length > 0) {
        bool dataLoss = false;
        engine->NativeToAnsi(locale, dest, source, static_cast<uint32_t>(length), dataLoss);
    }
}

char* AnsiToNativeBuf(TSQLAnywhere* engine, void* locale, const std::string& text, size_t maxLength,
                      char* buffer) {
    // Cut first, on a character boundary, so no half character reaches the engine.
    const std::string cut = CutText(text, maxLength);
    AnsiToNativeChars(engine, locale, cut.data(), cut.size(), buffer);
    buffer[cut.size()] = '\0';
    return buffer;
}

void NativeToAnsiStr(TSQLAnywhere* engine, void* locale, const char* buffer, std::string& text) {
    const size_t length = std::strlen(buffer);
    std::string converted(length, '\0');
    NativeToAnsiChars(engine, locale, buffer, length, converted.data());
    text = converted;
}

// ---- field origins, directories, initialisation procedures ---------------------------

bool GetFieldSource(vcl::TDataSet* dataSet, DataSources& origin) {
    origin.szSourceFldName[sizeof origin.szSourceFldName - 1] = '\0';
    vcl::TField* field = dataSet->FindField(origin.szSourceFldName);
    if (field == nullptr || field->Origin().empty()) {
        return false;
    }
    const std::string& text = field->Origin();
    // Up to five items; an item read at the end of the text is empty.
    std::string items[5];
    size_t pos = 0;
    for (std::string& item : items) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '.')) {
            ++pos;
        }
        const bool quoted = pos < text.size() && text[pos] == '"';
        if (quoted) {
            ++pos;
        }
        const char end = quoted ? '"' : '.';
        while (pos < text.size() && text[pos] != end) {
            if (text[pos] == '\\' && pos + 1 < text.size()) {
                ++pos;
            }
            if (item.size() < kOriginItemCapacity) {
                item += text[pos];
            }
            ++pos;
        }
        if (quoted && pos < text.size()) {
            ++pos;  // the closing quote
        }
    }
    const auto firstEmpty = std::find_if(std::begin(items), std::end(items),
                                         [](const std::string& item) { return item.empty(); });
    if (firstEmpty == std::end(items)) {
        return false;  // more parts than database, table and field
    }
    const auto used = static_cast<size_t>(firstEmpty - std::begin(items));
    const std::string fieldName = used >= 1 ? items[used - 1] : std::string();
    const std::string tableName = used >= 2 ? items[used - 2] : std::string();
    const std::string dbName = used >= 3 ? items[used - 3] : std::string();
    CopyName(origin.szOrigFldName, fieldName);
    CopyName(origin.szTblName, tableName);
    CopyName(origin.szDbName, dbName);
    return !fieldName.empty() && !tableName.empty();
}

bool IsDirectory(const std::string& name) {
    return name.empty() || name.find_first_of(":\\") != std::string::npos;
}

namespace {
std::vector<TBDEInitProc>& BDEInitProcs() {
    static std::vector<TBDEInitProc> procs;
    return procs;
}
}  // namespace

void RegisterBDEInitProc(TBDEInitProc proc) {
    BDEInitProcs().push_back(std::move(proc));
}

int RegisteredBDEInitProcCount() {
    return static_cast<int>(BDEInitProcs().size());
}

// ---- what the database needs of its datasets ------------------------------------------

TASADatabaseClient::~TASADatabaseClient() = default;

void TASADatabaseClient::ApplyUpdates() {
    vcl::DatabaseError("Cached updates are not enabled", dynamic_cast<vcl::TComponent*>(this));
}

void TASADatabaseClient::CommitUpdates() {
    vcl::DatabaseError("Cached updates are not enabled", dynamic_cast<vcl::TComponent*>(this));
}

}  // namespace dorvane
