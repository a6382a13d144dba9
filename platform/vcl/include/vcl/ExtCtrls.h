// The radio group as a model: a captioned group of radio buttons, one per item, of
// which at most one is chosen. A change of ItemIndex fires OnClick, also when the
// program sets it (never while the group is read from a form). Beside it the bevel and
// the image, which only show: a frame and a picture kept as its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

class TRadioGroup : public TWinControl {
  public:
    explicit TRadioGroup(TComponent* owner);
    ~TRadioGroup() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* value) { items_->Assign(value); }
    // -1: none chosen. A value out of range raises EListError.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    int Columns() const { return columns_; }
    void SetColumns(int value) { columns_ = value < 1 ? 1 : value; }
    void Loaded() override;

  private:
    void ItemsChanged();
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
DORVANE_ENUM_INFO(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer);
enum TBevelStyle { bsLowered, bsRaised };
DORVANE_ENUM_INFO(TBevelStyle, bsLowered, bsRaised);

class TBevel : public TGraphicControl {
  public:
    explicit TBevel(TComponent* owner);
    ~TBevel() override;
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape value) { shape_ = value; }
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle value) { style_ = value; }

  private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// A picture as a form stores it ("Data": the graphic's class name as a short string,
// then its bytes). The bytes are kept as they are; nothing here decodes them.
class TPicture : public TPersistent {
  public:
    TPicture() = default;
    ~TPicture() override;
    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;

    // "TBitmap", "TIcon" ...; empty for no picture.
    const std::string& GraphicClass() const { return graphicClass_; }
    const std::vector<uint8_t>& Data() const { return data_; }
    void SetGraphic(const std::string& graphicClass, std::vector<uint8_t> data);
    bool Empty() const { return graphicClass_.empty(); }

  private:
    std::string graphicClass_;
    std::vector<uint8_t> data_;
};

class TImage : public TGraphicControl {
  public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(TPicture* value) { picture_->Assign(value); }
    bool Center() const { return center_; }
    void SetCenter(bool value) { center_ = value; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value) { stretch_ = value; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value) { autoSize_ = value; }

  private:
    std::unique_ptr<TPicture> picture_;
    bool center_ = false;
    bool stretch_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

}  // namespace vcl
