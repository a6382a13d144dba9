// The samples' spin edit as a model: an edit that holds a whole number. Value reads the
// text (MinValue when it is not a number) and writes it kept within MinValue..MaxValue,
// unless both bounds are equal, which means no bounds. The up and down buttons step by
// Increment.
#pragma once

#include "vcl/StdCtrls.h"

namespace vcl {

class TSpinEdit : public TCustomEdit {
  public:
    explicit TSpinEdit(TComponent* owner);
    ~TSpinEdit() override;

    int Value() const;
    void SetValue(int value);
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    // The value kept within the bounds.
    int CheckValue(int value) const;
    // The user's up / down buttons.
    void StepUp() { SetValue(Value() + increment_); }
    void StepDown() { SetValue(Value() - increment_); }

  private:
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
};

}  // namespace vcl
