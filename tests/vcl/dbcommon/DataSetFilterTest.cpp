// The dataset side: filter texts and locate keys resolved against a dataset's
// TField objects, and parameters taking their types from fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CanDump.h"
#include "vcl/DB.h"
#include "vcl/DBCommon.h"

namespace {

using dbcommon_test::CanDump;
using namespace vcl;

// Runs the filter parser, the locate builder and parameter assignment against real field objects
// on a dataset that is never opened, so the field definitions alone must suffice. The fixture's
// constructor attaches a text, an integer and a memo field; the tests then compare rendered trees
// or the resulting parameter state.
class DataSetFilter : public ::testing::Test {
  protected:
    DataSetFilter() {
        name_ = Add<TStringField>("Name", 20);
        age_ = Add<TIntegerField>("Age", 0);
        memo_ = Add<TMemoField>("Notes", 1000);
    }
    template <class T>
    T* Add(const std::string& fieldName, int size) {
        // The dataset is passed as the field's owner, so the fixture keeps plain pointers and
        // deletes nothing.
        auto* field = new T(&dataSet_);
        field->SetFieldName(fieldName);
        // Zero marks a type without a size of its own, such as the integer field, and leaves its
        // size untouched.
        if (size > 0) {
            field->SetSize(size);
        }
        field->SetDataSet(&dataSet_);
        return field;
    }
    TDataSet dataSet_{nullptr};
    TStringField* name_ = nullptr;
    TIntegerField* age_ = nullptr;
    TMemoField* memo_ = nullptr;
};

TEST_F(DataSetFilter, TextsResolveFieldsOfTheDataSet) {
    TExprParser parser(&dataSet_, "name = 'Sm*' and AGE > 3", {});
    // The names come out as declared, not as typed. The star is dropped and leaves partial length
    // 2, the length of Sm.
    EXPECT_EQ(CanDump(parser.FilterData()).Tree(), "AND(CMP[0,2]EQ(Name,'Sm'),GT(Age,i32:3))");
    try {
        TExprParser missing(&dataSet_, "Age = 1 or Nope = 2", {});
        ADD_FAILURE() << "no error";
    } catch (const EFilterExprError& e) {
        // Positions count from 1, so the N of Nope is character 12.
        EXPECT_EQ(e.Message(), "Field 'Nope' not found at position 12");
    }
}

TEST_F(DataSetFilter, LocateFromFieldObjects) {
    // Values pair with fields by position, and the partial mark lands on the last key, here with
    // the length 1 of 'x'.
    const TExprData data =
        CreateLocateFilter(&dataSet_, {age_, name_}, VarArrayOf({Variant(1), Variant("x")}), {loPartialKey});
    EXPECT_EQ(CanDump(data).Tree(), "AND(EQ(Age,i32:1),CMP[0,1]EQ(Name,'x'))");
    std::vector<TField*> fields;
    dataSet_.GetFieldList(fields, "Name");
    EXPECT_EQ(CanDump(CreateLocateFilter(&dataSet_, fields, Variant("ab"), {loCaseInsensitive})).Tree(),
              "CMP[1,0]EQ(Name,'ab')");
    TFilterExpr expr(&dataSet_, {});
    // The text "7" becomes a 32-bit integer because the field decides the constant's type.
    EXPECT_EQ(CanDump(expr.GetFilterData(expr.NewCompareNode(age_, coLT, Variant("7")))).Tree(),
              "LT(Age,i32:7)");
}

TEST_F(DataSetFilter, ParamsTakeTheirTypeFromFields) {
    TParams params;
    // Starts without a type, so the type checked below can only come from the field.
    TParam* p = params.CreateParam(ftUnknown, "p", ptInput);
    p->AssignFieldValue(name_, Variant("abc"));
    EXPECT_EQ(p->DataType(), ftString);
    EXPECT_EQ(p->AsString(), "abc");
    EXPECT_TRUE(p->Bound());
    name_->SetFixedChar(true);
    p->AssignFieldValue(name_, Variant("abc"));
    EXPECT_EQ(p->DataType(), ftFixedChar);
    // A long memo travels as a string parameter.
    p->AssignFieldValue(memo_, Variant("m"));
    EXPECT_EQ(p->DataType(), ftString);
    // Cleared first, so the last check on Bound proves that assigning a null binds the parameter
    // again.
    p->SetBound(false);
    p->AssignFieldValue(age_, Null());
    EXPECT_EQ(p->DataType(), ftInteger);
    EXPECT_TRUE(p->IsNull());
    EXPECT_TRUE(p->Bound());
    // Unlike AssignFieldValue, this also takes over the field's name, replacing "p".
    p->AssignField(age_);
    EXPECT_EQ(p->Name(), "Age");
    EXPECT_EQ(p->DataType(), ftInteger);
}

TEST(NestedTable, IsADataSet) {
    auto table = std::make_unique<TNestedTable>(nullptr);
    TDataSet* dataSet = table.get();
    EXPECT_FALSE(dataSet->Active());
}

}  // namespace
