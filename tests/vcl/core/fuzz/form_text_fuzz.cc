// Fuzzes the text form reader: any text either raises EParserError or gives a binary
// form that the binary reader takes and writes as a text that reads back to the same
// binary (an extended holding a double exactly may become the extended of its 16 digits,
// with the same text).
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
            // Only an extended that holds a double exactly may change, to the extended
            // of the class library's digits: the text then stays as it is.
            binary2.SetPosition(0);
            TStringStream text2;
            ObjectBinaryToText(binary2, text2);
            if (text2.DataString() != text.DataString() || binary2.DataString().size() != binary.size()) {
                std::abort();
            }
        }
    } catch (const std::exception&) {
        std::abort();  // what the text reader wrote, the binary reader must take
    }
    return 0;
}
