// The Boolean, date and time, binary, blob and object field classes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vcl/DataSet.h"
#include "vcl/Fields.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    SetDataType(ftBoolean);
    SetDisplayValues("");
}

// The list names the true text first, while textValues_ is indexed by the value, 0 for false and 1
// for true. "Yes;No" gives textValues_[1] = "Yes" and textValues_[0] = "No". An empty list falls
// back to the two standard texts.
void TBooleanField::SetDisplayValues(const std::string& value) {
    displayValues_ = value;
    if (value.empty()) {
        textValues_[0] = STextFalse;
        textValues_[1] = STextTrue;
    } else {
        size_t separator = value.find(';');
        textValues_[1] = value.substr(0, separator);
        // Without a separator the false text stays empty, and SetAsStringImpl then takes an empty
        // string to mean False. Only the first separator splits, so a second one becomes part of
        // the false text.
        textValues_[0] = separator == std::string::npos ? std::string() : value.substr(separator + 1);
    }
    PropertyChanged(true);
}

bool TBooleanField::GetAsBoolean() const {
    int16_t data = 0;
    // A null field reads as false here; GetAsVariant keeps null and false apart.
    return GetData(&data) && data != 0;
}

// True is written as 1: the engine reads the low byte of the 2-byte form.
void TBooleanField::SetAsBooleanImpl(bool value) {
    int16_t data = value ? 1 : 0;
    SetData(&data);
}

std::string TBooleanField::GetAsString() const {
    int16_t data = 0;
    if (!GetData(&data))
        return {};
    return textValues_[data != 0 ? 1 : 0];
}

void TBooleanField::SetAsStringImpl(const std::string& value) {
    if (value.empty()) {
        // An empty string is a value if one of the texts is itself empty. With "Yes" alone as the
        // display values it stores False, with ";No" it stores True, and with both texts filled it
        // makes the field null.
        if (textValues_[0].empty()) {
            SetAsBooleanImpl(false);
        } else if (textValues_[1].empty()) {
            SetAsBooleanImpl(true);
        } else {
            Clear();
        }
        return;
    }
    // A prefix of either text will do ("T", "fal").
    auto matches = [&](const std::string& text) {
        // The text is cut to the length of the input before the comparison, which ignores case.
        // Input longer than the text is compared with the whole text and so does not match.
        return AnsiCompareText(value, text.substr(0, value.size())) == 0;
    };
    // The false text is tried first, so a prefix shared by both texts stores False: with
    // "True;Trivial", the input "Tr" matches "Trivial".
    if (matches(textValues_[0])) {
        SetAsBooleanImpl(false);
    } else if (matches(textValues_[1])) {
        SetAsBooleanImpl(true);
    } else {
        DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
    }
}

Variant TBooleanField::GetAsVariant() const {
    int16_t data = 0;
    return GetData(&data) ? Variant(data != 0) : Null();
}

void TBooleanField::SetVarValue(const Variant& value) {
    SetAsBooleanImpl(value.AsBoolean());
}

int TBooleanField::GetDefaultWidth() const {
    // The longer text sets the width, so "Yes;No" gives 3. A change of the display values changes
    // this result too.
    return static_cast<int>(std::max(textValues_[0].size(), textValues_[1].size()));
}

// ---------------------------------------------------------------------------------------
// Dates and times

void DateTimeToNative(TFieldType dataType, TDateTime value, void* buffer) {
    // The time stamp splits the value into a day number and the milliseconds since midnight. A
    // date field stores just the first and a time field just the second, each in 4 bytes; other
    // types store both as one 8-byte double of milliseconds. The buffer must have room for the
    // form chosen by dataType.
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    switch (dataType) {
        case ftDate: {
            int32_t date = stamp.Date;
            std::memcpy(buffer, &date, sizeof date);
            break;
        }
        case ftTime: {
            // A time of 06:00 is the day fraction 0.25 and is stored as 21600000 milliseconds.
            int32_t time = stamp.Time;
            std::memcpy(buffer, &time, sizeof time);
            break;
        }
        default: {
            double msecs = TimeStampToMSecs(stamp);
            std::memcpy(buffer, &msecs, sizeof msecs);
            break;
        }
    }
}

// Reverses DateTimeToNative and must choose the same layout for each type, or the bytes are read
// as the wrong kind of number.
TDateTime NativeToDateTime(TFieldType dataType, const void* buffer) {
    TTimeStamp stamp;
    switch (dataType) {
        case ftDate: {
            std::memcpy(&stamp.Date, buffer, sizeof stamp.Date);
            stamp.Time = 0;
            break;
        }
        case ftTime: {
            std::memcpy(&stamp.Time, buffer, sizeof stamp.Time);
            // DateDelta is the day number of TDateTime zero, so the result has no date part and is
            // just the fraction of the day.
            stamp.Date = DateDelta;
            break;
        }
        default: {
            double msecs = 0;
            std::memcpy(&msecs, buffer, sizeof msecs);
            stamp = MSecsToTimeStamp(msecs);
            break;
        }
    }
    return TimeStampToDateTime(stamp);
}

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
    // The data type also selects the record layout in DateTimeToNative and NativeToDateTime.
    // TDateField and TTimeField replace it in their own constructors, which run after this one.
    SetDataType(ftDateTime);
}

