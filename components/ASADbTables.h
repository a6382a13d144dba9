// The component layer in one include: the database component and the shared
// pieces (ASADatabase.h), the datasets and the components built on them.
#pragma once

#include "ASABlobStream.h"
#include "ASACachedUpdates.h"
#include "ASADataSet.h"
#include "ASADatabase.h"
#include "ASAParams.h"
#include "ASAQuery.h"
#include "ASAStoredProc.h"
#include "ASATable.h"
#include "ASAUpdateSQL.h"
