// EDBEngineError, DbiError and the installable texts of result codes (see
// vcl/DBEngine.h), and the nested-table class.
#include <string>
#include <utility>

#include "vcl/Classes.h"
#include "vcl/DBEngine.h"

namespace vcl {
namespace {

// Maps engine result codes to text and to exceptions that can carry several errors. One
// function-local static holds the installed text function; DbiErrorText asks it first and falls
// back to the code itself. The constructors and AddError append to errors_ and then call
// UpdateMessage, so the exception's text follows the list.
TDbiErrorTextFunc& ErrorTextFunc() {
    static TDbiErrorTextFunc func;
    return func;
}

}  // namespace

// Installing an empty function brings back the plain code texts, since DbiErrorText tests it
// before the call.
void SetDbiErrorTextFunc(TDbiErrorTextFunc func) {
    ErrorTextFunc() = std::move(func);
}

std::string DbiErrorText(DBIResult errorCode) {
    std::string text;
    if (ErrorTextFunc()) {
        text = ErrorTextFunc()(errorCode);
    }
    // An empty answer counts as no text, so code 10 gives "BDE error $000a".
    return text.empty() ? Format("BDE error $%.4x", static_cast<int>(errorCode)) : text;
}

EDBEngineError::EDBEngineError(DBIResult errorCode) : EDatabaseError(std::string()) {
    errors_.emplace_back(errorCode, 0, DbiErrorText(errorCode));
    UpdateMessage();
}

EDBEngineError::EDBEngineError(DBIResult errorCode, int32_t nativeError, const std::string& message)
    : EDatabaseError(std::string()) {
    errors_.emplace_back(errorCode, nativeError, message.empty() ? DbiErrorText(errorCode) : message);
    UpdateMessage();
}

const TDBError& EDBEngineError::Errors(int index) const {
    if (index < 0 || index >= ErrorCount()) {
        throw EListError(Format("List index out of bounds (%d)", index));
    }
    return errors_[static_cast<std::size_t>(index)];
}

void EDBEngineError::AddError(const TDBError& error) {
    errors_.push_back(error);
    UpdateMessage();
}

// Rebuilds the text from the whole list, one error per line; errors without a message add no blank
// line.
void EDBEngineError::UpdateMessage() {
    std::string message;
    for (const TDBError& error : errors_) {
        if (error.Message().empty()) {
            continue;
        }
        if (!message.empty()) {
            message += sLineBreak;
        }
        message += error.Message();
    }
    SetMessage(message);
}

void DbiError(DBIResult errorCode) {
    throw EDBEngineError(errorCode);
}

TNestedTable::TNestedTable(TComponent* owner) : TDataSet(owner) {}

TNestedTable::~TNestedTable() = default;

}  // namespace vcl
