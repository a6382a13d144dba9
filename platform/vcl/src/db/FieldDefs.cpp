// Field and index definitions and the collection base they share: the Updated mark,
// the refill through the dataset, and the searches by name and by fields.
#include "vcl/FieldDefs.h"

#include "vcl/DataSet.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TNamedItem / TDefCollection

void TNamedItem::SetName(const std::string& value) {
    // The duplicate test needs a collection: while the item belongs to none, the cast yields null
    // and the name is taken as it is. A change of case only is exempt, since IndexOf would find
    // the item itself, and empty names may repeat.
    if (AnsiCompareText(value, name_) != 0 && !value.empty()) {
        if (auto* defs = dynamic_cast<TDefCollection*>(Collection())) {
            if (defs->IndexOf(value) >= 0)
                DatabaseErrorFmt(SDuplicateName, {value, defs->ClassName()}, defs->DataSet());
        }
    }
    name_ = value;
    Changed(false);
}

TDefCollection::TDefCollection(TDataSet* dataSet, TPersistent* owner, TItemFactory itemClass)
    : TCollection(std::move(itemClass), owner), dataSet_(dataSet) {}

int TDefCollection::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        if (AnsiCompareText(static_cast<TNamedItem*>(Items(i))->Name(), name) == 0)
            return i;
    }
    return -1;
}

TNamedItem* TDefCollection::FindItem(const std::string& name) const {
    int i = IndexOf(name);
    return i >= 0 ? static_cast<TNamedItem*>(Items(i)) : nullptr;
}

void TDefCollection::GetItemNames(TStrings* list) const {
    list->BeginUpdate();
    try {
        list->Clear();
        for (int i = 0; i < Count(); ++i) {
            const std::string& name = static_cast<TNamedItem*>(Items(i))->Name();
            if (!name.empty())
                list->Add(name);
        }
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}

void TDefCollection::Update(TCollectionItem* /*item*/) {
    // An edit outside a refill marks the definitions stale, so the next UpdateDefs asks the
    // dataset again. The counter is above zero while a refill runs, so its own additions neither
    // clear the mark nor reach DefChanged; onUpdate_ is called in either case.
    if (dataSet_ != nullptr && !dataSet_->ComponentState().Contains(csLoading) && internalUpdateCount_ == 0) {
        updated_ = false;
        dataSet_->DefChanged(this);
    }
    if (onUpdate_)
        onUpdate_(this);
}

void TDefCollection::UpdateDefs(const std::function<void()>& method) {
    if (updated_)
        return;
    // EndUpdate comes before the counter drops because it can trigger Update, which would then
    // take the refill for an edit. After an exception updated_ stays false, so the next call tries
    // again.
    ++internalUpdateCount_;
    BeginUpdate();
    try {
        method();
    } catch (...) {
        EndUpdate();
        --internalUpdateCount_;
        throw;
    }
    EndUpdate();
    --internalUpdateCount_;
    updated_ = true;
}

// ---------------------------------------------------------------------------------------
// TFieldDef

TFieldDef::TFieldDef(TCollection* collection) : TNamedItem(collection) {}

TFieldDef::TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType dataType, int size, bool required,
                     int fieldNo)
    : TNamedItem(nullptr) {
    // Filled before it joins the collection, so the collection hears of it once.
    SetName(name);
    // Members are written directly because each setter would call Changed. SetName has no
    // collection to search at this point, so it makes no duplicate check.
    dataType_ = dataType;
    size_ = size;
    precision_ = 0;
    fieldNo_ = fieldNo;
    if (required)
        attributes_.Include(faRequired);
    SetCollection(owner);
}

TFieldDef::~TFieldDef() = default;

void TFieldDef::SetDataType(TFieldType value) {
    dataType_ = value;
    Changed(false);
}
void TFieldDef::SetSize(int value) {
    size_ = value;
    Changed(false);
}
void TFieldDef::SetPrecision(int value) {
    precision_ = value;
    Changed(false);
}
void TFieldDef::SetAttributes(TFieldAttributes value) {
    attributes_ = value;
    Changed(false);
}
void TFieldDef::SetRequired(bool value) {
    if (value) {
        attributes_.Include(faRequired);
    } else {
        attributes_.Exclude(faRequired);
    }
    Changed(false);
}
void TFieldDef::SetInternalCalcField(bool value) {
    internalCalcField_ = value;
    Changed(false);
}

int TFieldDef::FieldNo() const {
    // An explicit positive number wins; otherwise the position counts from 1, so the third
    // definition, at index 2, is field 3.
    return fieldNo_ > 0 ? fieldNo_ : Index() + 1;
}

TFieldDefs* TFieldDef::ChildDefs() {
    // Created on first use; HasChildDefs() tests for children without creating the collection. The
    // children get the dataset of the enclosing collection, through which their field classes are
    // resolved.
    if (!childDefs_) {
        auto* parentDefs = dynamic_cast<TFieldDefs*>(Collection());
        childDefs_ =
            std::make_unique<TFieldDefs>(parentDefs != nullptr ? parentDefs->DataSet() : nullptr, this);
    }
    return childDefs_.get();
}

