// Building the client library's connection text (see ConnectionText.h).
#include "ConnectionText.h"

#include <algorithm>
#include <cctype>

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

}  // namespace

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
