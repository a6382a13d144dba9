// The radio group and its description.
#include "vcl/ExtCtrls.h"

#include "ControlDescriptions.h"
#include "vcl/Streaming.h"

namespace vcl {

TRadioGroup::TRadioGroup(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 105);
    SetTabStop(true);
    // Watching the list lets the group pull itemIndex_ back when items are removed.
    items_->SetOnChange([this](TObject*) { ItemsChanged(); });
}

TRadioGroup::~TRadioGroup() = default;

// Valid values run from -1, for no selection, to Count() - 1: with three items 2 is accepted and 3
// throws. A changed value calls Click, so OnClick also runs when code sets the index, while
// setting the same value again does nothing.
void TRadioGroup::SetItemIndex(int value) {
    if (Reading()) {
        // The items may come later in the form; Loaded checks the index.
        itemIndex_ = value;
        return;
    }
    if (value < -1 || value >= items_->Count()) {
        throw EListError("List index out of bounds (" + std::to_string(value) + ")");
    }
    if (value == itemIndex_) {
        return;
    }
    itemIndex_ = value;
    Click();
}

// Moves an index past the end to the last item: with index 2 and three items, removing one gives
// 1, and clearing the list gives -1. It does not call Click. During reading the list may still be
// incomplete, so the index is left alone.
void TRadioGroup::ItemsChanged() {
    if (!Reading() && itemIndex_ >= items_->Count()) {
        itemIndex_ = items_->Count() - 1;
    }
}

// SetItemIndex stored the index unchecked during reading. One that does not fit the loaded items
// becomes -1 here, with neither an exception nor a Click.
void TRadioGroup::Loaded() {
    TWinControl::Loaded();
    if (itemIndex_ < -1 || itemIndex_ >= items_->Count()) {
        itemIndex_ = -1;
    }
}

const Published<TRadioGroup, TWinControl> kRadioGroupProps{
    WinControlPublished(clBtnFace, true),
    {
        Prop("Caption", &TControl::Caption, &TControl::SetCaption),
        Prop("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1),
        Prop("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1),
        Prop("Items", &TRadioGroup::Items, &TRadioGroup::SetItems),
    }};

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

TBevel::~TBevel() = default;

TPicture::~TPicture() = default;

void TPicture::Assign(TPersistent* source) {
    if (auto* picture = dynamic_cast<TPicture*>(source)) {
        graphicClass_ = picture->graphicClass_;
        data_ = picture->data_;
        return;
    }
    // A null source empties the picture. It has to be caught before the base call, as the cast
    // above fails for null too.
    if (source == nullptr) {
        graphicClass_.clear();
        data_.clear();
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::SetGraphic(const std::string& graphicClass, std::vector<uint8_t> data) {
    // DefineProperties writes the name's length in a single byte, so 255 is the longest name that
    // can be stored. The check precedes both assignments, so a refused call leaves the picture
    // unchanged.
    if (graphicClass.size() > 255) {
        throw EInvalidOperation("Graphic class name too long");
    }
    graphicClass_ = graphicClass;
    data_ = std::move(data);
}

// The binary form is one length byte, the class name, then the data: a name of 7 characters gives
// the byte 7, 7 name bytes and the graphic. The last argument reports something to write only when
// a class name is set.
void TPicture::DefineProperties(TFiler* filer) {
    filer->DefineBinaryProperty(
        "Data",
        [this](TStream* stream) {
            uint8_t length = 0;
            stream->ReadBuffer(&length, 1);
            std::string name(length, '\0');
            stream->ReadBuffer(name.data(), length);
            // The data carries no length of its own; it is everything left in the stream after the
            // name.
            std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size() - stream->Position()));
            stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            // Both fields are set only after all reads are done, so a read that throws leaves the
            // old picture intact.
            graphicClass_ = std::move(name);
            data_ = std::move(bytes);
        },
        [this](TStream* stream) {
            auto length = static_cast<uint8_t>(graphicClass_.size());
            stream->WriteBuffer(&length, 1);
            stream->WriteBuffer(graphicClass_.data(), length);
            stream->WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
        },
        !graphicClass_.empty());
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

const Published<TBevel, TGraphicControl> kBevelProps{
    Prop("Align", &TControl::Align, &TControl::SetAlign).Default(alNone),
    Prop("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox),
    Prop("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered),
    Prop("Visible", &TControl::Visible, &TControl::SetVisible).Default(true),
};

// The list is empty because the picture's content is stored through DefineProperties instead.
const Published<TPicture, void> kPictureProps{};

const Published<TImage, TGraphicControl> kImageProps{
    Prop("Align", &TControl::Align, &TControl::SetAlign).Default(alNone),
    Prop("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false),
    Prop("Center", &TImage::Center, &TImage::SetCenter).Default(false),
    Prop("Picture", &TImage::Picture, &TImage::SetPicture),
    Prop("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false),
    Prop("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false),
    Prop("Visible", &TControl::Visible, &TControl::SetVisible).Default(true),
    Prop("OnClick", &TControl::OnClick, &TControl::SetOnClick),
};

}  // namespace vcl