void TDateTimeField::SetDisplayFormat(const std::string& value) {
    if (displayFormat_ != value) {
        displayFormat_ = value;
        PropertyChanged(false);
    }
}

bool TDateTimeField::GetValue(TDateTime& value) const {
    // Eight bytes hold the largest native form; date and time fields use the first four.
    alignas(8) unsigned char data[8] = {};
    // On null the caller's value is left untouched, so the callers decide what null means: empty
    // text, 0 or a null Variant.
    if (!GetData(data))
        return false;
    value = NativeToDateTime(DataType(), data);
    return true;
}

std::string TDateTimeField::DefaultFormat() const {
    return "c";
}

TDateTime TDateTimeField::ParseText(const std::string& text) const {
    return StrToDateTime(text);
}

void TDateTimeField::GetText(std::string& text, bool displayText) const {
    TDateTime value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    // The display format applies only to display text. Edit text uses DefaultFormat, the form that
    // goes with ParseText, so a decorative display format does not get in the way of typing a
    // value back in.
    text = FormatDateTime(displayText && !displayFormat_.empty() ? displayFormat_ : DefaultFormat(), value);
}

std::string TDateTimeField::GetAsString() const {
    std::string text;
    // Asks for the edit text, so the string does not depend on the display format.
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsStringImpl(const std::string& value) {
    if (value.empty()) {
        Clear();
    } else {
        // ParseText decides what input is accepted: date and time here, a date alone in
        // TDateField, a time alone in TTimeField.
        SetAsDateTimeImpl(ParseText(value));
    }
}

TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime value = 0;
    // Null reads as 0, which is also a valid date and time. Use GetAsVariant to tell the two
    // apart.
    return GetValue(value) ? value : 0;
}

void TDateTimeField::SetAsDateTimeImpl(TDateTime value) {
    alignas(8) unsigned char data[8] = {};
    DateTimeToNative(DataType(), value, data);
    SetData(data);
}

double TDateTimeField::GetAsFloat() const {
    // The number is the TDateTime itself, counted in days, so 1.5 is noon of day 1. SetAsFloatImpl
    // takes the same unit.
    return GetAsDateTime();
}
void TDateTimeField::SetAsFloatImpl(double value) {
    SetAsDateTimeImpl(value);
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime value = 0;
    return GetValue(value) ? VarFromDateTime(value) : Null();
}

void TDateTimeField::SetVarValue(const Variant& value) {
    SetAsDateTimeImpl(VarToDateTime(value));
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftDate);
}
std::string TDateField::DefaultFormat() const {
    return FormatSettings.ShortDateFormat;
}
TDateTime TDateField::ParseText(const std::string& text) const {
    return StrToDate(text);
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
    SetDataType(ftTime);
}
std::string TTimeField::DefaultFormat() const {
    return FormatSettings.LongTimeFormat;
}
TDateTime TTimeField::ParseText(const std::string& text) const {
    return StrToTime(text);
}

// ---------------------------------------------------------------------------------------
// Binary fields

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}

void TBinaryField::CheckTypeSize(int value) const {
    // The upper limit keeps each permitted size within the 2-byte length that TVarBytesField
    // stores in front of its data.
    if (value < 1 || value > UINT16_MAX)
        DatabaseError(SInvalidFieldSize);
}

std::string TBinaryField::GetAsString() const {
    std::string bytes;
    // The string is a container of raw bytes and may hold zeros; null gives an empty string.
    return ReadBytes(bytes) ? bytes : std::string();
}

void TBinaryField::SetAsStringImpl(const std::string& value) {
    WriteBytes(value);
}

Variant TBinaryField::GetAsVariant() const {
    std::string bytes;
    if (!ReadBytes(bytes))
        return Null();
    // The upper bound is inclusive, so 16 bytes give the bounds 0 to 15. A value of no bytes gives
    // 0 to -1, an empty array and not Null.
    Variant result = VarArrayCreate({0, static_cast<int>(bytes.size()) - 1}, varByte);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast to unsigned char keeps bytes above 127 from turning into negative elements.
        result.PutElement(static_cast<int>(i), static_cast<unsigned char>(bytes[i]));
    }
    return result;
}

