// A parameter list stored the way query components store it: not as a published
// property but as "ParamData", a collection of TParam items written through
// DefineProperties, with the ancestor deciding whether it is written at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vcl/DBParams.h"
#include "vcl/Streaming.h"

using namespace vcl;

namespace {

// Writes a small component tree to a memory stream, reads it back and compares both sides. The SQL
// lines travel as a published property through kQueryProps, while the parameters pass through the
// read and write callbacks given to DefineProperty. The tree's classes have to be registered
// before the reader can create them by class name. A second test leaves reading out and checks
// only when the parameter block appears, with and without an ancestor.
class TParamQuery : public TComponent {
  public:
    explicit TParamQuery(TComponent* owner)
        : TComponent(owner), params_(std::make_unique<TParams>(this)), sql_(std::make_unique<TStringList>()) {}
    TParams* Params() const { return params_.get(); }
    TStrings* SQL() const { return sql_.get(); }

    void DefineProperties(TFiler* filer) override {
        TComponent::DefineProperties(filer);
        auto* ancestor = dynamic_cast<TParamQuery*>(filer->Ancestor());
        // With an ancestor the lists are compared, so an emptied list is still written: 0
        // parameters against the ancestor's 1 differ, and skipping the block would let the
        // inherited parameter survive. Without an ancestor only a list with items is written. The
        // cast also gives null for an ancestor of another class, which then counts as none.
        bool write = ancestor != nullptr ? !params_->IsEqual(ancestor->params_.get()) : params_->Count() > 0;
        filer->DefineProperty(
            "ParamData",
            [this](TReader* reader) {
                // The value tag is consumed here, before ReadCollection goes on with the items
                // behind it.
                if (reader->ReadValue() != vaCollection) {
                    reader->PropValueError();
                }
                reader->ReadCollection(params_.get());
            },
            [this](TWriter* writer) { writer->WriteCollection(params_.get()); }, write);
    }

  private:
    std::unique_ptr<TParams> params_;
    std::unique_ptr<TStringList> sql_;
};

class TParamRoot : public TComponent {
  public:
    using TComponent::TComponent;
};

const Published<TParamQuery, TComponent> kQueryProps{
    Prop("SQL", &TParamQuery::SQL),
};
const Published<TParamRoot, TComponent> kRootProps{};
// The comma expression makes registration run during static initialisation, before any test body
// starts.
const bool kRegistered = (RegisterClasses<TParamQuery, TParamRoot>(), true);

// The length is passed explicitly because the binary stream can hold zero bytes, which would cut a
// plain C string short.
std::string Bytes(TMemoryStream& s) {
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(ParamsStreamingTest, ParamDataKeepsNamesTypesDirectionsAndBoundValues) {
    ComponentPtr<TParamRoot> root(new TParamRoot(nullptr));
    root->SetName("Form1");
    auto* query = new TParamQuery(root.get());
    query->SetName("Query1");
    query->SQL()->Add("select * from parts where id = :id and name = :name");
    struct Case {
        const char* name;
        TFieldType type;
        TParamType direction;
        Variant value;  // Unassigned: not bound
    };
    // Raw 12345 is the Currency 1.2345, and 36526.75 is 1 January 2000 at 18:00. The last two rows
    // separate a parameter bound to null from one never bound.
    const Case cases[] = {
        {"id", ftInteger, ptInput, Variant(42)},
        {"name", ftString, ptInput, Variant("it's")},
        {"price", ftCurrency, ptInputOutput, Variant(Currency::FromRaw(12345))},
        {"ratio", ftFloat, ptInput, Variant(0.25)},
        {"since", ftDateTime, ptInput, Variant::FromDateTime(36526.75)},
        {"flag", ftBoolean, ptInput, Variant(true)},
        {"nothing", ftString, ptInput, Variant::Null()},
        {"result", ftInteger, ptResult, Variant()},
    };
    for (const Case& c : cases) {
        TParam* p = query->Params()->CreateParam(c.type, c.name, c.direction);
        // An unassigned value is skipped so that the parameter stays unbound, which the Bound()
        // check on the copy relies on.
        if (!VarIsEmpty(c.value)) {
            p->SetValue(c.value);
        }
    }
    TMemoryStream s;
    WriteComponent(&s, root.get());
    std::string bytes = Bytes(s);
    EXPECT_NE(bytes.find("ParamData"), std::string::npos);
    // Property names are stored as a length byte and the characters, so a published Params
    // property would show up as 6 followed by the name.
    EXPECT_EQ(bytes.find("\x06Params"), std::string::npos);

    // Writing left the position at the end, so reading needs a rewind.
    s.SetPosition(0);
    ComponentPtr<TComponent> copy(ReadComponent(&s, nullptr));
    auto* q2 = dynamic_cast<TParamQuery*>(copy->FindComponent("Query1"));
    ASSERT_NE(q2, nullptr);
    EXPECT_EQ(q2->SQL()->Text(), query->SQL()->Text());
    ASSERT_EQ(q2->Params()->Count(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParam* p = q2->Params()->FindParam(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->DataType(), c.type);
        EXPECT_EQ(p->ParamType(), c.direction);
        EXPECT_EQ(p->Bound(), !VarIsEmpty(c.value));
        EXPECT_EQ(p->Value().VType(), c.value.VType());
        // Unassigned and null values are fully covered by the VType check, so only real values are
        // compared.
        if (!VarIsClear(c.value) && !VarIsNull(c.value)) {
            EXPECT_TRUE(p->Value() == c.value);
        }
    }
    EXPECT_TRUE(q2->Params()->IsEqual(query->Params()));
    TMemoryStream again;
    WriteComponent(&again, copy.get());
    EXPECT_EQ(Bytes(again), bytes);
}

TEST(ParamsStreamingTest, ParamDataIsWrittenOnlyWhenThereIsSomethingToSay) {
    // Every tree uses the same component names and numbers its parameters from p0, so two calls
    // with the same count give equal lists.
    auto make = [](int params) {
        ComponentPtr<TParamRoot> root(new TParamRoot(nullptr));
        root->SetName("Form1");
        auto* query = new TParamQuery(root.get());
        query->SetName("Query1");
        for (int i = 0; i < params; ++i) {
            query->Params()->CreateParam(ftInteger, "p" + std::to_string(i), ptInput);
        }
        return root;
    };
    auto written = [](TComponent* root, TComponent* ancestor) {
        TMemoryStream s;
        TWriter w(&s);
        if (ancestor != nullptr) {
            w.WriteDescendent(root, ancestor);
        } else {
            w.WriteRootComponent(root);
        }
        return Bytes(s).find("ParamData") != std::string::npos;
    };
    auto none = make(0);
    auto one = make(1);
    auto other = make(1);
    auto two = make(2);
    EXPECT_FALSE(written(none.get(), nullptr));
    EXPECT_TRUE(written(one.get(), nullptr));
    EXPECT_FALSE(written(one.get(), other.get()));
    EXPECT_TRUE(written(two.get(), one.get()));
    EXPECT_TRUE(written(none.get(), one.get()));
}

}  // namespace
