// Parser and builder of the connection string (see ConnectionString.h).
#include "ConnectionString.h"

#include <algorithm>
#include <cctype>

#include "CaseFold.h"
#include "DbError.h"
#include "StatementTokens.h"

namespace dorvane::dblib {
namespace {

// Turns connection text into a list of key and value parameters and back, and picks the TCP/IP
// link out of a CommLinks value. Parse maps each key to its short name through CanonicalKey, reads
// a quoted or grouped value, and stores the pair in params_, the one list that Find, Get, Set and
// ToString share. Lookups canonicalise their key the same way, so either name reaches the same
// entry. ToString quotes what would not parse back, and LinksText tests that by calling Parse
// itself. Syntax errors found here leave through Fail as a DbError.
struct KeyName {
    const char* shortName;
    const char* longName;
};

// The keys the library understands, by their short and their long name.
constexpr KeyName kKeys[] = {
    {"UID", "USERID"},
    {"PWD", "PASSWORD"},
    {"DBN", "DATABASENAME"},
    {"ENG", "ENGINENAME"},
    {"CON", "CONNECTIONNAME"},
    {"DBF", "DATABASEFILE"},
    {"START", "STARTLINE"},
    {"ASTOP", "AUTOSTOP"},
    {"LINKS", "COMMLINKS"},
    {"ENC", "ENCRYPTION"},
    {"LTO", "LIVENESSTIMEOUT"},
    {"CBSIZE", "COMMBUFFERSIZE"},
    {"CBSPACE", "COMMBUFFERSPACE"},
    {"DBG", "DEBUG"},
    {"LOG", "LOGFILE"},
    {"DBS", "DATABASESWITCHES"},
    {"ASTART", "AUTOSTART"},
    {"ENG", "SERVERNAME"},
};

std::string_view Trim(std::string_view s) {
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// A key name is shown in messages only when it looks like a key, so that a
// password typed in the wrong place never reaches a message.
std::string Printable(std::string_view key) {
    if (key.size() > 32)
        return "(a long key)";
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return "(a key with unusual characters)";
    return std::string(key);
}

// Being noreturn, it lets callers go on without an else, as Parse does when it dereferences the
// end of a quoted value right after the check.
[[noreturn]] void Fail(const std::string& what) {
    throw DbError(kErrParse, "Parse error: " + what + " in the connection string");
}

// The keys whose value is YES or NO.
bool IsBooleanKey(std::string_view key) {
    // Compares short names only, so the key must have gone through CanonicalKey first. ENC is left
    // out because it takes other words too.
    return key == "ASTOP" || key == "ASTART" || key == "DBG";
}

bool IsNo(std::string_view value) {
    const std::string up = Upper(Trim(value));
    return up == "NO" || up == "N" || up == "OFF" || up == "FALSE" || up == "0";
}

}  // namespace

// Blanks and case are dropped before the table search: " ServerName " becomes SERVERNAME, which
// matches the second ENG row and gives "ENG". A key with two long names therefore has two rows
// with the same short name.
std::string CanonicalKey(std::string_view name) {
    const std::string up = Upper(Trim(name));
    for (const KeyName& k : kKeys)
        if (up == k.shortName || up == k.longName)
            return k.shortName;
    return {};
}

// Each pass of the loop reads one pair: key, value, checks, then the ';' that ends it. The first
// fault throws, so a caller never gets a partly filled result.
ConnectionString ConnectionString::Parse(std::string_view text,
                                         const std::vector<std::string_view>& extraKeys) {
    ConnectionString result;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Skip blanks and empty pairs.
        if (text[i] == ';' || std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        // Looking for either character catches a missing '=': in "UID;PWD=x" the ';' is found
        // first, and the text fails at position 1 instead of taking "UID;PWD" as a key.
        const size_t eq = text.find_first_of("=;", i);
        if (eq == std::string_view::npos || text[eq] != '=')
            Fail("a parameter without '=' at position " + std::to_string(i + 1));
        const std::string_view rawKey = Trim(text.substr(i, eq - i));
        if (rawKey.empty())
            Fail("an empty key at position " + std::to_string(i + 1));
        std::string key = CanonicalKey(rawKey);
        if (key.empty()) {
            const std::string up = Upper(rawKey);
            // A match takes the spelling in extraKeys, not the one typed, so callers see one form
            // of the key.
            for (std::string_view extra : extraKeys)
                if (up == Upper(extra))
                    key = std::string(extra);
            if (key.empty())
                Fail("unknown key " + Printable(rawKey));
        }
        i = eq + 1;
        while (i < n && text[i] == ' ')
            ++i;
        std::string value;
        if (i < n && (text[i] == '\'' || text[i] == '"')) {
            const std::optional<size_t> end = ReadQuoted(text, i, text[i], false, &value);
            if (!end)
                Fail("an unclosed quote in the value of " + key);
            i = *end;
            // Only blanks may stand between the closing quote and the ';', so in 'a'b the b is
            // refused, not joined to the value or dropped.
            while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            if (i < n && text[i] != ';')
                Fail("text after the quoted value of " + key);
        } else {
            // A stack of the closers still awaited. In "tcpip{host=h;port=p};UID=x" the first ';'
            // comes while '}' is on the stack and stays in the value; the second finds the stack
            // empty and ends it. "{(})" fails, because ')' is due when '}' comes.
            std::vector<char> groups;
            const size_t start = i;
            while (i < n) {
                const char c = text[i];
                if (c == '{' || c == '(') {
                    groups.push_back(c == '{' ? '}' : ')');
                } else if (c == '}' || c == ')') {
                    if (groups.empty() || groups.back() != c)
                        Fail("an unbalanced group in the value of " + key);
                    groups.pop_back();
                } else if (c == ';' && groups.empty()) {
                    break;
                }
                ++i;
            }
            if (!groups.empty())
                Fail("an unclosed group in the value of " + key);
            value = std::string(Trim(text.substr(start, i - start)));
        }
        // An empty value is neither yes nor no and is refused as well. An accepted word is stored
        // as typed, so readers should test it with IsYes, not compare it with "YES".
        if (IsBooleanKey(key) && !IsYes(value) && !IsNo(value))
            Fail(Printable(rawKey) + " with a value other than YES or NO (ON/OFF, TRUE/FALSE, 1/0)");
        // ENC also takes NONE or a protocol; its Boolean words read as YES/NO,
        // so that OFF, FALSE and 0 ask for no encryption, as NO does.
        if (key == "ENC" && (IsYes(value) || IsNo(value)))
            value = IsYes(value) ? "YES" : "NO";
        // The test is on the canonical key, so "UID=a;USERID=b" counts as a repeat. It must come
        // before the push, which moves key away.
        if (result.Find(key) != nullptr)
            Fail("the key " + key + " given twice");
        result.params_.push_back({std::move(key), std::move(value)});
        if (i < n && text[i] == ';')
            ++i;
    }
    return result;
}

// A name outside the table is compared in upper case, which is how the extra keys are found. The
// pointer leads into params_, and a later Set that adds a parameter can invalidate it.
const std::string* ConnectionString::Find(std::string_view key) const {
    std::string canon = CanonicalKey(key);
    const std::string want = canon.empty() ? Upper(key) : canon;
    for (const ConnParam& p : params_)
        if (Upper(p.key) == want)
            return &p.value;
    return nullptr;
}

// The fallback stands for an absent key only; a key present with an empty value gives the empty
// string.
std::string ConnectionString::Get(std::string_view key, std::string_view fallback) const {
    const std::string* v = Find(key);
    return v != nullptr ? *v : std::string(fallback);
}

// Replaces the value in place, keeping the parameter's position, or appends a new one. The value
// is stored as given: the Boolean check and the YES/NO form of ENC belong to Parse.
void ConnectionString::Set(std::string_view key, std::string value) {
    std::string canon = CanonicalKey(key);
    if (canon.empty())
        canon = std::string(key);
    for (ConnParam& p : params_)
        if (Upper(p.key) == Upper(canon)) {
            p.value = std::move(value);
            return;
        }
    params_.push_back({std::move(canon), std::move(value)});
}

std::string QuoteConnectionValue(std::string_view value) {
    // Outer blanks need quotes because Parse trims an unquoted value; blanks inside survive
    // without them.
    const bool needs = value.find_first_of(";'\"{}()") != std::string_view::npos ||
                       (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                           std::isspace(static_cast<unsigned char>(value.back()))));
    if (!needs)
        return std::string(value);
    std::string out = "'";
    // Doubling the quote keeps it from ending the value: it's is written as 'it''s'. A double
    // quote needs no doubling inside single quotes.
    for (char c : value) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// CommLinks keeps its groups, which are its syntax, not data; but a value
// that would not read back as that one value (a ';' outside a group, a
// quote, an unbalanced group) is quoted like any other.
std::string LinksText(const std::string& value) {
    // A trial parse decides. "tcpip{host=h;port=p}" comes back as one equal value and stays bare;
    // "tcpip;UID=x" comes back as two parameters and is quoted, so it cannot add a UID.
    try {
        const ConnectionString back = ConnectionString::Parse("LINKS=" + value);
        if (back.Params().size() == 1 && back.Params()[0].value == value)
            return value;
    } catch (const DbError&) {
        // quoted below
    }
    return QuoteConnectionValue(value);
}

// Parameters are written in stored order, each closed by ';', the last one too, which Parse
// accepts.
std::string ConnectionString::ToString() const {
    std::string out;
    for (const ConnParam& p : params_) {
        out += p.key;
        out += '=';
        out += p.key == "LINKS" ? LinksText(p.value) : QuoteConnectionValue(p.value);
        out += ';';
    }
    return out;
}

// False does not mean no: an empty or unknown word is neither, which is why Parse asks IsNo as
// well.
bool IsYes(std::string_view value) {
    const std::string up = Upper(Trim(value));
    return up == "YES" || up == "Y" || up == "ON" || up == "TRUE" || up == "1";
}

// Walks the comma-separated links and returns at the first TCP/IP one, so text after it is not
// examined. In "shmem,tcpip{host=h;port=5000}", shmem is read and passed over, then host h and
// port 5000 are returned.
std::optional<CommLink> ParseCommLinks(std::string_view value) {
    size_t i = 0;
    const size_t n = value.size();
    while (i < n) {
        while (i < n && (value[i] == ',' || std::isspace(static_cast<unsigned char>(value[i]))))
            ++i;
        if (i >= n)
            break;
        size_t j = i;
        while (j < n && value[j] != '{' && value[j] != '(' && value[j] != ',')
            ++j;
        CommLink link;
        link.protocol = Lower(Trim(value.substr(i, j - i)));
        if (j < n && (value[j] == '{' || value[j] == '(')) {
            const char close = value[j] == '{' ? '}' : ')';
            // The group ends at the first matching closer; groups are not nested here, unlike in
            // Parse.
            const size_t end = value.find(close, j + 1);
            if (end == std::string_view::npos)
                Fail("an unclosed group in CommLinks");
            const std::string_view inner = value.substr(j + 1, end - j - 1);
            size_t k = 0;
            while (k < inner.size()) {
                size_t semi = inner.find(';', k);
                // The last option needs no ';' after it, so the end of the group closes it.
                if (semi == std::string_view::npos)
                    semi = inner.size();
                const std::string_view item = Trim(inner.substr(k, semi - k));
                k = semi + 1;
                if (item.empty())
                    continue;
                const size_t eq = item.find('=');
                if (eq == std::string_view::npos)
                    Fail("a CommLinks option without '='");
                const std::string name = Upper(Trim(item.substr(0, eq)));
                const std::string v(Trim(item.substr(eq + 1)));
                if (name == "HOST" || name == "IP")
                    link.host = v;
                else if (name == "PORT" || name == "SERVERPORT")
                    link.port = v;
                // Other link options (timeouts, broadcast ...) have no meaning here.
            }
            j = end + 1;
        }
        // Both spellings are returned as "tcpip", so callers compare with one name. An empty port
        // is let through and means that none was given.
        if (link.protocol == "tcpip" || link.protocol == "tcp") {
            link.protocol = "tcpip";
            if (!link.port.empty() &&
                (link.port.size() > 5 || !std::all_of(link.port.begin(), link.port.end(), [](char c) {
                     return std::isdigit(static_cast<unsigned char>(c));
                 })))
                Fail("a port that is not a number in CommLinks");
            return link;
        }
        // Catches a group with no protocol before it, such as "{host=h}". Stray commas never get
        // here, since they are skipped at the top of the loop.
        if (link.protocol.empty())
            Fail("an empty link in CommLinks");
        i = j;
    }
    return std::nullopt;
}

}  // namespace dorvane::dblib
