// The layouts of the design-time forms (the About box, the connection dialog and
// the field link dialog), kept as text form files in resources/forms and compiled
// into the package at build time (EmbedForms.cmake turns each .dfm into a string).
// A form loads its layout with TCustomForm::LoadLayout(FormLayout("ConnParam")).
#pragma once

#include <string>
#include <string_view>

namespace dorvane {

// The text of the form file resources/forms/<name>.dfm; EResNotFound-like
// std::out_of_range when the package holds no layout of that name.
std::string FormLayout(std::string_view name);

// Whether the package holds a layout of that name.
bool HasFormLayout(std::string_view name);

}  // namespace dorvane
