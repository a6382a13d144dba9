// The native client layer in one include: the client library's records and the
// conversions into the engine's records, the object container and engine base object,
// and the run-time binding of the client library with its call wrappers.
//
// The BDE vocabulary (field types, descriptors, result codes) is taken into this
// namespace, as the engine speaks it throughout.
#pragma once

#include "ASAConsts.h"
#include "ClientLibrary.h"
#include "Container.h"
#include "NativeDescriptors.h"
#include "dblib.h"
#include "vcl/BDE.h"

namespace dorvane {
using namespace vcl::bde;
}  // namespace dorvane
