# cmake -DOUTPUT=<file.cpp> -DBITMAPS=<a.bmp;b.bmp> -P EmbedBitmaps.cmake
#
# Writes a C++ source that holds each palette bitmap's bytes, keyed by the file's
# stem (the component class name in capitals), behind PaletteBitmaps.h.
set(arrays "")
set(table "")
set(index 0)
foreach(bitmap ${BITMAPS})
  get_filename_component(stem ${bitmap} NAME_WE)
  file(READ ${bitmap} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const uint8_t kBitmap${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"${stem}\", kBitmap${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(source "// Generated from resources/palette/*.bmp by EmbedBitmaps.cmake; do not edit.
#include \"PaletteBitmaps.h\"

#include <utility>

namespace dorvane {
namespace {

${arrays}
const std::pair<std::string_view, std::span<const uint8_t>> kBitmaps[] = {
${table}};

}  // namespace

std::span<const uint8_t> PaletteBitmap(std::string_view name) {
    for (const auto& [stem, bytes] : kBitmaps) {
        if (stem == name) {
            return bytes;
        }
    }
    return {};
}

}  // namespace dorvane
")
file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
