// The package entry: the IDE (and the designer tool) opens libDorvane5.so or
// libDorvane4.so and runs its exported Register, which puts the components on the
// palette and registers their editors (ASACOMP.h). The package is neither
// design-only nor run-only: applications link the same library.
#include "ASACOMP.h"

// The package's description, as the IDE's package list shows it.
extern "C" __attribute__((visibility("default"))) const char* DorvanePackageDescription() {
    return "Dorvane data-access components for SQL Anywhere, version 2.0";
}

extern "C" __attribute__((visibility("default"))) void Register() {
    dorvane::Register();
}
