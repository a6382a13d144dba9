// Operating-system services: dlopen/dlsym/dlclose behind the library's names, the
// monotonic tick, iconv conversions, the process's character set and code page, and the
// main thread's identity.
#include "vcl/PlatformServices.h"

#include <dlfcn.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <string>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// Wraps the operating system's loader, clock, character conversion and locale queries. A failed
// module call leaves its reason in lastModuleError, which is kept per thread, so it must be read
// on the thread where the call failed. Both public conversion functions run through Convert and
// differ in how they report failure. Character set names are compared by CharsetKey, which also
// links the table of code pages to the process's own character set.
thread_local std::string lastModuleError;

void RememberLoaderError(const std::string& fallback) {
    // dlerror hands over the pending message and clears it, so it is called once and its result
    // kept. The fallback serves when the loader has nothing to say.
    const char* text = dlerror();
    lastModuleError = text != nullptr ? text : fallback;
}

// Upper case without '-' and '_', so "utf8", "UTF-8" and "utf_8" name the same set.
std::string CharsetKey(const std::string& name) {
    std::string key;
    for (char c : name) {
        if (c != '-' && c != '_' && c != ' ') {
            // ASCII arithmetic instead of toupper keeps the key independent of the locale;
            // "iso_8859-1" becomes "ISO88591".
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
    return key;
}

struct CodePageName {
    uint32_t codePage;
    const char* charset;
};

// Searched from the top in both directions, so order matters where a code page appears twice:
// 20127 gives "ANSI_X3.4-1968", while "US-ASCII" is found only by name.
const CodePageName kCodePages[] = {
    {65001, "UTF-8"},       {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28595, "ISO-8859-5"},  {28597, "ISO-8859-7"}, {28599, "ISO-8859-9"},
    {28605, "ISO-8859-15"}, {1250, "CP1250"},      {1251, "CP1251"},
    {1252, "CP1252"},       {1253, "CP1253"},      {1254, "CP1254"},
    {437, "CP437"},         {850, "CP850"},        {866, "CP866"},
    {20866, "KOI8-R"},      {932, "SHIFT_JIS"},    {936, "GBK"},
    {949, "EUC-KR"},        {950, "BIG5"},         {20127, "ANSI_X3.4-1968"},
    {20127, "US-ASCII"},
};

// Closes the iconv descriptor on every path.
class IconvHandle {
  public:
    // iconv_open takes the target set first and the source second, the reverse of Convert's
    // parameters.
    IconvHandle(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    // A copy would close the same descriptor a second time.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    // iconv_open signals failure with -1 cast to the handle type, not with null.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Feeds the text through iconv in pieces of up to 4096 output bytes and collects them in out. On
// success result is replaced; on failure it keeps its old value and error says why. With
// substitute, bytes that can't be converted become '?' instead of ending the conversion.
bool Convert(const std::string& from, const std::string& to, const std::string& text, bool substitute,
             std::string& result, std::string& error) {
    if (CharsetKey(from) == CharsetKey(to)) {
        result = text;
        return true;
    }
    IconvHandle cd(to, from);
    if (!cd.valid()) {
        error = "Cannot convert from " + from + " to " + to + ": unknown character set";
        return false;
    }
    std::string out;
    out.reserve(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());  // iconv's signature; the input is not written
    size_t inLeft = text.size();
    char buffer[4096];
    while (true) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv advances in and lowers inLeft itself, so each round goes on where the last
        // stopped. With no input left, a null input pointer asks it to write any closing shift
        // sequence, which also covers empty text.
        size_t rc = iconv(cd.get(), inLeft > 0 ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        // Appended before rc is looked at, because iconv may have written output even when it
        // reports an error.
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                // Flush any shift state.
                outPtr = buffer;
                outLeft = sizeof buffer;
                iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
                out.append(buffer, static_cast<size_t>(outPtr - buffer));
                break;
            }
            continue;
        }
        // The buffer was full. Its content is already in out, so the next round simply starts with
        // an empty buffer.
        if (errno == E2BIG) {
            continue;
        }
        // iconv stops at the start of the offending sequence, so this is that sequence's
        // zero-based byte position.
        size_t offset = text.size() - inLeft;
        // EILSEQ marks input that can't be converted, EINVAL a character cut off by the end of the
        // text.
        if (errno == EILSEQ || errno == EINVAL) {
            if (substitute) {
                out += '?';
                // Skip one whole input character where it can be told (UTF-8), else a byte.
                size_t skip = 1;
                if (CharsetKey(from) == "UTF8") {
                    unsigned char c = static_cast<unsigned char>(*in);
                    // The lead byte tells the length of the sequence, so a three-byte character
                    // missing from the target set gives one '?' and not three.
                    skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                    skip = std::min(skip, inLeft);
                    for (size_t k = 1; k < skip; ++k) {
                        // Stops at the first byte that is not a continuation byte, so a broken
                        // sequence doesn't swallow what follows: for E2 82 41 the skip shrinks
                        // from 3 to 2 and the 'A' survives.
                        if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
                            skip = k;
                            break;
                        }
                    }
                }
                in += skip;
                inLeft -= skip;
                if (inLeft == 0) {
                    break;
                }
                continue;
            }
            error = "Cannot convert text from " + from + " to " + to + ": " +
                    (errno == EINVAL ? std::string("incomplete character")
                                     : std::string("invalid or unmappable character")) +
                    " at byte " + std::to_string(offset);
            return false;
        }
        error = "Cannot convert text from " + from + " to " + to + ": " + std::strerror(errno);
        return false;
    }
    result.swap(out);
    return true;
}

}  // namespace

