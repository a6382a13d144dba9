// Loads a data module from the text of its form at run time and browses it: a
// database, a query with a parameter and persistent fields with display
// formats, a detail table that follows the query, and their data sources. The
// form holds no password: the module's login handler, named in the form,
// gives it; its BeforeConnect handler names the database file.
//
//   example_forms [DIR DBN PASSWORD_FILE]
//
// The database, as for example_connect; without arguments, the build's test
// database.
#include <cstdio>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"
#include "vcl/DataSource.h"
#include "vcl/Streaming.h"

using namespace dorvane;

namespace {

// The form as the form writer stores it (it could as well come from a file:
// vcl::ReadFormFile).
const char* const kOrdersForm = R"(object OrdersModule: TOrdersModule
  object Customers: TASAQuery
    Active = True
    DatabaseName = 'example'
    SQL.Strings = (
      'select id, name, credit from public.example_customers'
      'where credit >= :least order by id')
    ParamData = <
      item
        DataType = ftInteger
        Name = 'least'
        ParamType = ptInput
        Value = 100
      end>
    object CustomersId: TIntegerField
      FieldName = 'id'
      DisplayFormat = '#000'
    end
    object CustomersName: TStringField
      FieldName = 'name'
      Size = 121
    end
    object CustomersCredit: TBCDField
      FieldName = 'credit'
      DisplayFormat = '0.00'
      Precision = 10
      Size = 2
    end
  end
  object Database1: TASADatabase
    Connected = True
    LoginPrompt = True
    BeforeConnect = Database1BeforeConnect
    OnLogin = Database1Login
    DatabaseName = 'example'
    UserName = 'dba'
    ASAVersion = vASA70
  end
  object CustomersSource: TDataSource
    DataSet = Customers
  end
  object Orders: TASATable
    Active = True
    DatabaseName = 'example'
    IndexFieldNames = 'customer_id'
    MasterFields = 'id'
    MasterSource = CustomersSource
    TableName = 'public.example_customer_orders'
  end
end
)";

class TOrdersModule : public vcl::TComponent {
  public:
    using vcl::TComponent::TComponent;
};
const vcl::Published<TOrdersModule, vcl::TComponent> kOrdersModuleProps{};

void CreateTables(vcl::TStringList& params) {
    TASADatabase db(nullptr);
    db.SetASAVersion(vASA70);
    db.SetDatabaseName("setup");
    db.SetParams(&params);
    db.Open();
    db.Execute("drop table if exists public.example_customer_orders");
    db.Execute("drop table if exists public.example_customers");
    db.Execute(
        "create table public.example_customers (id integer primary key, name varchar(30),"
        " credit numeric(10,2))");
    db.Execute(
        "insert into public.example_customers values (1, 'Ada', 250), (2, 'Brian', 40),"
        " (3, 'Chen', 1200.5)");
    db.Execute(
        "create table public.example_customer_orders (id integer primary key, customer_id integer,"
        " item varchar(30))");
    db.Execute("create index example_customer_orders_c on public.example_customer_orders (customer_id)");
    db.Execute(
        "insert into public.example_customer_orders values (10, 1, 'pen'), (11, 1, 'ink'),"
        " (20, 2, 'desk'), (30, 3, 'paper')");
}

}  // namespace

int main(int argc, char** argv) {
    vcl::TStringList params;
    if (!example::DatabaseFromArguments(argc, argv, params)) {
        return 2;
    }
    try {
        CreateTables(params);
        vcl::RegisterClass<TOrdersModule>();
        vcl::ComponentPtr<TOrdersModule> module(new TOrdersModule(nullptr));
        // The handlers the form names: where the database is, and the password.
        module->RegisterMethod<vcl::TNotifyEvent>("Database1BeforeConnect", [&](vcl::TObject* sender) {
            auto* db = static_cast<TASADatabase*>(sender);
            db->SetDataBaseFile(params.Values("DatabaseFile"));
            db->Params()->SetValues("DatabaseName", params.Values("DatabaseName"));
        });
        module->RegisterMethod<TDatabaseLoginEvent>("Database1Login",
                                                    [&](TASADatabase*, vcl::TStrings* loginParams) {
                                                        loginParams->SetValues("PWD", params.Values("PWD"));
                                                    });
        vcl::TStringStream form(kOrdersForm);
        vcl::ReadForm(&form, module.get());

        // Opened as it was read: the customers with at least 100 of credit, and
        // the orders of the current one.
        auto* customers = static_cast<TASAQuery*>(module->FindComponent("Customers"));
        auto* orders = static_cast<TASATable*>(module->FindComponent("Orders"));
        for (customers->First(); !customers->Eof(); customers->Next()) {
            std::printf("%s %-6s %8s:", customers->FieldByName("id")->DisplayText().c_str(),
                        customers->FieldByName("name")->DisplayText().c_str(),
                        customers->FieldByName("credit")->DisplayText().c_str());
            for (orders->First(); !orders->Eof(); orders->Next()) {
                std::printf(" %s", orders->FieldByName("item")->AsString().c_str());
            }
            std::printf("\n");
        }
        module.reset();
        TASADatabase db(nullptr);
        db.SetASAVersion(vASA70);
        db.SetDatabaseName("cleanup");
        db.SetParams(&params);
        db.Execute("drop table public.example_customer_orders");
        db.Execute("drop table public.example_customers");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
