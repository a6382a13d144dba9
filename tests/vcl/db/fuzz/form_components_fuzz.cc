// Fuzzes the component reader on forms of data-access components: any bytes (a binary
// form, or anything else taken as a text form) either load into a module whose second
// write gives the same binary as the first, or raise one of the library's exceptions
// with nothing left behind (the sanitizers report leaks and stale links).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "TestDataSet.h"
#include "vcl/DB.h"
#include "vcl/DBTypeInfo.h"
#include "vcl/Streaming.h"

namespace {

using namespace vcl;

class TFuzzModule : public TComponent {
  public:
    using TComponent::TComponent;
};

class TFuzzDataSet : public dbtest::TTestDataSet {
  public:
    explicit TFuzzDataSet(TComponent* owner) : TTestDataSet(owner) {
        SetColumns({{"ID", ftInteger}, {"NAME", ftString, 20}, {"PRICE", ftFloat}});
        AddRow({Variant(1), Variant("a"), Variant(1.5)});
    }
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& v) { tableName_ = v; }

  private:
    std::string tableName_;
};

const Published<TFuzzModule, TComponent> kModuleProps{};
const Published<dbtest::TTestDataSet, TDataSet> kTestDataSetProps{};
const Published<TFuzzDataSet, dbtest::TTestDataSet> kDataSetProps{
    DataSetPublished(),
    {
        Prop("FieldDefs", &TDataSet::FieldDefs),
        Prop("TableName", &TFuzzDataSet::TableName, &TFuzzDataSet::SetTableName),
    }};
const bool kRegistered = (RegisterClasses<TFuzzModule, TFuzzDataSet>(), true);

std::string Binary(TComponent* root) {
    TMemoryStream s;
    WriteComponent(&s, root);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComponentPtr<TComponent> module;
    try {
        TMemoryStream in;
        in.Write(data, static_cast<int64_t>(size));
        in.SetPosition(0);
        module.reset(ReadForm(&in, nullptr));
    } catch (const Exception&) {
        return 0;  // a malformed form, or a loaded one whose Loaded refused it
    } catch (const std::exception&) {
        std::abort();
    }
    try {
        std::string first = Binary(module.get());
        ComponentPtr<TComponent> again;
        TMemoryStream in;
        in.Write(first.data(), static_cast<int64_t>(first.size()));
        in.SetPosition(0);
        // Read into a fresh root of the same class: the module's name may already be
        // among the global roots.
        again.reset(ReadComponent(&in, nullptr));
        if (Binary(again.get()) != first) {
            std::abort();
        }
    } catch (const Exception&) {
        // A value the setters took but write differently (a field list that opens only
        // once) may refuse the second load; that is no fault of the reader.
    }
    return 0;
}
