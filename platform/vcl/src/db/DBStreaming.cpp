// The data-access framework on forms: the published properties of fields, field and
// index definitions, data sources, connections and datasets, the registration of the
// classes the form reader creates, and how persistent fields nest inside their dataset
// in a form (written there by TDataSet::GetChildren, joined to it by TField::ReadState).
//
// The descriptions sit in this unit with TField::ReadState and TDataSet::GetChildren,
// which every program that has fields or datasets links, so they are always present.
#include <vector>

#include "vcl/Connection.h"
#include "vcl/DBTypeInfo.h"
#include "vcl/DataSet.h"
#include "vcl/DataSource.h"
#include "vcl/FieldDefs.h"
#include "vcl/Fields.h"
#include "vcl/Streaming.h"

namespace vcl {

// The form writer nests a component inside the one returned here, so a field appears within its
// dataset. A field that has no dataset has no parent either.
TComponent* TField::GetParentComponent() const {
    return DataSet();
}

// While the form is loading the call is ignored, because ReadState does the joining then. At other
// times a parent that is not a dataset casts to null, and the field is detached from the dataset
// it had.
void TField::SetParentComponent(TComponent* parent) {
    if (!ComponentState().Contains(csLoading)) {
        SetDataSet(dynamic_cast<TDataSet*>(parent));
    }
}

// The base class has to read the properties first: joining earlier would hand the dataset a field
// that has no name yet. A field read under any other parent stays without a dataset.
void TField::ReadState(TReader* reader) {
    TComponent::ReadState(reader);
    // Read inside a dataset: the field is one of its persistent fields, joined once its
    // name is known (the dataset checks it).
    if (auto* dataSet = dynamic_cast<TDataSet*>(reader->Parent())) {
        SetDataSet(dataSet);
    }
}

void TDataSet::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // The loop walks a copy of the list, so the callback may add, remove or reorder fields without
    // invalidating the iteration.
    for (TField* field : std::vector<TField*>(Fields()->begin(), Fields()->end())) {
        // Only fields owned by the root being written belong to that form. Fields with another
        // owner, or none, are skipped even though the dataset uses them.
        if (field->Owner() == root) {
            proc(field);
        }
    }
}

