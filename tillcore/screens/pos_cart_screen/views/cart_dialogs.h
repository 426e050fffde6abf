#pragma once
// The cart page's dialogs, on the shared dialog card. Each is given its data and a callback,
// calls it once with its result just before it closes itself, and calls nothing when closed
// otherwise.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppConstants/app_colors.h"
#include "platform/ui/navigator.h"

namespace till {

// "Apply discount to sale": an amount with a kind chooser ("Percent" first, "Fixed").
std::unique_ptr<Gtk::Widget> discountDialogBox(
    RouteContext& dialog, std::optional<Color> fillColor,
    std::function<void(std::string kind, std::string amount)> onApply);

// The hold note: "Hold Cart" hands the note over.
std::unique_ptr<Gtk::Widget> ShowHoldCartAlert(RouteContext& dialog,
                                               std::function<void(std::string note)> onHold);

// "Add New Custom Product": the two fields keep their text across openings (the page owns
// the buffers); "ADD" hands the valid name and price over.
std::unique_ptr<Gtk::Widget> customProductDialog(
    RouteContext& dialog, Glib::RefPtr<Gtk::EntryBuffer> name, Glib::RefPtr<Gtk::EntryBuffer> price,
    std::function<void(std::string name, std::string price)> onAdd);

}  // namespace till
