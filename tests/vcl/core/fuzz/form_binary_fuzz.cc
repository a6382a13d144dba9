// Fuzzes the binary form reader: any bytes either raise EReadError or give a text form
// that the text reader takes, whose binary gives the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "vcl/FormFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vcl;
    std::string text;
    try {
        TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
        TStringStream out;
        ObjectBinaryToText(in, out);
        text = out.DataString();
    } catch (const EParserError&) {
        std::abort();  // the binary reader has no text to point into
    } catch (const EReadError&) {
        return 0;  // a malformed binary: the expected answer
    } catch (const std::exception&) {
        std::abort();
    }
    try {
        TStringStream textIn(text);
        TStringStream binary;
        ObjectTextToBinary(textIn, binary);
        binary.SetPosition(0);
        TStringStream text2;
        ObjectBinaryToText(binary, text2);
        if (text2.DataString() != text) {
            std::abort();
        }
    } catch (const std::exception&) {
        std::abort();  // what the text writer wrote, the text reader must take
    }
    return 0;
}