void TBinaryField::SetVarValue(const Variant& value) {
    // Accepts a string, whose bytes are taken as they are, or an array of one dimension. Any other
    // value raises an error before the record is touched.
    if (!value.IsArray()) {
        if (!VarIsStr(value))
            DatabaseErrorFmt(SInvalidVarByteArray, {DisplayName()});
        WriteBytes(value.AsString());
        return;
    }
    if (value.DimCount() != 1)
        DatabaseErrorFmt(SInvalidVarByteArray, {DisplayName()});
    std::string bytes;
    // Runs over the array's own bounds, since the lower one need not be 0. Each element keeps its
    // low 8 bits, so 255 stays 255 and 256 becomes 0.
    for (int i = value.LowBound(1); i <= value.HighBound(1); ++i) {
        bytes.push_back(static_cast<char>(value[i].AsInteger() & 0xFF));
    }
    WriteBytes(bytes);
}

void TBinaryField::GetText(std::string& text, bool /*displayText*/) const {
    // The raw bytes are not shown: display and edit text are both the class description, for a
    // null field as well.
    text = GetClassDesc();
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftBytes);
    TField::SetSize(16);
}

bool TBytesField::ReadBytes(std::string& bytes) const {
    // GetData fills the whole fixed width, so the buffer must hold Size bytes. The result has that
    // length too, including trailing zeros.
    std::vector<char> buffer(static_cast<size_t>(Size()), '\0');
    if (!GetData(buffer.data()))
        return false;
    bytes.assign(buffer.data(), buffer.size());
    return true;
}

void TBytesField::WriteBytes(const std::string& bytes) {
    std::vector<char> buffer(static_cast<size_t>(Size()), '\0');
    // Longer input is cut to Size and shorter input is padded with zeros. With a size of 16, "abc"
    // is stored as 3 bytes and 13 zeros and reads back as 16 bytes.
    std::memcpy(buffer.data(), bytes.data(), std::min(bytes.size(), buffer.size()));
    SetData(buffer.data());
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
    SetDataType(ftVarBytes);
    TField::SetSize(16);
}

bool TVarBytesField::ReadBytes(std::string& bytes) const {
    // The record form is a 2-byte length followed by Size bytes of data, hence the 2 extra bytes
    // here and in WriteBytes.
    std::vector<char> buffer(static_cast<size_t>(Size()) + 2, '\0');
    if (!GetData(buffer.data()))
        return false;
    uint16_t length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    // A stored length above the field size is cut down, since the assign below would otherwise
    // read past the buffer: with a size of 16, a length of 40 becomes 16.
    length = static_cast<uint16_t>(std::min<int>(length, Size()));
    bytes.assign(buffer.data() + 2, length);
    return true;
}

void TVarBytesField::WriteBytes(const std::string& bytes) {
    std::vector<char> buffer(static_cast<size_t>(Size()) + 2, '\0');
    // The length is cut to Size before it is stored, so the prefix matches the bytes copied. "abc"
    // stores a length of 3 and reads back as 3 bytes, without the padding of TBytesField.
    auto length = static_cast<uint16_t>(std::min(bytes.size(), static_cast<size_t>(Size())));
    std::memcpy(buffer.data(), &length, sizeof length);
    std::memcpy(buffer.data() + 2, bytes.data(), length);
    SetData(buffer.data());
}

// ---------------------------------------------------------------------------------------
// Blob fields

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
    SetDataType(ftBlob);
}

void TBlobField::CheckTypeSize(int value) const {
    if (value < 0)
        DatabaseError(SInvalidFieldSize);
}

void TBlobField::SetFieldType(TFieldType value) {
    // Types that are not blobs are ignored without an error, and the field keeps its type.
    if (IsBlobFieldType(value) || value == ftOraBlob || value == ftOraClob)
        SetDataType(value);
}

void TBlobField::SetModified(bool value) {
    modified_ = value;
}

namespace {

std::unique_ptr<TStream> OpenBlob(const TBlobField* field, TBlobStreamMode mode) {
    // Blob data is reached through the dataset, so a field without one raises an error here
    // instead of following a null pointer. The caller owns the stream and ends the access by
    // destroying it.
    if (field->DataSet() == nullptr)
        DatabaseErrorFmt(SDataSetMissing, {field->DisplayName()});
    // The cast is needed because CreateBlobStream takes a field it may change, while readers such
    // as BlobSize are const.
    std::unique_ptr<TStream> stream =
        field->DataSet()->CreateBlobStream(const_cast<TBlobField*>(field), mode);
    if (!stream)
        DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), "Blob"});
    return stream;
}

}  // namespace

bool TBlobField::GetIsNull() const {
    if (modified_) {
        // What was written is not in the record yet: ask the stream.
        return OpenBlob(this, bmRead)->Size() == 0;
    }
    return TField::GetIsNull();
}

