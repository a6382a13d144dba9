// What the framework keeps beside the dataset core for engine-based datasets: the
// engine error (EDBEngineError with its list of TDBError entries) and DbiError,
// which raises it for a result code, and the minimal nested-table dataset class.
// The result-code helpers ErrCat and ErrCode are in vcl/BDE.h, the dataset
// enumerations in vcl/DBTypes.h, ENoResultSet in vcl/DBErrors.h.
//
// The texts of result codes belong to the engine above this library: it installs
// them with SetDbiErrorTextFunc; without one a code reads "BDE error $2202".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/BDE.h"
#include "vcl/DataSet.h"
#include "vcl/SysUtils.h"

namespace vcl {

// One entry of an engine error: the result code, its group (Category, the high
// byte) and number within the group (SubCode, the low byte), the server's own error
// number and the text.
class TDBError {
  public:
    TDBError(DBIResult errorCode, int32_t nativeError, std::string message)
        : errorCode_(errorCode), nativeError_(nativeError), message_(std::move(message)) {}
    DBIResult ErrorCode() const { return errorCode_; }
    uint8_t Category() const { return static_cast<uint8_t>(ErrCat(errorCode_) >> 8); }
    uint8_t SubCode() const { return static_cast<uint8_t>(ErrCode(errorCode_)); }
    int32_t NativeError() const { return nativeError_; }
    const std::string& Message() const { return message_; }

  private:
    DBIResult errorCode_;
    int32_t nativeError_;
    std::string message_;
};

// The engine's refusal of an operation. Its message is the text of the first entry
// followed by the texts of the others, one per line.
class EDBEngineError : public EDatabaseError {
  public:
    // One entry with the installed text of the code.
    explicit EDBEngineError(DBIResult errorCode);
    EDBEngineError(DBIResult errorCode, int32_t nativeError, const std::string& message);

    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    // EListError for an index outside 0 .. ErrorCount() - 1.
    const TDBError& Errors(int index) const;
    void AddError(const TDBError& error);

  private:
    void UpdateMessage();
    std::vector<TDBError> errors_;
};

// The text of a result code for messages.
using TDbiErrorTextFunc = std::function<std::string(DBIResult errorCode)>;
// Installs the texts (none: the built-in "BDE error $xxxx"). Called at start-up, from
// the application's thread.
void SetDbiErrorTextFunc(TDbiErrorTextFunc func);
std::string DbiErrorText(DBIResult errorCode);

// Raises EDBEngineError for the code.
[[noreturn]] void DbiError(DBIResult errorCode);

// The dataset class of a nested-table field's dataset. The engine here produces no
// dataset fields, so it only needs to exist as a class a dataset can name.
class TNestedTable : public TDataSet {
  public:
    explicit TNestedTable(TComponent* owner);
    ~TNestedTable() override;
};

}  // namespace vcl
