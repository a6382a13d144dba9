// The component palette's bitmaps: one 24 x 24 picture in 16 colours per
// registered component, named by its class name in capitals ("TASATABLE",
// "TASAQUERY", "TASADATABASE", "TASASTOREDPROC", "TASAUPDATESQL"), kept as .bmp
// files in resources/palette and compiled into the package (EmbedBitmaps.cmake).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dorvane {

// The bytes of the bitmap file of that name; empty when the package holds none.
std::span<const uint8_t> PaletteBitmap(std::string_view name);

}  // namespace dorvane
