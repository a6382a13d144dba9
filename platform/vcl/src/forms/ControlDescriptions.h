// Description lines that the control classes share (see Controls.cpp).
#pragma once

#include <vector>

#include "vcl/Controls.h"

namespace vcl {

// Color (with its default), Enabled, Font, HelpContext, Hint, ParentColor, ParentFont,
// ShowHint, Visible, OnClick.
std::vector<TPropInfo> ControlPublished(TColor color);
// Those, and TabOrder, TabStop (with its default), OnEnter, OnExit.
std::vector<TPropInfo> WinControlPublished(TColor color, bool tabStop);

}  // namespace vcl
