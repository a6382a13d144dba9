// The data-access framework's message texts.
//
// Every error that the dataset core, its fields, definitions, links and the
// connection base raise takes its text from here, so that the framework and the
// components built on it speak with one voice. Texts with "%s" or "%d" are
// format strings for DatabaseErrorFmt. They are plain constants (no resources):
// the framework has no translations.
#pragma once

namespace vcl {

// Fields and field values.
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
// Being inline, each constant is one object shared by all sources that include the header, and
// constexpr also fixes the pointer, so no code can redirect a text at run time.
inline constexpr const char* SInvalidFieldKind = "Invalid FieldKind";
// The quotes belong to the text, so the argument is the bare name: Price gives "Field 'Price' is
// of an unknown type".
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* SFieldNameMissing = "Field name missing";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
// Takes the field name first, then the type asked for, which stands unquoted: Price and Integer
// give "Cannot access field 'Price' as type Integer".
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldValueError = "Invalid value for field '%s'";
// Takes four strings in the order value, field, lowest, highest, so numeric limits must be turned
// into text first. With 120, Age, 0 and 99 it reads "120 is not a valid value for field 'Age'. The
// allowed range is 0 to 99".
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// The rejected value comes before the field name here and in the next two texts, unlike the texts
// that open with the field. Both arguments are strings, so swapping them still formats but blames
// the wrong one: abc and Age give "'abc' is not a valid integer value for field 'Age'".
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
// After the field name comes the expected type, then the actual one; both are strings, so a swap
// would go unnoticed and reverse the meaning.
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
// Same order as the type mismatch, but the sizes are integers: Code, 10 and 20 give "Size mismatch
// for field 'Code', expecting: 10 actual: 20".
inline constexpr const char* SFieldSizeMismatch = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* SInvalidVarByteArray = "Invalid variant type or size for field '%s'";
inline constexpr const char* SFieldOutOfRange = "Value of field '%s' is out of range";
inline constexpr const char* SBCDOverflow = "(Overflow)";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SInvalidCalcType = "Field '%s' cannot be a calculated or lookup field";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SNoFieldIndexes = "No index currently active";
inline constexpr const char* SNotIndexField = "Field '%s' is not indexed and cannot be modified";
inline constexpr const char* SIndexFieldMissing = "Cannot access index field '%s'";
// Has no placeholder, so it is used as it stands and names no field.
inline constexpr const char* SCompositeIndexError =
    "Cannot use array of Field values with Expression Indices";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SNoFieldAccess = "Cannot access field '%s' in a filter";
// This and the next text are bare words without placeholders, not error sentences.
inline constexpr const char* STextTrue = "True";
inline constexpr const char* STextFalse = "False";

// Field and index definitions.
inline constexpr const char* SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
// The second argument says where the name is duplicated and is unquoted, so it must read well
// after "in".
inline constexpr const char* SDuplicateName = "Duplicate name '%s' in %s";

// Datasets.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
// Distinct from the closed case: a dataset can be open and still hold no records.
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SNotBrowsing = "Dataset not in browse mode";
inline constexpr const char* SDataSetUnidirectional = "Operation not allowed on a unidirectional dataset";
// Covers both a vanished and a changed record, while the next text states just that the record was
// not found.
inline constexpr const char* SRecordChanged = "Record not found or changed by another user";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SHandleError = "Error creating cursor handle";
inline constexpr const char* SNoTableName = "Missing TableName property";
inline constexpr const char* STableMismatch = "Source and destination tables are incompatible";
inline constexpr const char* SEmptySQLStatement = "No SQL statement available";
inline constexpr const char* SNoParameterValue = "No value for parameter '%s'";
// Concerns a parameter without a type; the text before it concerns one without a value. Both take
// the parameter name alone.
inline constexpr const char* SNoParameterType = "No parameter type for parameter '%s'";
inline constexpr const char* STruncationError = "Parameter '%s' truncated on output";
// A name rather than a message, so it has no placeholder and is not a sentence.
inline constexpr const char* SResultName = "Result";

// Data sources and links.
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SDataSourceChange = "DataSource cannot be changed";
inline constexpr const char* SMissingDataSource = "Missing DataSource property";

// Databases and connections.
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SDatabaseNameMissing = "Database name missing";
inline constexpr const char* SDuplicateDatabaseName = "Duplicate database name '%s'";
inline constexpr const char* SLoginError = "Cannot connect to database '%s'";
// The object that cannot be updated comes first, then the one that does not own it: Orders and
// Main give "Cannot update, Orders is not owned by Main".
inline constexpr const char* SUpdateWrongDB = "Cannot update, %s is not owned by %s";

}  // namespace vcl

namespace vcl {
// The provider interface's answers of a dataset that does not support an operation.
inline constexpr const char* SProviderSQLNotSupported = "SQL not supported: %s";
inline constexpr const char* SProviderExecuteNotSupported = "Execute not supported: %s";
}  // namespace vcl
