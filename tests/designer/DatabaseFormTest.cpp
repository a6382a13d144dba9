// The designer session on a form whose value lists read the test run's private
// database: the table's TableName list comes from the database the form names, the
// chosen table saves in the form, the password stays out of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ASADatabase.h"
#include "ASAQuery.h"
#include "ASATable.h"
#include "ClassLibraryRegister.h"
#include "ComponentTestSupport.h"
#include "DesignerSession.h"
#include "ide/Packages.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"

using namespace designer;

namespace {

namespace fs = std::filesystem;

// Named without its schema: the setup creates it in public, and the test finds it in the list by
// its ending.
constexpr const char* kTable = "designer_parts";

// Parts is tied to Shop by the shared name 'ShopDB' alone. Neither connection parameters nor a
// TableName are given here: the test supplies the first in memory and picks the second from the
// list.
const char* const kShopForm =
    "object ShopForm: TForm\n"
    "  object Shop: TASADatabase\n"
    "    DatabaseName = 'ShopDB'\n"
    "  end\n"
    "  object Parts: TASATable\n"
    "    DatabaseName = 'ShopDB'\n"
    "  end\n"
    "  object PartsSource: TDataSource\n"
    "    DataSet = Parts\n"
    "  end\n"
    "end\n";

// The suite setup creates the table once over a connection of its own; each test then gets a fresh
// session, application hooks made for that session, and a folder for its form files.
class DatabaseFormTest : public dorvane::test::ComponentTest {
  protected:
    static void SetUpTestSuite() {
        // Without a database there is nothing to prepare. Returning here leaves it to the SetUp of
        // each test to deal with the skip.
        if (!dorvane::test::TestDatabaseAvailable()) {
            return;
        }
        dorvane::test::UseBuildLibraries();
        dorvane::TASADatabase db(nullptr);
        dorvane::test::SetTestDatabaseParams(db, "designersetup");
        db.Open();
        for (const std::string& sql :
             {std::string("drop table if exists public.") + kTable,
              std::string("create table public.") + kTable + " (id integer primary key)"}) {
            dorvane::TASAQuery q(nullptr);
            // The query finds the open connection by this name, which must equal the one given to
            // db above.
            q.SetDatabaseName("designersetup");
            q.SQL()->SetText(sql);
            q.ExecSQL();
        }
    }
    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The loader reports in text, so a failure is recognised by that word. The packages come
        // before any form is opened because the form names their classes.
        ASSERT_EQ(LoadDesignerPackages(packages).find("failed"), std::string::npos);
        // SetHooks hands back the hooks it replaces. The new ones are built on session, so
        // TearDown puts the old ones back while session still exists.
        previousHooks = vcl::Application().SetHooks(std::make_unique<TerminalHooks>(session));
        // The process id keeps the folders of test runs going on at the same time apart.
        dir = fs::temp_directory_path() / ("dorvane-designer-db-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when the hooks may not have been
        // replaced and dir may still be empty.
        if (previousHooks) {
            vcl::Application().SetHooks(std::move(previousHooks));
        }
        if (!dir.empty()) {
            fs::remove_all(dir);
        }
    }
    void GoToRow(const std::string& name) {
        // Tab is pressed three times at most, so a focus that does not reach the inspector cannot
        // hang the test.
        for (int i = 0; i < 3 && session.Focus() != Pane::Inspector; ++i) {
            session.HandleKey(kKeyTab);
        }
        session.HandleKey(kKeyHome);
        // Starting from the top row, Down is pressed at most once per row; the checks after the
        // loop catch a name that is not there.
        for (size_t i = 0; i < session.Rows().size() && session.CurrentRow()->Name() != name; ++i) {
            session.HandleKey(kKeyDown);
        }
        ASSERT_NE(session.CurrentRow(), nullptr);
        ASSERT_EQ(session.CurrentRow()->Name(), name);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Declared before session so that the packages outlive it: members are destroyed from the last
    // to the first.
    ide::TPackageLoader packages;
    Session session;
    std::unique_ptr<vcl::TApplicationHooks> previousHooks;
    fs::path dir;
};

TEST_F(DatabaseFormTest, TableNameListComesFromTheFormsDatabaseAndTheChoiceSaves) {
    const fs::path file = dir / "shop.dfm";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the session opens it.
    std::ofstream(file, std::ios::binary) << kShopForm;
    ASSERT_TRUE(session.Open(file.string())) << session.Status();
    auto* shop = dynamic_cast<dorvane::TASADatabase*>(session.Designer().GetComponent("Shop"));
    ASSERT_NE(shop, nullptr);
    // The connection's parameters, as the connection dialog would set them; the
    // password is the fixture's, in memory only.
    dorvane::test::SetTestDatabaseParams(*shop, "ShopDB");
    const std::string password = dorvane::test::TestDatabase().pwd;

    session.Select(session.Designer().GetComponent("Parts"));
    GoToRow("TableName");
    session.HandleKey(kKeyF4);
    ASSERT_TRUE(session.Listing()) << session.Status();
    const auto& items = session.ListItems();
    const std::string end = kTable;
    const auto found = std::find_if(items.begin(), items.end(), [&](const std::string& s) {
        // For "public.designer_parts", 21 characters, the last 14 are compared from position 7.
        // The size test comes first because the unsigned subtraction would wrap on a shorter
        // entry.
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    });
    ASSERT_NE(found, items.end()) << session.Status();
    // Copied because the text is needed after Enter has ended the list.
    const std::string chosen = *found;
    // Each key moves the choice one entry towards the target, from whichever side the list opened
    // on.
    while (session.ListIndex() != found - items.begin()) {
        session.HandleKey(session.ListIndex() < found - items.begin() ? kKeyDown : kKeyUp);
    }
    session.HandleKey(kKeyEnter);
    auto* parts = dynamic_cast<dorvane::TASATable*>(session.Designer().GetComponent("Parts"));
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->TableName(), chosen);
    // Choosing a name must not open the table.
    EXPECT_FALSE(parts->Active());

    ASSERT_TRUE(session.Save()) << session.Status();
    const std::string saved = Read(file);
    vcl::TStringStream written;
    // The saved file must equal, byte for byte, what the form writer gives for the session's root
    // at this moment.
    vcl::WriteForm(&written, session.Root(), vcl::TFormFormat::Text);
    EXPECT_EQ(saved, written.DataString());
    EXPECT_NE(saved.find("TableName = '" + chosen + "'"), std::string::npos) << saved;
    // An empty password would be found at position 0 of any text, and the search below would fail
    // for the wrong reason.
    ASSERT_FALSE(password.empty());
    EXPECT_EQ(saved.find(password), std::string::npos);
    EXPECT_EQ(saved.find("UserPassword"), std::string::npos);

    // Undo puts the table back without a name, on the same database.
    session.HandleKey(kKeyEscape);
    session.HandleKey(Ctrl('z'));
    // Looked up again instead of using the pointer from before the undo, which may have replaced
    // the component.
    parts = dynamic_cast<dorvane::TASATable*>(session.Designer().GetComponent("Parts"));
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->TableName(), "");
    // The database name came with the opened file, so it shows that the undo took back just the
    // table choice.
    EXPECT_EQ(parts->DatabaseName(), "ShopDB");
}

}  // namespace
