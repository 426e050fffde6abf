#pragma once
// The palette the screens' style sheets name, as "@define-color name value;" lines: the fixed
// colours, the brand colour with its inks, both themes' layer colours and the colours made
// readable on them (prefixed light_ and dark_), and the screens' own colours. Built from the
// colours in force now (helper/ZelmarTheme.cpp); app_widgets/screen_style loads it with the
// screens' sheets.

#include <string>

namespace till {

std::string paletteCss();

}  // namespace till
