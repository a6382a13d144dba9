# cmake -DOUTPUT=<file.cpp> -DFORMS=<a.dfm;b.dfm> -P EmbedForms.cmake
#
# Writes a C++ source that holds each form file as a string, keyed by the file's
# stem, behind the lookup of FormLayouts.h. The layouts stay data: the forms read
# them with the form reader at run time.
set(body "")
foreach(form ${FORMS})
  get_filename_component(stem ${form} NAME_WE)
  file(READ ${form} text)
  string(FIND "${text}" ")dfm\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${form} holds the raw string's end marker")
  endif()
  string(APPEND body "    {\"${stem}\", R\"dfm(${text})dfm\"},\n")
endforeach()
set(source "// Generated from resources/forms/*.dfm by EmbedForms.cmake; do not edit.
#include \"FormLayouts.h\"

#include <stdexcept>
#include <utility>

namespace dorvane {
namespace {

const std::pair<std::string_view, std::string_view> kLayouts[] = {
${body}};

const std::string_view* Find(std::string_view name) {
    for (const auto& [stem, text] : kLayouts) {
        if (stem == name) {
            return &text;
        }
    }
    return nullptr;
}

}  // namespace

std::string FormLayout(std::string_view name) {
    const std::string_view* text = Find(name);
    if (text == nullptr) {
        throw std::out_of_range(\"No form layout \" + std::string(name) + \" in the package\");
    }
    return std::string(*text);
}

bool HasFormLayout(std::string_view name) {
    return Find(name) != nullptr;
}

}  // namespace dorvane
")
file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
