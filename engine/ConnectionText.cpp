// Building the client library's connection text (see ConnectionText.h).
#include "ConnectionText.h"

#include <algorithm>
#include <cctype>

#include "EngineErrors.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// Appends "KEY=value;" to Text within the fragment and text capacities.
bool AppendFragment(std::string& text, std::string_view key, std::string_view value,
                    TConnectTextError& error) {
    if (value.empty()) {
        return true;
    }
    std::string fragment(key);
    fragment += '=';
    if (ConnectValueNeedsQuotes(value)) {
        // Quoted with single quotes, inner ones doubled: the library reads
        // the whole of it as the value, groups and separators included.
        fragment += '\'';
        for (char c : value) {
            fragment += c;
            if (c == '\'') {
                fragment += '\'';
            }
        }
        fragment += "';";
        if (fragment.size() > kConnectFragmentCapacity ||
            text.size() + fragment.size() > kConnectTextCapacity) {
            error = TConnectTextError::QuotedValueTooLong;
            return false;
        }
        text += fragment;
        return true;
    }
    // A plain value that does not fit is cut, but its fragment keeps the
    // closing ';' so that the next fragment never runs into it.
    const size_t room = std::min(kConnectFragmentCapacity, kConnectTextCapacity - text.size());
    if (fragment.size() + 1 >= room) {
        return true;
    }
    fragment.append(value, 0, std::min(value.size(), room - fragment.size() - 1));
    fragment += ';';
    text += fragment;
    return true;
}

// A parameter name is shown in a message only when it looks like one, so that
// a password typed in the wrong place never reaches a message.
std::string Shown(const std::string& name) {
    const bool plain =
        !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        });
    return plain ? name : "(a name with unusual characters)";
}

bool ReadBoolean(const std::string& value) {
    const std::string word = vcl::Trim(value);
    for (const char* yes : {"YES", "Y", "ON", "TRUE", "1"}) {
        if (vcl::SameText(word, yes)) {
            return true;
        }
    }
    for (const char* no : {"", "NO", "N", "OFF", "FALSE", "0"}) {
        if (vcl::SameText(word, no)) {
            return false;
        }
    }
    throw EASAException(kEngineTextError,
                        "The connection parameter AutoStop takes YES or NO (or ON/OFF, TRUE/FALSE, 1/0).");
}

}  // namespace

TConnectionParams ReadConnectionParams(const vcl::TStrings* params) {
    TConnectionParams p;
    if (params == nullptr) {
        return p;
    }
    for (int i = 0; i < params->Count(); ++i) {
        const std::string line = params->Strings(i);
        if (vcl::Trim(line).empty()) {
            continue;
        }
        if (line.find('=') == std::string::npos) {
            throw EASAException(kEngineTextError, "Connection parameter " + std::to_string(i + 1) +
                                                      " has no '=' between its name and its value.");
        }
        const std::string name = params->Names(i);
        const bool known =
            std::any_of(std::begin(kConnectParamNames), std::end(kConnectParamNames),
                        [&](std::string_view k) { return vcl::SameText(name, std::string(k)); });
        if (!known) {
            throw EASAException(kEngineTextError, "Unknown connection parameter " + Shown(name) + ".");
        }
    }
    const auto value = [params](const char* name) {
        return CutText(params->Values(name), kConnectParamCapacity);
    };
    p.UID = value("UID");
    p.PWD = value("PWD");
    p.DatabaseName = value("DatabaseName");
    p.EngineName = value("EngineName");
    p.DatabaseFile = value("DatabaseFile");
    p.StartCommand = value("StartCommand");
    p.CommLinks = value("CommLinks");
    p.DatabaseSwitches = value("DatabaseSwitches");
    p.AutoStop = ReadBoolean(value("AutoStop"));
    p.ENC = value("ENC");
    p.LTO = value("LTO");
    p.CBSIZE = value("CBSIZE");
    p.CBSPACE = value("CBSPACE");
    p.DBG = value("DBG");
    p.LOG = value("LOG");
    return p;
}

bool ConnectValueNeedsQuotes(std::string_view value) {
    // The library trims blanks around a plain value: a password that starts
    // or ends with one would lose it and no longer log in.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    return value.find_first_of(";'\"{}()") != std::string_view::npos ||
           (!value.empty() && (blank(value.front()) || blank(value.back())));
}

std::string BuildConnectionText(const TConnectionParams& params, std::string_view connectionName,
                                TConnectTextError& error) {
    error = TConnectTextError::None;
    std::string text;
    text.reserve(kConnectTextCapacity);
    const bool ok = AppendFragment(text, "UID", params.UID, error) &&
                    AppendFragment(text, "PWD", params.PWD, error) &&
                    AppendFragment(text, "CON", connectionName, error) &&
                    AppendFragment(text, "DBN", params.DatabaseName, error) &&
                    AppendFragment(text, "ENG", params.EngineName, error) &&
                    AppendFragment(text, "DBF", params.DatabaseFile, error) &&
                    AppendFragment(text, "Start", params.StartCommand, error) &&
                    AppendFragment(text, "CommLinks", params.CommLinks, error) &&
                    AppendFragment(text, "DBS", params.DatabaseSwitches, error);
    if (!ok) {
        return {};
    }
    // The AutoStop fragment is fixed text, not a value: it is never quoted by us.
    const std::string_view autoStop = params.AutoStop ? "AutoStop='Yes';" : "AutoStop='No';";
    text.append(autoStop, 0, std::min(autoStop.size(), kConnectTextCapacity - text.size()));
    const bool rest =
        AppendFragment(text, "ENC", params.ENC, error) && AppendFragment(text, "LTO", params.LTO, error) &&
        AppendFragment(text, "CBSIZE", params.CBSIZE, error) &&
        AppendFragment(text, "CBSPACE", params.CBSPACE, error) &&
        AppendFragment(text, "DBG", params.DBG, error) && AppendFragment(text, "LOG", params.LOG, error);
    if (!rest) {
        return {};
    }
    return text;
}

}  // namespace dorvane
