#pragma once
// A wrapped title of at most a few lines, cut with an ellipsis, for a place whose width is
// given (a card, a tile). It asks for no more width than an ellipsis and measures its height
// with the very layout it draws: a plain wrapped label lays its text out four times for every
// new text, which is most of the cost of refilling a card.

#include <gtkmm.h>

namespace till {

// A managed label; its text is set with set_text as with any label.
Gtk::Label* wrappedTitleLabel(int lines);

}  // namespace till
