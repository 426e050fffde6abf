/*
 * Holds one picture with marks laid over it, in a GTK container that has no window of its own. The
 * picture alone decides the size the panel asks for, and marks are fitted into the area that
 * results, so showing or hiding one leaves the surroundings as they are. Each mark remembers the
 * panel area it was last placed in, which lets showMark skip a new layout while that area still
 * holds. placeHiddenMarks does this placing ahead of the first showing.
 */
#include "screens/pos_home_screen/views/picture_panel.h"

#include <algorithm>

namespace till {

PicturePanel::PicturePanel() {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

PicturePanel::~PicturePanel() = default;

void PicturePanel::setPicture(Gtk::Widget& picture) {
  picture_ = &picture;
  picture.set_parent(*this);
}

void PicturePanel::addMark(Gtk::Widget& mark, MarkPlace place) {
  marks_.push_back({&mark, place, false, {}});
  mark.set_parent(*this);
  // Hidden through the child flag, not hide(): the mark's own visible flag stays as it was, so
  // placeHiddenMarks can still measure and place it.
  mark.set_child_visible(false);
}

void PicturePanel::showMark(Gtk::Widget& mark, bool shown) {
  if (mark.get_child_visible() == shown) return;
  mark.set_child_visible(shown);
  if (!shown) return;
  // A mark coming into view needs its place unless it has it; nothing around the panel
  // changes size.
  auto at = std::find_if(marks_.begin(), marks_.end(), [&mark](const Mark& m) { return m.widget == &mark; });
  if (at != marks_.end() && !placedHere(*at)) queue_allocate();
}

void PicturePanel::placeHiddenMarks() {
  // GTK reports a width of 1 before the first allocation, and a place worked out from that would
  // be of no use.
  if (get_allocated_width() <= 1) return;
  const Gtk::Allocation area = get_allocation();
  for (Mark& mark : marks_) {
    if (mark.widget->get_visible() && !placedHere(mark)) placeMark(mark, area);
  }
}

// Position counts as well as size: without its own window the panel places children in its
// parent's coordinates. Moved from x 0 to x 220 at the same size, it needs its marks placed again.
bool PicturePanel::placedHere(const Mark& mark) const {
  const Gtk::Allocation area = get_allocation();
  return mark.placed && mark.placedIn.get_x() == area.get_x() && mark.placedIn.get_y() == area.get_y() &&
         mark.placedIn.get_width() == area.get_width() && mark.placedIn.get_height() == area.get_height();
}

GType PicturePanel::child_type_vfunc() const { return G_TYPE_NONE; }

void PicturePanel::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child it is given (a destroyed panel removes them all).
  std::vector<Gtk::Widget*> children;
  if (picture_) children.push_back(picture_);
  // Marks follow the picture so that GTK's default drawing paints them over it.
  for (const Mark& mark : marks_) children.push_back(mark.widget);
  for (Gtk::Widget* child : children) callback(child->gobj(), data);
}

void PicturePanel::on_add(Gtk::Widget* child) { addMark(*child, MarkPlace::topStart); }

void PicturePanel::on_remove(Gtk::Widget* child) {
  // Read before unparent(), which resets the child flag to true.
  const bool wasShown = child->get_visible() && child->get_child_visible();
  if (child == picture_) {
    picture_ = nullptr;
  } else {
    auto at =
        std::find_if(marks_.begin(), marks_.end(), [child](const Mark& m) { return m.widget == child; });
    if (at == marks_.end()) return;
    marks_.erase(at);
  }
  child->unparent();
  if (wasShown) queue_resize();
}

Gtk::SizeRequestMode PicturePanel::get_request_mode_vfunc() const {
  return picture_ ? picture_->get_request_mode() : Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void PicturePanel::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (picture_ && picture_->get_visible()) picture_->get_preferred_width(minimum, natural);
}

void PicturePanel::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (picture_ && picture_->get_visible()) picture_->get_preferred_height(minimum, natural);
}

void PicturePanel::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (picture_ && picture_->get_visible()) picture_->get_preferred_width_for_height(height, minimum, natural);
}

void PicturePanel::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (picture_ && picture_->get_visible()) picture_->get_preferred_height_for_width(width, minimum, natural);
}

void PicturePanel::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (picture_ && picture_->get_visible()) picture_->size_allocate(allocation);
  for (Mark& mark : marks_) {
    // A hidden mark keeps its old placedIn; if the area has changed since, placedHere fails and
    // showMark queues an allocation.
    if (mark.widget->get_visible() && mark.widget->get_child_visible()) placeMark(mark, allocation);
  }
}

void PicturePanel::placeMark(Mark& mark, const Gtk::Allocation& area) {
  int minimumWidth = 0, width = 0, minimumHeight = 0, height = 0;
  if (mark.place == MarkPlace::whole) {
    // Asked for its sizes first, as GTK wants of every child it allocates.
    mark.widget->get_preferred_width(minimumWidth, width);
    mark.widget->get_preferred_height_for_width(area.get_width(), minimumHeight, height);
    Gtk::Allocation whole = area;
    mark.widget->size_allocate(whole);
    mark.placed = true;
    mark.placedIn = area;
    return;
  }
  // At its natural size (its margins included), within the panel.
  mark.widget->get_preferred_width(minimumWidth, width);
  width = std::min(width, area.get_width());
  mark.widget->get_preferred_height_for_width(width, minimumHeight, height);
  // In an area at x 10 and 200 wide, a topEnd mark 40 wide starts at 10 + 200 - 40 = 170. One that
  // wants 240 is cut to 200 and starts at 10.
  Gtk::Allocation place(
      mark.place == MarkPlace::topEnd ? area.get_x() + area.get_width() - width : area.get_x(), area.get_y(),
      width, std::min(height, area.get_height()));
  mark.widget->size_allocate(place);
  mark.placed = true;
  mark.placedIn = area;
}

}  // namespace till