// Outside the unnamed namespace so that other units can build their own property tables from it.
// The vector is returned by value, so a caller may extend its copy. Default does not set anything:
// it names the value the writer may leave out, so it has to agree with what a newly constructed
// dataset holds.
std::vector<TPropInfo> DataSetPublished() {
    // Active comes first, yet the dataset does not open before Filter and the rest are read:
    // during reading SetActive only remembers the value, and Loaded applies it.
    return {
        Prop("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false),
        Prop("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields).Default(true),
        Prop("Filter", &TDataSet::Filter, &TDataSet::SetFilterText),
        Prop("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).Default(false),
        Prop("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions).Default(TFilterOptions{}),
        Prop("ObjectView", &TDataSet::ObjectView, &TDataSet::SetObjectView).Default(false),
        Prop("BeforeOpen", &TDataSet::BeforeOpen, &TDataSet::SetBeforeOpen),
        Prop("AfterOpen", &TDataSet::AfterOpen, &TDataSet::SetAfterOpen),
        Prop("BeforeClose", &TDataSet::BeforeClose, &TDataSet::SetBeforeClose),
        Prop("AfterClose", &TDataSet::AfterClose, &TDataSet::SetAfterClose),
        Prop("BeforeInsert", &TDataSet::BeforeInsert, &TDataSet::SetBeforeInsert),
        Prop("AfterInsert", &TDataSet::AfterInsert, &TDataSet::SetAfterInsert),
        Prop("BeforeEdit", &TDataSet::BeforeEdit, &TDataSet::SetBeforeEdit),
        Prop("AfterEdit", &TDataSet::AfterEdit, &TDataSet::SetAfterEdit),
        Prop("BeforePost", &TDataSet::BeforePost, &TDataSet::SetBeforePost),
        Prop("AfterPost", &TDataSet::AfterPost, &TDataSet::SetAfterPost),
        Prop("BeforeCancel", &TDataSet::BeforeCancel, &TDataSet::SetBeforeCancel),
        Prop("AfterCancel", &TDataSet::AfterCancel, &TDataSet::SetAfterCancel),
        Prop("BeforeDelete", &TDataSet::BeforeDelete, &TDataSet::SetBeforeDelete),
        Prop("AfterDelete", &TDataSet::AfterDelete, &TDataSet::SetAfterDelete),
        Prop("BeforeScroll", &TDataSet::BeforeScroll, &TDataSet::SetBeforeScroll),
        Prop("AfterScroll", &TDataSet::AfterScroll, &TDataSet::SetAfterScroll),
        Prop("BeforeRefresh", &TDataSet::BeforeRefresh, &TDataSet::SetBeforeRefresh),
        Prop("AfterRefresh", &TDataSet::AfterRefresh, &TDataSet::SetAfterRefresh),
        Prop("OnCalcFields", &TDataSet::OnCalcFields, &TDataSet::SetOnCalcFields),
        Prop("OnDeleteError", &TDataSet::OnDeleteError, &TDataSet::SetOnDeleteError),
        Prop("OnEditError", &TDataSet::OnEditError, &TDataSet::SetOnEditError),
        Prop("OnFilterRecord", &TDataSet::OnFilterRecord, &TDataSet::SetOnFilterRecord),
        Prop("OnNewRecord", &TDataSet::OnNewRecord, &TDataSet::SetOnNewRecord),
        Prop("OnPostError", &TDataSet::OnPostError, &TDataSet::SetOnPostError),
    };
}

namespace {

// The table is empty, so TDataSet itself publishes nothing beyond TComponent; the list from
// DataSetPublished is kept separate from it. Objects in one unit are constructed from top to
// bottom, so keep each base class's table above those of its descendants.
const Published<TDataSet, TComponent> kDataSetProps{};

// Properties shared by all field classes. Those with a Stored method are written only when that
// method says so, while Index is read if present but never written. AutoGenerateValue and
// ProviderFlags drop out of a DORVANE_VCL4 build, so forms that name them need the newer property
// set.
const Published<TField, TComponent> kFieldProps{
#ifndef DORVANE_VCL4
    Prop("AutoGenerateValue", &TField::AutoGenerateValue, &TField::SetAutoGenerateValue).Default(arNone),
#endif
    Prop("CustomConstraint", &TField::CustomConstraint, &TField::SetCustomConstraint),
    Prop("ConstraintErrorMessage", &TField::ConstraintErrorMessage, &TField::SetConstraintErrorMessage),
    Prop("DefaultExpression", &TField::DefaultExpression, &TField::SetDefaultExpression),
    Prop("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel).Stored(&TField::IsDisplayLabelStored),
    Prop("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth).Stored(&TField::IsDisplayWidthStored),
    Prop("FieldKind", &TField::FieldKind, &TField::SetFieldKind).Default(fkData),
    Prop("FieldName", &TField::FieldName, &TField::SetFieldName),
    Prop("ImportedConstraint", &TField::ImportedConstraint, &TField::SetImportedConstraint),
    // The position follows from the order in the form.
    Prop("Index", &TField::Index, &TField::SetIndex).Stored(false),
    Prop("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet),
    Prop("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields),
    Prop("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField),
    Prop("KeyFields", &TField::KeyFields, &TField::SetKeyFields),
    Prop("Origin", &TField::Origin, &TField::SetOrigin),
#ifndef DORVANE_VCL4
    Prop("ProviderFlags", &TField::ProviderFlags, &TField::SetProviderFlags).Default(TProviderFlags{pfInWhere, pfInUpdate}),
#endif
    Prop("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false),
    Prop("Required", &TField::Required, &TField::SetRequired).Default(false),
    Prop("Visible", &TField::Visible, &TField::SetVisible).Default(true),
    Prop("OnChange", &TField::OnChange, &TField::SetOnChange),
    Prop("OnGetText", &TField::OnGetText, &TField::SetOnGetText),
    Prop("OnSetText", &TField::OnSetText, &TField::SetOnSetText),
    Prop("OnValidate", &TField::OnValidate, &TField::SetOnValidate),
};

// EditMask and Size are accessors of TField, but each field class decides whether to publish them
// and with which default. Here a Size of 20 is left out of the form and a Size of 30 is written.
const Published<TStringField, TField> kStringFieldProps{
    Prop("EditMask", &TField::EditMask, &TField::SetEditMask),
    Prop("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar).Default(false),
    Prop("Size", &TField::Size, &TField::SetSize).Default(20),
    Prop("Transliterate", &TStringField::Transliterate, &TStringField::SetTransliterate).Default(true),
};
// Nothing is added, but the entry still links the class to its base, from which it takes Size with
// the default of 20 and the other string properties.
const Published<TWideStringField, TStringField> kWideStringFieldProps{};

const Published<TNumericField, TField> kNumericFieldProps{
    Prop("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat),
    Prop("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat),
};
// A limit of 0 is left out of the form, so a field read back without one relies on its constructor
// to supply 0.
const Published<TIntegerField, TNumericField> kIntegerFieldProps{
    Prop("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue).Default(0),
    Prop("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue).Default(0),
};
// The three integer variants below add nothing and share the limits and defaults of TIntegerField.
const Published<TSmallintField, TIntegerField> kSmallintFieldProps{};
const Published<TWordField, TIntegerField> kWordFieldProps{};
const Published<TAutoIncField, TIntegerField> kAutoIncFieldProps{};
// This class descends from TNumericField, not TIntegerField, so it has to publish limits of its
// own through its own accessors.
const Published<TLargeintField, TNumericField> kLargeintFieldProps{
    Prop("MaxValue", &TLargeintField::MaxValue, &TLargeintField::SetMaxValue).Default(0),
    Prop("MinValue", &TLargeintField::MinValue, &TLargeintField::SetMinValue).Default(0),
};
// Unlike the integer limits, MaxValue and MinValue declare no default here. Precision is left out
// of the form when it is 15.
const Published<TFloatField, TNumericField> kFloatFieldProps{
    Prop("Currency", &TFloatField::IsCurrency, &TFloatField::SetCurrency).Default(false),
    Prop("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue),
    Prop("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue),
    Prop("Precision", &TFloatField::Precision, &TFloatField::SetPrecision).Default(15),
};
// The same accessors as in TFloatField, published again only to reverse the default. A false
// Currency is written for this class but left out for a plain TFloatField, and the other way round
// for true.
const Published<TCurrencyField, TFloatField> kCurrencyFieldProps{
    Prop("Currency", &TFloatField::IsCurrency, &TFloatField::SetCurrency).Default(true),
};
// Currency, limits and precision are published anew because the class does not descend from
// TFloatField. Precision defaults to 0 here rather than 15, and Size to 4.
const Published<TBCDField, TNumericField> kBCDFieldProps{
    Prop("Currency", &TBCDField::IsCurrency, &TBCDField::SetCurrency).Default(false),
    Prop("MaxValue", &TBCDField::MaxValue, &TBCDField::SetMaxValue),
    Prop("MinValue", &TBCDField::MinValue, &TBCDField::SetMinValue),
    Prop("Precision", &TBCDField::Precision, &TBCDField::SetPrecision).Default(0),
    Prop("Size", &TField::Size, &TField::SetSize).Default(4),
};
const Published<TBooleanField, TField> kBooleanFieldProps{
    Prop("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues),
};
// EditMask is published here as it is for strings; the date and time classes below inherit it
// together with DisplayFormat.
const Published<TDateTimeField, TField> kDateTimeFieldProps{
    Prop("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat),
    Prop("EditMask", &TField::EditMask, &TField::SetEditMask),
};
const Published<TDateField, TDateTimeField> kDateFieldProps{};
const Published<TTimeField, TDateTimeField> kTimeFieldProps{};
// A base for the two byte field classes, which inherit the default size of 16. It has a property
// table but is not among the classes registered below.
const Published<TBinaryField, TField> kBinaryFieldProps{
    Prop("Size", &TField::Size, &TField::SetSize).Default(16),
};
const Published<TBytesField, TBinaryField> kBytesFieldProps{};
const Published<TVarBytesField, TBinaryField> kVarBytesFieldProps{};
// BlobType has no default. The Size read from a form lasts only until the field is bound, when
// TDataSet::BindFields replaces it with the size in the field definition.
const Published<TBlobField, TField> kBlobFieldProps{
    Prop("BlobType", &TBlobField::BlobType, &TBlobField::SetBlobType),
    Prop("Size", &TField::Size, &TField::SetSize).Default(0),
};
// The accessors belong to TBlobField, but only the memo class publishes them, so a graphic field
// does not offer Transliterate on a form.
const Published<TMemoField, TBlobField> kMemoFieldProps{
    Prop("Transliterate", &TBlobField::Transliterate, &TBlobField::SetTransliterate).Default(true),
};
const Published<TGraphicField, TBlobField> kGraphicFieldProps{};
const Published<TObjectField, TField> kObjectFieldProps{
    Prop("ObjectType", &TObjectField::ObjectType, &TObjectField::SetObjectType),
};
const Published<TADTField, TObjectField> kADTFieldProps{};
const Published<TArrayField, TObjectField> kArrayFieldProps{};
const Published<TDataSetField, TObjectField> kDataSetFieldProps{};
const Published<TReferenceField, TDataSetField> kReferenceFieldProps{
    Prop("ReferenceTableName", &TReferenceField::ReferenceTableName, &TReferenceField::SetReferenceTableName),
};

// The name is published once here for both field and index definitions.
const Published<TNamedItem, TCollectionItem> kNamedItemProps{
    Prop("Name", &TNamedItem::Name, &TNamedItem::SetName),
};
// ChildDefs has no setter, so the reader fills the collection the definition already owns, and it
// is written only when there are children. NoDefault on DataType means that no value of it counts
// as omissible.
const Published<TFieldDef, TNamedItem> kFieldDefProps{
    Prop("Attributes", &TFieldDef::Attributes, &TFieldDef::SetAttributes).Default(TFieldAttributes{}),
    Prop("ChildDefs", &TFieldDef::ChildDefs).Stored(&TFieldDef::HasChildDefs),
    Prop("DataType", &TFieldDef::DataType, &TFieldDef::SetDataType).NoDefault(),
    Prop("Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision).Default(0),
    Prop("Size", &TFieldDef::Size, &TFieldDef::SetSize).Default(0),
};
// An index with no options and a grouping level of 0 leaves both out of the form.
const Published<TIndexDef, TNamedItem> kIndexDefProps{
    Prop("CaseInsFields", &TIndexDef::CaseInsFields, &TIndexDef::SetCaseInsFields),
    Prop("DescFields", &TIndexDef::DescFields, &TIndexDef::SetDescFields),
    Prop("Expression", &TIndexDef::Expression, &TIndexDef::SetExpression),
    Prop("Fields", &TIndexDef::Fields, &TIndexDef::SetFields),
    Prop("Options", &TIndexDef::Options, &TIndexDef::SetOptions).Default(TIndexOptions{}),
    Prop("Source", &TIndexDef::Source, &TIndexDef::SetSource),
    Prop("GroupingLevel", &TIndexDef::GroupingLevel, &TIndexDef::SetGroupingLevel).Default(0),
};
// The definition collections publish nothing of their own; these entries only record their
// descent.
const Published<TDefCollection, TCollection> kDefCollectionProps{};
const Published<TFieldDefs, TDefCollection> kFieldDefsProps{};
const Published<TIndexDefs, TDefCollection> kIndexDefsProps{};

// AutoEdit and Enabled default to true, so a form mentions them only when they are switched off.
const Published<TDataSource, TComponent> kDataSourceProps{
    Prop("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true),
    Prop("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet),
    Prop("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true),
    Prop("OnStateChange", &TDataSource::OnStateChange, &TDataSource::SetOnStateChange),
    Prop("OnDataChange", &TDataSource::OnDataChange, &TDataSource::SetOnDataChange),
    Prop("OnUpdateData", &TDataSource::OnUpdateData, &TDataSource::SetOnUpdateData),
};

#ifndef DORVANE_VCL4
// Connected and LoginPrompt are left out of the form when false. The whole table is absent from a
// DORVANE_VCL4 build, so code shared by both builds must not count on it.
const Published<TCustomConnection, TComponent> kConnectionProps{
    Prop("Connected", &TCustomConnection::Connected, &TCustomConnection::SetConnected).Default(false),
    Prop("LoginPrompt", &TCustomConnection::LoginPrompt, &TCustomConnection::SetLoginPrompt).Default(false),
    Prop("AfterConnect", &TCustomConnection::AfterConnect, &TCustomConnection::SetAfterConnect),
    Prop("AfterDisconnect", &TCustomConnection::AfterDisconnect, &TCustomConnection::SetAfterDisconnect),
    Prop("BeforeConnect", &TCustomConnection::BeforeConnect, &TCustomConnection::SetBeforeConnect),
    Prop("BeforeDisconnect", &TCustomConnection::BeforeDisconnect, &TCustomConnection::SetBeforeDisconnect),
    Prop("OnLogin", &TCustomConnection::OnLogin, &TCustomConnection::SetOnLogin),
};
#endif

// The classes a form may create by name, as the framework registers them.
const bool kRegistered = [] {
    // Runs once during static initialization; the bool exists only to give the call a place to
    // run. Base classes such as TField, TNumericField, TBinaryField and TObjectField are not in
    // the list, so a form cannot create them by name. A new concrete field class needs an entry
    // here as well as a property table.
    RegisterClasses<TStringField, TWideStringField, TIntegerField, TSmallintField, TWordField, TAutoIncField,
                    TLargeintField, TFloatField, TCurrencyField, TBCDField, TBooleanField, TDateTimeField,
                    TDateField, TTimeField, TBytesField, TVarBytesField, TBlobField, TMemoField, TGraphicField,
                    TADTField, TArrayField, TDataSetField, TReferenceField, TDataSource>();
    return true;
}();

}  // namespace

}  // namespace vcl
