#pragma once
// The shared views, one header per family; this one brings them all.

#include "app_widgets/bars.h"
#include "app_widgets/dialogs.h"
#include "app_widgets/drawing.h"
#include "app_widgets/page_state.h"
#include "app_widgets/pictures.h"
#include "app_widgets/placeholders.h"
#include "app_widgets/screen_style.h"
