// The fallback Register (see FallbackRegister.h).
#include "FallbackRegister.h"

#include "ASADatabase.h"
#include "ASAQuery.h"
#include "ASAStoredProc.h"
#include "ASATable.h"
#include "ASAUpdateSQL.h"
#include "ide/DesignIntf.h"
#include "vcl/DataSource.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace designer {

// Each call puts the classes given as template arguments on the page its string names; the
// session's add command looks classes up on the palette. A further component needs its header
// above and its class in a list.
void FallbackRegister() {
    ide::RegisterComponents<dorvane::TASADatabase, dorvane::TASAQuery, dorvane::TASATable,
                            dorvane::TASAStoredProc, dorvane::TASAUpdateSQL>("Dorvane");
    ide::RegisterComponents<vcl::TDataSource>("Data Access");
    ide::RegisterComponents<vcl::TLabel, vcl::TEdit, vcl::TButton, vcl::TCheckBox, vcl::TListBox,
                            vcl::TComboBox>("Standard");
}

}  // namespace designer
