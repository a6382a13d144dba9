// Field and index definitions: what a dataset's cursor says its columns and indexes
// are, as opposed to the field objects that an application works with.
//
// Both collections carry an Updated mark. Update() fills an out-of-date collection
// from its dataset (InitFieldDefs, which opens the cursor just for its definitions
// when the dataset is closed; UpdateIndexDefs) and marks it up to date; a change made
// from outside (Add, editing an item) clears the mark and tells the dataset
// (DefChanged), as does a property change of the dataset itself.
#pragma once

#include <string>

#include "vcl/Classes.h"
#include "vcl/DBTypes.h"
#include "vcl/Fields.h"

namespace vcl {

class TDataSet;
class TFieldDefs;

// An item with a name that is unique in its collection (case ignored).
class TNamedItem : public TCollectionItem {
  public:
    using TCollectionItem::TCollectionItem;
    const std::string& Name() const { return name_; }
    // SDuplicateName when another item of the collection has the name.
    void SetName(const std::string& value);
    std::string DisplayName() const override { return name_; }

  private:
    std::string name_;
};

// The collections of definitions: owned by a dataset, searched by name.
class TDefCollection : public TCollection {
  public:
    TDefCollection(TDataSet* dataSet, TPersistent* owner, TItemFactory itemClass);
    TDataSet* DataSet() const { return dataSet_; }
    bool Updated() const { return updated_; }
    void SetUpdated(bool value) { updated_ = value; }
    // Index of the item with that name (case ignored), -1 when none.
    int IndexOf(const std::string& name) const;
    TNamedItem* FindItem(const std::string& name) const;
    void GetItemNames(TStrings* list) const;
    const TNotifyEvent& OnUpdate() const { return onUpdate_; }
    void SetOnUpdate(TNotifyEvent value) { onUpdate_ = std::move(value); }

  protected:
    void Update(TCollectionItem* item) override;
    // Runs the dataset's refill between update brackets when the mark is clear, so
    // that the refill does not count as a change from outside.
    void UpdateDefs(const std::function<void()>& method);

  private:
    TDataSet* dataSet_;
    bool updated_ = false;
    int internalUpdateCount_ = 0;
    TNotifyEvent onUpdate_;
};

class TFieldDef : public TNamedItem {
  public:
    explicit TFieldDef(TCollection* collection);
    // Delphi's Create(Owner, Name, DataType, Size, Required, FieldNo).
    TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size, bool required,
              int fieldNo);
    ~TFieldDef() override;

    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType value);
    int Size() const { return size_; }
    void SetSize(int value);
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(TFieldAttributes value);
    bool Required() const { return attributes_.Contains(faRequired); }
    void SetRequired(bool value);
    bool InternalCalcField() const { return internalCalcField_; }
    void SetInternalCalcField(bool value);
    // The number given at creation, else the position + 1.
    int FieldNo() const;
    void SetFieldNo(int value) { fieldNo_ = value; }
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;
    TFieldDef* ParentDef() const;
    // The field class for the data type (SUnknownFieldType at CreateField when none).
    TFieldClass FieldClass() const;
    // A field for this definition, owned by owner, in the definitions' dataset (or
    // under parentField); fieldName overrides the name.
    TField* CreateField(TComponent* owner, TObjectField* parentField = nullptr,
                        const std::string& fieldName = "", bool createChildren = true);
    void Assign(TPersistent* source) override;

  private:
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    int precision_ = 0;
    int fieldNo_ = 0;
    bool internalCalcField_ = false;
    TFieldAttributes attributes_;
    std::unique_ptr<TFieldDefs> childDefs_;
};

class TFieldDefs : public TDefCollection {
  public:
    explicit TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef = nullptr);
    TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
    TFieldDef* operator[](int index) const { return Items(index); }
    TFieldDef* AddFieldDef();
    // Adds a definition (SFieldNameMissing for an empty name).
    void Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
    // The definition of that name; SFieldNotFound when none.
    TFieldDef* Find(const std::string& name) const;
    // Brings the definitions up to date from the dataset.
    void Update();
    // Read the hidden columns of a cursor too.
    bool HiddenFields() const { return hiddenFields_; }
    void SetHiddenFields(bool value) { hiddenFields_ = value; }
    TFieldDef* ParentDef() const { return parentDef_; }

  protected:
    using TDefCollection::Update;

  private:
    TFieldDef* parentDef_;
    bool hiddenFields_ = false;
};

class TIndexDef : public TNamedItem {
  public:
    explicit TIndexDef(TCollection* collection);
    // Delphi's Create(Owner, Name, Fields, Options).
    TIndexDef(class TIndexDefs* owner, const std::string& name, const std::string& fields,
              TIndexOptions options);

    // The key fields, semicolon-separated (empty for an expression index).
    std::string Fields() const;
    void SetFields(const std::string& value);
    // The key expression of an ixExpression index.
    std::string Expression() const;
    void SetExpression(const std::string& value);
    // Fields, or the expression of an expression index.
    const std::string& FieldExpression() const { return fieldExpression_; }
    const std::string& DescFields() const { return descFields_; }
    void SetDescFields(const std::string& value);
    const std::string& CaseInsFields() const { return caseInsFields_; }
    void SetCaseInsFields(const std::string& value);
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions value);
    const std::string& Source() const { return source_; }
    void SetSource(const std::string& value);
    int GroupingLevel() const { return groupingLevel_; }
    void SetGroupingLevel(int value) { groupingLevel_ = value; }
    void Assign(TPersistent* source) override;

  private:
    std::string fieldExpression_;
    std::string descFields_;
    std::string caseInsFields_;
    std::string source_;
    TIndexOptions options_;
    int groupingLevel_ = 0;
};

class TIndexDefs : public TDefCollection {
  public:
    explicit TIndexDefs(TDataSet* dataSet);
    TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
    TIndexDef* operator[](int index) const { return Items(index); }
    TIndexDef* AddIndexDef();
    void Add(const std::string& name, const std::string& fields, TIndexOptions options);
    // The definition of that name; SIndexNotFound when none.
    TIndexDef* Find(const std::string& name) const;
    // Brings the definitions up to date from the dataset (UpdateIndexDefs).
    void Update();
    // The index whose fields are, or begin with, these fields; SNoIndexForFields when
    // there is none.
    TIndexDef* FindIndexForFields(const std::string& fields);
    // Updates, then searches the indexes that are neither descending nor expression
    // indexes (only case-insensitive ones when asked) for fields equal to these (names
    // compared without regard to case), then for fields that begin with them; null
    // when none.
    TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive);

  protected:
    using TDefCollection::Update;
};

}  // namespace vcl
