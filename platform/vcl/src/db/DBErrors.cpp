// DatabaseError and its kin, and the names of the field types.
#include "vcl/DBErrors.h"

#include "vcl/DBTypes.h"

namespace vcl {

#ifndef DORVANE_VCL4
// Raises database exceptions and supplies printable names for field types. DatabaseErrorFmt
// formats its message and passes it to DatabaseError, which throws in every case, so callers can
// rely on neither returning. An EUpdateError carries the native error text as its message, with
// the context, both codes and the original exception beside it.
EUpdateError::EUpdateError(const std::string& nativeError, const std::string& context, int errorCode,
                           int previousError, std::exception_ptr originalException)
    : EDatabaseError(nativeError),
      context_(context),
      errorCode_(errorCode),
      previousError_(previousError),
      originalException_(std::move(originalException)) {}
#endif

void DatabaseError(const std::string& message, TComponent* component) {
    // A component named Query1 turns "No index" into "Query1: No index"; without a name the
    // message stands alone.
    if (component != nullptr && !component->Name().empty()) {
        throw EDatabaseError(Format("%s: %s", {component->Name(), message}));
    }
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const std::string& message, std::initializer_list<TVarRec> args,
                      TComponent* component) {
    DatabaseError(Format(message, args), component);
}

const char* FieldTypeName(TFieldType type) {
    // The enum value is the index, so the order here must follow TFieldType.
    static const char* const names[FieldTypeCount] = {
        "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
        "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
        "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
        "FmtMemo",    "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString", "Largeint",   "ADT",      "Array",       "Reference", "DataSet",
        "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid"};
    // A value at or past FieldTypeCount gets the same text as value 0.
    return static_cast<int>(type) < FieldTypeCount ? names[type] : "Unknown";
}

}  // namespace vcl
