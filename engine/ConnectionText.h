// The connection parameters of a database and the client library's
// connection text built from them.
//
// The parameters come from the database component's name=value list, read by
// name without regard to case; a name that is none of the parameters is
// refused, so that a misspelt one is never silently left out. The text
// is a run of KEY=value; fragments in a fixed order, at most 500 characters.
// Plain values go in exactly as given; a value holding ';', a quote, a brace or
// a parenthesis (the library's group marks) is quoted, so that no value can add
// or change another parameter; so is one with a blank at either end, which the
// library would otherwise trim away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl {
class TStrings;
}

namespace dorvane {

// Longest text a connection parameter keeps, and the capacity of the whole
// connection text.
constexpr size_t kConnectParamCapacity = 255;
constexpr size_t kConnectTextCapacity = 500;
constexpr size_t kConnectFragmentCapacity = 252;

struct TConnectionParams {
    std::string UID;
    std::string PWD;
    std::string DatabaseName;
    std::string EngineName;
    std::string DatabaseFile;
    std::string StartCommand;
    std::string CommLinks;
    std::string DatabaseSwitches;
    bool AutoStop = false;
    std::string ENC;
    std::string LTO;
    std::string CBSIZE;
    std::string CBSPACE;
    std::string DBG;
    std::string LOG;
};

// The names of the parameters, as the database component writes them.
constexpr std::string_view kConnectParamNames[] = {
    "UID",          "PWD",       "DatabaseName",     "EngineName", "DatabaseFile",
    "StartCommand", "CommLinks", "DatabaseSwitches", "AutoStop",   "ENC",
    "LTO",          "CBSIZE",    "CBSPACE",          "DBG",        "LOG"};

// Reads the parameters from a name=value list (none when null), each value
// cut to kConnectParamCapacity. Blank lines are skipped. AutoStop is true for
// YES, Y, ON, TRUE or 1 and false for NO, N, OFF, FALSE, 0 or nothing, in any
// case, as the client library reads its Boolean keys.
// Raises EASAException (kEngineTextError) for a line without '=', a name that
// is none of kConnectParamNames, or another AutoStop value; the message names
// the parameter but never shows a value or a line that has no name.
TConnectionParams ReadConnectionParams(const vcl::TStrings* params);

// Why a connection text could not be built; the text never names the value.
enum class TConnectTextError { None, QuotedValueTooLong };

// True when a value must be quoted in a connection text.
bool ConnectValueNeedsQuotes(std::string_view value);

// Builds the connection text: UID, PWD, CON (ConnectionName), DBN, ENG, DBF,
// Start, CommLinks, DBS, AutoStop, ENC, LTO, CBSIZE, CBSPACE, DBG, LOG. Empty
// values are left out; AutoStop is always written. A plain value that does not
// fit is cut; a quoted value that does not fit whole is refused through Error
// (the result is then empty), because a cut quote would change how the rest
// of the text reads.
std::string BuildConnectionText(const TConnectionParams& params, std::string_view connectionName,
                                TConnectTextError& error);

}  // namespace dorvane
