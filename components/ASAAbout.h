// The type of the `About` pseudo-property that every component publishes as its
// first published property. It carries nothing: its value is always none, and
// the property exists only to give the Object Inspector a row to which the
// design-time About editor is attached (design/ASACOMP.h registers that editor
// for this type, on any class and any property name).
//
// A component publishes it with a reader and a writer on a plain field that
// nothing assigns, for instance:
//
//   TDorvaneAbout* About() const { return about_; }
//   void SetAbout(TDorvaneAbout* value) { about_ = value; }
//   ...
//   vcl::Prop("About", &TASATable::About, &TASATable::SetAbout).Stored(false),
#pragma once

#include "vcl/Classes.h"

namespace dorvane {

// No fields and no operations of its own; a persistent class only because the
// run-time property descriptions publish object properties of that kind.
class TDorvaneAbout : public vcl::TPersistent {};

}  // namespace dorvane
