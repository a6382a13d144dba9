// The test components' descriptions.
#include "DesignTestSupport.h"

#include "vcl/Streaming.h"

namespace designtest {

// Gives the test components their published properties and makes their classes creatable by name.
// The property lists and the registration are namespace-scope constants, so they take effect while
// the program's statics are set up and no test has to call anything. The constructor gives each
// table a parameter collection that it owns, and TTestQuery gets its properties through its base.
TTestTable::TTestTable(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      params_(std::make_unique<vcl::TOwnedCollection>(this, vcl::TCollection::ItemClass<TTestParam>())) {}

TTestTable::~TTestTable() = default;
TTestQuery::~TTestQuery() = default;

const vcl::Published<TTestParam, vcl::TCollectionItem> kTestParamProps{
    vcl::Prop("Name", &TTestParam::Name, &TTestParam::SetName),
};

const vcl::Published<TTestTable, vcl::TComponent> kTestTableProps{
    vcl::Prop("About", &TTestTable::About, &TTestTable::SetAbout),
    vcl::Prop("DatabaseName", &TTestTable::DatabaseName, &TTestTable::SetDatabaseName),
    vcl::Prop("TableName", &TTestTable::TableName, &TTestTable::SetTableName).OfType("TFileName"),
    vcl::Prop("Master", &TTestTable::Master, &TTestTable::SetMaster),
    vcl::Prop("Params", &TTestTable::Params, &TTestTable::SetParams),
    vcl::Prop("MaxRows", &TTestTable::MaxRows, &TTestTable::SetMaxRows).Default(0),
    vcl::Prop("Precision", &TTestTable::Precision, &TTestTable::SetPrecision).Default(0),
    vcl::Prop("ReadOnly", &TTestTable::ReadOnly, &TTestTable::SetReadOnly).Default(false),
    vcl::Prop("Align", &TTestTable::Align, &TTestTable::SetAlign).Default(vcl::alNone),
    vcl::Prop("Styles", &TTestTable::Styles, &TTestTable::SetStyles).Default(vcl::TFontStyles{}),
    vcl::Prop("AfterOpen", &TTestTable::AfterOpen, &TTestTable::SetAfterOpen),
};
// Empty on purpose: it only ties the class to TTestTable, whose properties a query then shows.
const vcl::Published<TTestQuery, TTestTable> kTestQueryProps{};

// A call needs an initializer to run in at namespace scope; the value itself carries nothing.
const bool kRegistered = [] {
    vcl::RegisterClasses<TTestTable, TTestQuery>();
    return true;
}();

}  // namespace designtest
