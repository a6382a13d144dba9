// Connection variables: CREATE VARIABLE name LONG VARCHAR | BINARY | LONG
// BINARY, SET name = '' and SET name = name || :host, DROP VARIABLE name.
// The library answers these statements itself, per connection, without the
// server: a variable is a byte string in client memory, an append costs the
// piece (amortised, the string grows geometrically), and a written row names
// a variable in a type-600 host variable to send its value (see
// PositionedWrites.h). Names compare without regard to case.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dblib.h"

namespace dorvane::dblib {

enum class VariableType { kLongVarchar, kBinary, kLongBinary };

// One statement of the variable family, recognised in a text.
struct VariableStatement {
    enum Kind { kCreate, kClear, kAppend, kDrop } kind = kCreate;
    std::string name;
    VariableType type = VariableType::kLongVarchar;  // for kCreate
    bool hasMarker = false;                          // kAppend: the piece is a host variable
};

// The statement when sql is one of the family, else nothing. SET name = ''
// is recognised whatever the name; whether it means a variable or a server
// setting is decided against the connection's variables (IsVariableSet).
// Text after the statement other than a ';' makes it none of the family.
std::optional<VariableStatement> ParseVariableStatement(std::string_view sql);

struct ConnectionVariable {
    VariableType type = VariableType::kLongVarchar;
    std::string value;  // bytes; text in the client encoding
};

class ConnectionVariables {
  public:
    // Runs one statement of the family; piece is the host variable of an
    // append (a 524/448 variable: 16-bit count and bytes). Throws DbError:
    // kErrAlreadyExists for a variable created twice, kErrVariableNotFound for an unknown one,
    // kErrTooFewHostVars for an append without a host value.
    void Run(const VariableStatement& st, const SQLVAR* piece);
    // True when the statement is for this connection's variables (a SET of a
    // name that is no variable goes to the server as a setting).
    bool Handles(const VariableStatement& st) const;
    // The variable or null.
    const ConnectionVariable* Find(std::string_view name) const;
    // The longest variable name a type-600 host variable holds.
    static constexpr size_t kMaxNameBytes = 25;
    // The variable a type-600 host variable names (a C string of at most
    // kMaxNameBytes bytes in its buffer); throws DbError kErrVariableNotFound
    // when there is none.
    const ConnectionVariable& Named(const SQLVAR& var) const;
    size_t Count() const { return vars_.size(); }

  private:
    std::map<std::string, ConnectionVariable> vars_;  // by upper-case name
};

// The bytes of a piece host variable (count-prefixed, C string or fixed).
std::string_view PieceBytes(const SQLVAR& var);

}  // namespace dorvane::dblib
