// The connection string of the client library: KEY=value pairs separated by ';',
// keys compared without regard to case and known by their short and long names,
// values optionally quoted ('...' or "..." with the quote doubled inside) and
// brace or parenthesis groups that may hold ';' (CommLinks=tcpip{host=h;port=p}).
// Parsing refuses malformed text, unknown keys and repeated keys, so a value can
// never add a parameter of its own; building quotes every value that would need it.
// AutoStop, AutoStart and Debug take YES or NO, also as Y/N, ON/OFF, TRUE/FALSE
// or 1/0 in any case, and refuse anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::dblib {

struct ConnParam {
    std::string key;  // canonical short name, e.g. "UID", "DBN"
    std::string value;
};

class ConnectionString {
  public:
    // Parses text; throws DbError(kErrParse) with a message naming the fault
    // (never a value). extraKeys are accepted besides the connection keys
    // (the library settings that only SQLCONNECT carries).
    static ConnectionString Parse(std::string_view text, const std::vector<std::string_view>& extraKeys = {});

    const std::string* Find(std::string_view key) const;
    std::string Get(std::string_view key, std::string_view fallback = {}) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    void Set(std::string_view key, std::string value);
    const std::vector<ConnParam>& Params() const { return params_; }

    // Text form; values holding ';', a quote, a brace or a parenthesis are quoted.
    std::string ToString() const;

  private:
    std::vector<ConnParam> params_;
};

// The canonical key for a name (short or long, any case), or "" when unknown.
std::string CanonicalKey(std::string_view name);

// Quotes a value when it holds ';', a quote, a brace or a parenthesis or
// leading/trailing blanks; plain values stay as they are.
std::string QuoteConnectionValue(std::string_view value);

// YES, Y, ON, TRUE, 1 (any case) are yes; the parser refuses a Boolean key's
// value that is neither this nor NO, N, OFF, FALSE, 0.
bool IsYes(std::string_view value);

struct CommLink {
    std::string protocol;  // lower case, e.g. "tcpip", "shmem"
    std::string host;
    std::string port;
};
// "tcpip{host=h;port=p}", "tcpip(host=h)", "shmem,tcpip{...}", "tcpip": the first
// TCP/IP link, or nothing when there is none. Throws DbError(kErrParse) on bad text.
std::optional<CommLink> ParseCommLinks(std::string_view value);

}  // namespace dorvane::dblib
