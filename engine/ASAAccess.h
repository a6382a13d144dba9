// The engine's chief header: the facade that the components call, and the
// objects behind its handles (connection, cursor, fields) and its exception.
#pragma once

#include "ASAField.h"
#include "CatalogCursors.h"
#include "EngineBDE.h"
#include "EngineErrors.h"
#include "NativeConnect.h"
#include "NativeCursor.h"
#include "SQLAnywhere.h"
