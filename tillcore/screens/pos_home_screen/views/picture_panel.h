#pragma once
// PicturePanel: a card's picture with its marks over it, each in the top corner at the start
// or at the end (one shown per corner at a time), or over the whole picture. It has no window and neither do
// the marks (an overlay gives
// every child over the picture a window of its own, and windows are what makes building, showing and
// refilling cards slow); it measures nothing but the picture, and a mark that is not shown is neither
// measured nor placed.

#include <gtkmm.h>

#include <vector>

namespace till {

// Where a mark stands over the picture.
enum class MarkPlace { topStart, topEnd, whole };

class PicturePanel : public Gtk::Container {
 public:
  PicturePanel();
  ~PicturePanel() override;

  void setPicture(Gtk::Widget& picture);
  // A mark starts not shown; showMark shows it or not without restyling anything (its
  // visibility stays, it is mapped or not).
  void addMark(Gtk::Widget& mark, MarkPlace place);
  void showMark(Gtk::Widget& mark, bool shown);
  // Places the marks not shown yet, so showing one later costs no new layout (while the page
  // waits).
  void placeHiddenMarks();

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Mark {
    Gtk::Widget* widget;
    MarkPlace place;
    bool placed = false;
    Gtk::Allocation placedIn;  // the panel's place when it was placed
  };
  bool placedHere(const Mark& mark) const;
  void placeMark(Mark& mark, const Gtk::Allocation& area);

  Gtk::Widget* picture_ = nullptr;
  std::vector<Mark> marks_;
};

}  // namespace till
