// The data-access framework of the class-library stand-in, in one include: the
// dataset core, fields, field and index definitions, data sources and links, the
// connection base (version-5 build), the framework's errors and message texts.
#pragma once

#include "vcl/Connection.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypes.h"
#include "vcl/DataSet.h"
#include "vcl/DataSource.h"
#include "vcl/FieldDefs.h"
#include "vcl/Fields.h"