bool TFieldDef::HasChildDefs() const {
    return childDefs_ && childDefs_->Count() > 0;
}

TFieldDef* TFieldDef::ParentDef() const {
    auto* defs = dynamic_cast<TFieldDefs*>(Collection());
    return defs != nullptr ? defs->ParentDef() : nullptr;
}

TFieldClass TFieldDef::FieldClass() const {
    auto* defs = dynamic_cast<TFieldDefs*>(Collection());
    if (defs != nullptr && defs->DataSet() != nullptr)
        return defs->DataSet()->GetFieldClass(dataType_);
    return DefaultFieldClass(dataType_);
}

TField* TFieldDef::CreateField(TComponent* owner, TObjectField* parentField, const std::string& fieldName,
                               bool createChildren) {
    TFieldClass fieldClass = FieldClass();
    if (fieldClass == nullptr)
        DatabaseErrorFmt(SUnknownFieldType, {Name()});
    auto* defs = dynamic_cast<TFieldDefs*>(Collection());
    TField* result = fieldClass(owner);
    try {
        // The field is set up before it joins a dataset or list, so the inactive checks and the
        // duplicate check in SetFieldName do not apply yet. SetDataSet checks the name when it
        // links the field.
        result->SetSize(size_);
        result->SetFieldName(fieldName.empty() ? Name() : fieldName);
        result->SetRequired(attributes_.Contains(faRequired));
        result->SetReadOnly(attributes_.Contains(faReadonly));
        result->SetFieldType(dataType_);
        if (auto* bcd = dynamic_cast<TBCDField*>(result))
            bcd->SetPrecision(precision_);
        if (auto* string = dynamic_cast<TStringField*>(result)) {
#ifndef DORVANE_VCL4
            if (attributes_.Contains(faFixed))
                string->SetFixedChar(true);
#endif
            // A fixed-length string is recognised by its type or, where the attribute exists, by
            // faFixed.
            if (dataType_ == ftFixedChar)
                string->SetFixedChar(true);
        }
        if (internalCalcField_)
            result->SetFieldKind(fkInternalCalc);
        // A parent takes precedence over the collection's dataset: a child field goes into the
        // parent's list and takes the dataset from there.
        if (parentField != nullptr) {
            result->SetParentField(parentField);
        } else if (defs != nullptr) {
            result->SetDataSet(defs->DataSet());
        }
        // Children are created after the parent is linked, because SetParentField copies the
        // parent's dataset at that moment.
        if (auto* object = dynamic_cast<TObjectField*>(result);
            object != nullptr && createChildren && childDefs_) {
            for (int i = 0; i < childDefs_->Count(); ++i)
                childDefs_->Items(i)->CreateField(owner, object);
        }
    } catch (...) {
        // The caller gets either a finished field or an exception; the destructor also takes the
        // field out of the list it may have joined.
        delete result;
        throw;
    }
    return result;
}

void TFieldDef::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TFieldDef*>(source);
    if (other == nullptr) {
        TNamedItem::Assign(source);
        return;
    }
    // Holds back the collection's notifications while members are copied; the catch block balances
    // it. SetName comes first, so a name that collides with another in the collection raises
    // before anything else is copied.
    if (Collection() != nullptr)
        Collection()->BeginUpdate();
    try {
        SetName(other->Name());
        dataType_ = other->dataType_;
        size_ = other->size_;
        precision_ = other->precision_;
        attributes_ = other->attributes_;
        internalCalcField_ = other->internalCalcField_;
        fieldNo_ = other->fieldNo_;
        // Children are copied only when the source has some. Otherwise existing ones are cleared,
        // and no child collection is created just to stay empty.
        if (other->HasChildDefs()) {
            ChildDefs()->Assign(other->childDefs_.get());
        } else if (childDefs_) {
            childDefs_->Clear();
        }
    } catch (...) {
        if (Collection() != nullptr)
            Collection()->EndUpdate();
        throw;
    }
    if (Collection() != nullptr)
        Collection()->EndUpdate();
    Changed(false);
}

// ---------------------------------------------------------------------------------------
// TFieldDefs

TFieldDefs::TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef)
    : TDefCollection(dataSet, parentDef != nullptr ? static_cast<TPersistent*>(parentDef) : dataSet,
                     ItemClass<TFieldDef>()),
      parentDef_(parentDef) {}

TFieldDef* TFieldDefs::AddFieldDef() {
    return static_cast<TFieldDef*>(TCollection::Add());
}

void TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
    if (name.empty())
        DatabaseError(SFieldNameMissing, DataSet());
    BeginUpdate();
    try {
        TFieldDef* def = AddFieldDef();
        // The definition joins the collection before it has a name, so SetName can detect a
        // duplicate and raise. It is then deleted before EndUpdate, which keeps the unfinished
        // item out of the final notification.
        try {
            def->SetName(name);
            def->SetDataType(dataType);
            def->SetSize(size);
            def->SetRequired(required);
        } catch (...) {
            delete def;
            throw;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
    auto* result = static_cast<TFieldDef*>(FindItem(name));
    if (result == nullptr)
        DatabaseErrorFmt(SFieldNotFound, {name}, DataSet());
    return result;
}

void TFieldDefs::Update() {
    if (DataSet() == nullptr)
        return;
    UpdateDefs([this] { DataSet()->InitFieldDefs(); });
}

// ---------------------------------------------------------------------------------------
// TIndexDef

TIndexDef::TIndexDef(TCollection* collection) : TNamedItem(collection) {}

TIndexDef::TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields,
                     TIndexOptions options)
    : TNamedItem(nullptr) {
    SetName(name);
    fieldExpression_ = fields;
    options_ = options;
    SetCollection(owner);
}

std::string TIndexDef::Fields() const {
    // One string holds either field names or an expression, and ixExpression decides which.
    // Fields() and Expression() therefore never both return text.
    return options_.Contains(ixExpression) ? std::string() : fieldExpression_;
}

void TIndexDef::SetFields(const std::string& value) {
    fieldExpression_ = value;
    // Text that is not empty also switches the kind, here to a field list and in SetExpression to
    // an expression. Empty text leaves the flag alone but still replaces what was stored.
    if (!value.empty())
        options_.Exclude(ixExpression);
    Changed(false);
}

std::string TIndexDef::Expression() const {
    return options_.Contains(ixExpression) ? fieldExpression_ : std::string();
}

void TIndexDef::SetExpression(const std::string& value) {
    fieldExpression_ = value;
    if (!value.empty())
        options_.Include(ixExpression);
    Changed(false);
}

void TIndexDef::SetDescFields(const std::string& value) {
    descFields_ = value;
    Changed(false);
}
void TIndexDef::SetCaseInsFields(const std::string& value) {
    caseInsFields_ = value;
    Changed(false);
}
void TIndexDef::SetOptions(TIndexOptions value) {
    // Replacing the whole set can also flip ixExpression, and then the stored text appears under
    // the other getter.
    options_ = value;
    Changed(false);
}
void TIndexDef::SetSource(const std::string& value) {
    source_ = value;
    Changed(false);
}

void TIndexDef::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TIndexDef*>(source);
    if (other == nullptr) {
        TNamedItem::Assign(source);
        return;
    }
    SetName(other->Name());
    // Text and options are copied as stored, without the setters, so the text keeps the meaning
    // that ixExpression gave it in the source.
    fieldExpression_ = other->fieldExpression_;
    descFields_ = other->descFields_;
    caseInsFields_ = other->caseInsFields_;
    source_ = other->source_;
    options_ = other->options_;
    groupingLevel_ = other->groupingLevel_;
    Changed(false);
}

// ---------------------------------------------------------------------------------------
// TIndexDefs

TIndexDefs::TIndexDefs(TDataSet* dataSet) : TDefCollection(dataSet, dataSet, ItemClass<TIndexDef>()) {}

TIndexDef* TIndexDefs::AddIndexDef() {
    return static_cast<TIndexDef*>(TCollection::Add());
}

void TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
    // Checked here because the constructor names the item before it joins the collection, when
    // SetName has nothing to search. An empty name is also refused once an unnamed index exists.
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt(SDuplicateIndexName, {name}, DataSet());
    new TIndexDef(this, name, fields, options);
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
    auto* result = static_cast<TIndexDef*>(FindItem(name));
    if (result == nullptr)
        DatabaseErrorFmt(SIndexNotFound, {name}, DataSet());
    return result;
}

void TIndexDefs::Update() {
    if (DataSet() == nullptr)
        return;
    UpdateDefs([this] { DataSet()->UpdateIndexDefs(); });
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& fields) {
    // Passing false does not exclude case-insensitive indexes; it only stops requiring them.
    TIndexDef* result = GetIndexForFields(fields, false);
    if (result == nullptr)
        DatabaseErrorFmt(SNoIndexForFields, {fields}, DataSet());
    return result;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
    Update();
    const size_t length = fields.size();
    // The first pass wants the same field list, the second takes an index that merely starts with
    // it, so an exact index wins whatever its position. Field order counts, while the case of the
    // names does not.
    for (bool exact : {true, false}) {
        for (int i = 0; i < Count(); ++i) {
            TIndexDef* def = Items(i);
            TIndexOptions options = def->Options();
            if (options.Contains(ixDescending) || options.Contains(ixExpression))
                continue;
            if (caseInsensitive && !options.Contains(ixCaseInsensitive))
                continue;
            const std::string defFields = def->Fields();
            // For the fields A;B the length is 3. An index on A;B;C matches in the second pass
            // because its first 3 characters agree and a semicolon follows; one on A;BC has a C in
            // that place and is passed over.
            if (exact) {
                if (AnsiCompareText(fields, defFields) == 0)
                    return def;
            } else if (defFields.size() >= length &&
                       AnsiCompareText(fields, defFields.substr(0, length)) == 0 &&
                       (defFields.size() == length || defFields[length] == ';')) {
                return def;
            }
        }
    }
    return nullptr;
}

}  // namespace vcl