ModuleHandle LoadModule(const std::string& fileName) {
    // Discards an older pending message, so that one read after a failure belongs to this call.
    dlerror();
    // RTLD_NOW resolves all undefined functions at once, so a missing one fails here and not at
    // its first call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        RememberLoaderError("cannot load " + fileName);
    }
    return handle;
}

void* GetModuleSymbol(ModuleHandle module, const std::string& symbolName) {
    if (module == nullptr) {
        lastModuleError = "no module for symbol " + symbolName;
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, symbolName.c_str());
    // A symbol whose address is null is reported as not found too.
    if (symbol == nullptr) {
        RememberLoaderError("symbol " + symbolName + " not found");
    }
    return symbol;
}

bool FreeModule(ModuleHandle module) {
    if (module == nullptr) {
        lastModuleError = "no module to free";
        return false;
    }
    dlerror();
    // dlclose drops one reference; the module stays loaded while others hold it.
    if (dlclose(module) != 0) {
        RememberLoaderError("cannot unload module");
        return false;
    }
    return true;
}

// A successful call does not clear the text, so it is meaningful only right after a failure.
std::string LastModuleError() {
    return lastModuleError;
}

// Counts milliseconds on a clock that setting the system time does not move. The value wraps after
// about 49.7 days, so take intervals by unsigned subtraction: from 4294967290 to 4 is 10.
uint32_t GetTickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

// Never substitutes: the first character that can't be converted makes it return false with the
// reason in error.
bool TryConvertCharset(const std::string& fromCharset, const std::string& toCharset, const std::string& text,
                       std::string& result, std::string& error) {
    return Convert(fromCharset, toCharset, text, false, result, error);
}

// Raises EConvertError on failure; with substitute that still happens for an unknown character
// set.
std::string ConvertCharset(const std::string& fromCharset, const std::string& toCharset,
                           const std::string& text, bool substitute) {
    std::string result;
    std::string error;
    if (!Convert(fromCharset, toCharset, text, substitute, result, error)) {
        throw EConvertError(error);
    }
    return result;
}

std::string ProcessCharset() {
    // Without a locale of its own the process runs in "C", whose ASCII set would refuse
    // every other character; the application's character set is then UTF-8.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0) {
        return "UTF-8";
    }
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0') {
        return "UTF-8";
    }
    // Copied at once, since a later nl_langinfo or setlocale call may overwrite the returned text.
    std::string name = codeset;
    return CharsetKey(name) == "UTF8" ? "UTF-8" : name;
}

// Tries the table first, then reads the number from a "CP" or "WINDOWS" name. "windows-1252" is
// not in the table under that spelling, so its key "WINDOWS1252" yields 1252 from the digits.
// Returns 0 when neither way works.
uint32_t CodePageOfCharset(const std::string& charset) {
    std::string key = CharsetKey(charset);
    for (const auto& entry : kCodePages) {
        if (CharsetKey(entry.charset) == key) {
            return entry.codePage;
        }
    }
    if (key.rfind("CP", 0) == 0 || key.rfind("WINDOWS", 0) == 0) {
        // Both prefixes were matched above, so the first letter is enough to choose between
        // skipping 2 and 7 characters.
        std::string digits = key.substr(key[0] == 'C' ? 2 : 7);
        int value = 0;
        if (TryStrToInt(digits, value) && value > 0) {
            return static_cast<uint32_t>(value);
        }
    }
    return 0;
}

// Knows only the code pages in the table and returns an empty string for others.
std::string CharsetOfCodePage(uint32_t codePage) {
    for (const auto& entry : kCodePages) {
        if (entry.codePage == codePage) {
            return entry.charset;
        }
    }
    return {};
}

uint32_t GetACP() {
    uint32_t cp = CodePageOfCharset(ProcessCharset());
    // A process character set without a known number is reported as 65001, the code page of UTF-8.
    return cp == 0 ? 65001 : cp;
}

// On Linux the main thread's id equals the process id, whichever thread asks.
uint64_t MainThreadId() {
    return static_cast<uint64_t>(::getpid());
}

std::string MainThreadIdText() {
    return std::to_string(MainThreadId());
}

}  // namespace vcl
