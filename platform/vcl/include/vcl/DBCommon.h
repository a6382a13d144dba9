// The framework's engine support in one include: parameters (vcl/DBParams.h), the
// filter expression parser and tree maker (vcl/DBFilter.h), the type maps
// (vcl/DBTypeMaps.h) and the engine error and nested-table class (vcl/DBEngine.h).
#pragma once

#include "vcl/DBEngine.h"
#include "vcl/DBFilter.h"
#include "vcl/DBParams.h"
#include "vcl/DBTypeMaps.h"
