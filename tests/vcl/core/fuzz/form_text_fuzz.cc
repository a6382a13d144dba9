// Fuzzes the text form reader: any text either raises EParserError or gives a binary
// form that the binary reader takes and writes as a text that reads back to the very
// same binary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "vcl/FormFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vcl;
    std::string binary;
    try {
        TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
        TStringStream out;
        TFormLineMap map;
        ObjectTextToBinary(in, out, &map);
        binary = out.DataString();
        for (size_t i = 1; i < map.size(); ++i) {
            if (map[i].first < map[i - 1].first) {
                std::abort();  // the map must rise
            }
        }
    } catch (const EParserError&) {
        return 0;  // a malformed text: the expected answer
    } catch (const std::exception&) {
        std::abort();
    }
    try {
        TStringStream bin(binary);
        TStringStream text;
        ObjectBinaryToText(bin, text);
        if (bin.Position() != static_cast<int64_t>(binary.size())) {
            std::abort();  // the whole binary is one object
        }
        TStringStream again(text.DataString());
        TStringStream binary2;
        ObjectTextToBinary(again, binary2);
        if (binary2.DataString() != binary) {
            std::abort();
        }
    } catch (const std::exception&) {
        std::abort();  // what the text reader wrote, the binary reader must take
    }
    return 0;
}
