// Hands the text form converters to the form reader and writer, which call them through
// a hook (ReadForm on a text form, WriteForm with the text format) so that streaming
// needs nothing of the text format.
#include <functional>
#include <memory>

#include "vcl/FormFormat.h"

#if __has_include("vcl/Streaming.h")
#include "vcl/Streaming.h"
#define DORVANE_FORM_STREAMING 1
#endif

namespace vcl {

void InstallFormTextConverters() {
#ifdef DORVANE_FORM_STREAMING
    TFormTextConverters converters;
    converters.toBinary = [](TStream* text, TStream* binary, std::function<int(int64_t)>* lineOf) {
        if (lineOf == nullptr) {
            ObjectTextToBinary(*text, *binary);
            return;
        }
        auto map = std::make_shared<TFormLineMap>();
        ObjectTextToBinary(*text, *binary, map.get());
        *lineOf = [map](int64_t position) { return FormLineAt(*map, position); };
    };
    converters.toText = [](TStream* binary, TStream* text) { ObjectBinaryToText(*binary, *text); };
    SetFormTextConverters(std::move(converters));
#endif
}

namespace {

// Wherever this unit is linked in, the hooks are set before main.
const bool installed = (InstallFormTextConverters(), true);

}  // namespace

}  // namespace vcl
