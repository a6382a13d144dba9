# Turns the catalog layer script into a C++ source holding its bytes. A byte
# array rather than a string literal: the script is longer than the longest
# literal that compilers must accept, which -Wpedantic reports.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from CatalogLayer.sql by the build; edit the script, not this file.\n"
"#include <cstddef>\n"
"#include <string_view>\n\n"
"namespace dblib::catalog {\n"
"namespace {\n"
"const unsigned char kScript[] = {\n${bytes}0x00};\n"
"}  // namespace\n\n"
"std::string_view InstallScript() { return std::string_view(reinterpret_cast<const char*>(kScript), ${size}); }\n\n"
"}  // namespace dblib::catalog\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