int TBlobField::BlobSize() const {
    return static_cast<int>(OpenBlob(this, bmRead)->Size());
}

std::string TBlobField::GetAsString() const {
    std::unique_ptr<TStream> stream = OpenBlob(this, bmRead);
    std::string result(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    int64_t read = result.empty() ? 0 : stream->Read(result.data(), static_cast<int64_t>(result.size()));
    // A stream may deliver fewer bytes than its size promised. The string shrinks to what was
    // read, and a negative result counts as nothing.
    result.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    return result;
}

void TBlobField::SetAsStringImpl(const std::string& value) {
    // The stream is opened even for an empty value: opening for write discards the old contents,
    // so an empty string empties the blob.
    std::unique_ptr<TStream> stream = OpenBlob(this, bmWrite);
    if (!value.empty())
        stream->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

void TBlobField::Clear() {
    // The returned stream is destroyed at the end of the statement with nothing written, which
    // leaves the blob empty.
    OpenBlob(this, bmWrite);
}

void TBlobField::LoadFromStream(TStream* stream) {
    std::unique_ptr<TStream> blob = OpenBlob(this, bmWrite);
    // A count of 0 tells CopyFrom to copy the whole source from its start, whatever its current
    // position.
    blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream* stream) const {
    std::unique_ptr<TStream> blob = OpenBlob(this, bmRead);
    if (blob->Size() > 0)
        stream->CopyFrom(blob.get(), 0);
}

void TBlobField::Assign(TPersistent* source) {
    if (auto* blob = dynamic_cast<TBlobField*>(source)) {
        // The copy goes through memory, so the source's read stream is closed before
        // LoadFromStream opens the write stream. A field assigned to itself is thus read in full
        // before its contents are replaced.
        TMemoryStream buffer;
        blob->SaveToStream(&buffer);
        buffer.SetPosition(0);
        LoadFromStream(&buffer);
        return;
    }
    // Takes the lines as one text. Any other source, a null pointer included, goes on to
    // TField::Assign.
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        SetAsStringImpl(strings->Text());
        return;
    }
    TField::Assign(source);
}

Variant TBlobField::GetAsVariant() const {
    if (IsNull())
        return Null();
    return Variant(GetAsString());
}

void TBlobField::SetVarValue(const Variant& value) {
    if (value.IsArray()) {
        std::string bytes;
        // Elements are reduced to their low 8 bits, as in TBinaryField::SetVarValue. Values that
        // are not arrays are stored as their text.
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i) {
            bytes.push_back(static_cast<char>(value[i].AsInteger() & 0xFF));
        }
        SetAsStringImpl(bytes);
    } else {
        SetAsStringImpl(VarToStr(value));
    }
}

void TBlobField::GetText(std::string& text, bool /*displayText*/) const {
    text = GetClassDesc();
}

void TBlobField::FreeBuffers() {
    // The flag is cleared after CloseBlob, so GetIsNull goes back to asking the record. An
    // unmodified field does not touch its dataset here.
    if (modified_) {
        DataSet()->CloseBlob(this);
        modified_ = false;
    }
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftMemo);
    SetTransliterate(true);
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) {
    SetDataType(ftGraphic);
}

// ---------------------------------------------------------------------------------------
// Object fields

TObjectField::TObjectField(TComponent* owner) : TField(owner), fields_(std::make_unique<TFields>(nullptr)) {}

TObjectField::~TObjectField() {
    // Destroys the child list while the rest of this object still exists.
    fields_.reset();
}

int TObjectField::FieldCount() const {
    return fields_->Count();
}

std::string TObjectField::GetAsString() const {
    return GetClassDesc();
}

Variant TObjectField::GetAsVariant() const {
    // An object without children gives Null, not an empty array.
    if (fields_->Count() == 0)
        return Null();
    Variant result = VarArrayCreate({0, fields_->Count() - 1}, varVariant);
    // Children are stored in list order at indexes from 0, so three fields fill 0 to 2. Each
    // element is a Variant and can hold a different type, or Null.
    for (int i = 0; i < fields_->Count(); ++i)
        result.PutElement(i, fields_->Fields(i)->Value());
    return result;
}

TADTField::TADTField(TComponent* owner) : TObjectField(owner) {
    SetDataType(ftADT);
}
TArrayField::TArrayField(TComponent* owner) : TObjectField(owner) {
    SetDataType(ftArray);
}
TDataSetField::TDataSetField(TComponent* owner) : TObjectField(owner) {
    SetDataType(ftDataSet);
}
TReferenceField::TReferenceField(TComponent* owner) : TDataSetField(owner) {
    // Runs after the TDataSetField constructor and replaces the ftDataSet type set there.
    SetDataType(ftReference);
}

}  // namespace vcl
