// The few operating-system services that the system reaches: loading a shared library by
// file name, a millisecond tick, character-set conversion, the process's code page and
// the main thread's identity. Each is a small function with the role that the Windows
// service it stands for has.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// A loaded shared library; null means none.
using ModuleHandle = void*;

// Loads the file (a path or a name the dynamic loader searches for). Returns null on
// failure; LastModuleError() then says why.
ModuleHandle LoadModule(const std::string& fileName);
// The address of an exported symbol, null when absent (LastModuleError() says why).
void* GetModuleSymbol(ModuleHandle module, const std::string& symbolName);
// Unloads; false (with LastModuleError()) when the loader refuses.
bool FreeModule(ModuleHandle module);
// The loader's text for the last failure of the three above on this thread.
std::string LastModuleError();

// Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days).
uint32_t GetTickCount();

// Converts text between character sets named as iconv names them ("UTF-8",
// "ISO-8859-1", "CP1252", "CP850"). Equal names return the text unchanged. Invalid or
// unconvertible bytes raise EConvertError naming both sets and the byte offset, unless
// `substitute` is set, when each becomes '?'. Unknown sets raise EConvertError.
std::string ConvertCharset(const std::string& fromCharset, const std::string& toCharset,
                           const std::string& text, bool substitute = false);
// The same without exceptions: false and an error text instead.
bool TryConvertCharset(const std::string& fromCharset, const std::string& toCharset, const std::string& text,
                       std::string& result, std::string& error);

// The character set of the process's locale ("UTF-8" when no locale is set).
std::string ProcessCharset();
// The code page number of the process's character set: 65001 for UTF-8, 28591 for
// ISO-8859-1, 1252 for CP1252, ...; 65001 when unknown.
uint32_t GetACP();
// Code page number for an iconv-style character set name (0 when unknown), and back
// ("" when unknown).
uint32_t CodePageOfCharset(const std::string& charset);
std::string CharsetOfCodePage(uint32_t codePage);

// The identifier of the process's main thread, as a number and as decimal text.
uint64_t MainThreadId();
std::string MainThreadIdText();

}  // namespace vcl
