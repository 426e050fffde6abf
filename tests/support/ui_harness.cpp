/*
 * Finds widgets by walking the GTK tree and drives them with synthetic X input, so events take the
 * route through the X server and GDK that a user's would. Input functions first settle the loop,
 * then turn widget coordinates into screen coordinates, send the event through XTest, and settle
 * again so its effects are visible to the caller. GTK must be initialised first, and a window must
 * be shown and focused before keys can reach it. Failures such as an unmapped target or an unknown
 * key throw.
 */
#include "support/ui_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <stdexcept>
#include <thread>

#include "platform/async/loop.h"

namespace till::test {
namespace {

Display* xDisplay() {
  auto* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) throw std::runtime_error("the tests need an X11 display");
  return gdk_x11_display_get_xdisplay(display);
}

// Adds the parent before its children, which gives the searches their depth-first order.
// gtk_container_forall also visits internal children, which a plain child listing leaves out.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { collect(child, *static_cast<std::vector<GtkWidget*>*>(data)); },
        &out);
  }
}

std::vector<Gtk::Widget*> allWidgets(Gtk::Widget& root) {
  std::vector<GtkWidget*> raw;
  collect(root.gobj(), raw);
  std::vector<Gtk::Widget*> out;
  for (GtkWidget* w : raw) out.push_back(Glib::wrap(w));
  return out;
}

// Turns a timeout into an exception that names what was awaited, so a stuck wait does not pass
// unnoticed.
void waitFor(const std::function<bool()>& pred, const char* what) {
  if (!runUntil(pred, std::chrono::seconds(5)))
    throw std::runtime_error(std::string("timed out waiting for ") + what);
}

}  // namespace

bool initGtk() {
  // The static initialiser runs once, and its result is kept, so a failed first attempt is not
  // retried.
  static bool ok = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // GTK was started through its C function, so gtkmm's type registration has to be done
    // separately; Glib::wrap needs it to build the right C++ class, and the dynamic_casts in this
    // harness depend on that.
    Gtk::Main::init_gtkmm_internals();
    // Animations on or off must not change what the tests see.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    return true;
  }();
  return ok;
}

TestWindow::TestWindow(int width, int height) {
  window_.set_default_size(width, height);
  window_.move(0, 0);
}

TestWindow::~TestWindow() {
  window_.hide();
  // Lets the X server and GTK finish the hiding before the window member is destroyed.
  settle();
}

void TestWindow::showAndFocus() {
  window_.show_all();
  // X refuses the focus to a window that is not viewable, so mapping has to be complete before
  // XSetInputFocus.
  waitFor([&] { return window_.get_mapped() && window_.get_window(); }, "the window to map");
  Display* display = xDisplay();
  settle();
  // Without a window manager nobody gives the window the keyboard: take it.
  XSetInputFocus(display, gdk_x11_window_get_xid(window_.get_window()->gobj()), RevertToParent, CurrentTime);
  XSync(display, False);
  waitFor([&] { return window_.has_toplevel_focus(); }, "the window to take the focus");
  settle();
}

Gtk::Widget* findByName(Gtk::Widget& root, std::string_view name) {
  for (Gtk::Widget* w : allWidgets(root)) {
    if (w->get_name() == Glib::ustring(name.data(), name.size())) return w;
  }
  return nullptr;
}

Gtk::Widget* findShownByName(Gtk::Widget& root, std::string_view name) {
  for (Gtk::Widget* w : allWidgets(root)) {
    if (w->get_name() != Glib::ustring(name.data(), name.size())) continue;
    bool shown = true;
    // The walk checks root itself and then stops, so a hidden ancestor above root does not matter.
    // The child-visible flag catches pages that a stack keeps unmapped although they are marked
    // visible.
    for (Gtk::Widget* up = w; up && shown; up = up == &root ? nullptr : up->get_parent())
      shown = up->get_visible() && up->get_child_visible();
    if (shown) return w;
  }
  return nullptr;
}

std::vector<Gtk::Widget*> findAllByName(Gtk::Widget& root, std::string_view name) {
  std::vector<Gtk::Widget*> out;
  for (Gtk::Widget* w : allWidgets(root)) {
    if (w->get_name() == Glib::ustring(name.data(), name.size())) out.push_back(w);
  }
  return out;
}

std::string textOf(Gtk::Widget& widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) return label->get_text();
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) return button->get_label();
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) return entry->get_text();
  return {};
}

Gtk::Widget* findByText(Gtk::Widget& root, std::string_view text) {
  for (Gtk::Widget* w : allWidgets(root)) {
    // Entries are left out although textOf can read them, so typed text is not mistaken for a
    // label.
    if ((dynamic_cast<Gtk::Label*>(w) || dynamic_cast<Gtk::Button*>(w)) && textOf(*w) == text) return w;
  }
  return nullptr;
}

bool isShown(Gtk::Widget& widget) { return widget.get_mapped(); }

// Walks down from the widget and stops at an unmapped one, skipping its whole branch. A button
// that was never given a widget name is reported by its type name, and an empty result means no
// such button was found.
std::vector<std::string> unnamedIconButtons(Gtk::Widget& widget) {
  std::vector<std::string> out;
  if (!widget.get_mapped()) return out;
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    Glib::RefPtr<Atk::Object> accessible = button->get_accessible();
    if (!accessible || accessible->get_name().empty()) out.push_back(button->get_name());
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children())
      for (const std::string& name : unnamedIconButtons(*child)) out.push_back(name);
  return out;
}

// Layout normally waits for the next tick of the frame clock; tests run it now.
void layOutNow() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) gtk_container_check_resize(GTK_CONTAINER(l->data));
  }
  // Only the list belongs to the caller; the windows in it do not, so they are not released.
  g_list_free(toplevels);
}

void settle() {
  Display* display = xDisplay();
  GMainContext* context = g_main_context_default();
  // One pass is not enough, because handling events can queue a layout and a layout can cause new
  // X traffic. The short sleep gives the server time to answer before the next round.
  for (int round = 0; round < 3; ++round) {
    XSync(display, False);
    while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
    layOutNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Handles what the last round's layout and sleep brought in.
  XSync(display, False);
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
}

namespace {

// Moves the pointer to a point relative to the widget's top left, and lets the loop see it.
void movePointer(Gtk::Widget& widget, int x, int y) {
  auto* top = widget.get_toplevel();
  int tx = 0, ty = 0;
  // Two steps lead to screen coordinates: widget to toplevel, then the toplevel's origin. With a
  // widget at (10, 40) in a window at (0, 0), the point (5, 5) becomes (15, 45).
  widget.translate_coordinates(*top, x, y, tx, ty);
  int ox = 0, oy = 0;
  top->get_window()->get_origin(ox, oy);
  XTestFakeMotionEvent(xDisplay(), -1, ox + tx, oy + ty, CurrentTime);
  XSync(xDisplay(), False);
  settle();
}

}  // namespace

void clickAt(Gtk::Widget& widget, int x, int y) {
  // Settling comes before the mapped check, so a widget whose showing is still pending gets its
  // chance to appear.
  settle();
  if (!widget.get_mapped()) throw std::runtime_error("cannot click a widget that is not shown");
  movePointer(widget, x, y);
  Display* display = xDisplay();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  settle();
}

void drag(Gtk::Widget& widget, int fromX, int fromY, int toX, int toY, int steps,
          const std::function<void()>& afterStep) {
  settle();
  if (!widget.get_mapped()) throw std::runtime_error("cannot drag on a widget that is not shown");
  movePointer(widget, fromX, fromY);
  XTestFakeButtonEvent(xDisplay(), 1, True, CurrentTime);
  XSync(xDisplay(), False);
  settle();
  // Multiplying before dividing keeps the rounding from adding up, and the last move lands exactly
  // on the target: 0 to 10 in 4 steps gives 2, 5, 7, 10. With zero steps the button is pressed and
  // released at the start point.
  for (int step = 1; step <= steps; ++step) {
    movePointer(widget, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
    if (afterStep) afterStep();
  }
  XTestFakeButtonEvent(xDisplay(), 1, False, CurrentTime);
  XSync(xDisplay(), False);
  settle();
}

void click(Gtk::Widget& widget) {
  settle();
  clickAt(widget, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2);
}

void wheel(Gtk::Widget& widget, bool down, int notches) {
  settle();
  if (!widget.get_mapped()) throw std::runtime_error("cannot scroll over a widget that is not shown");
  movePointer(widget, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2);
  Display* display = xDisplay();
  // X reports the wheel as buttons 4 (up) and 5 (down).
  const unsigned int button = down ? 5 : 4;
  // Each notch is a press and release of its own, settled before the next, so handlers see them
  // one at a time.
  for (int i = 0; i < notches; ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    settle();
  }
}

namespace {

void sendKeysym(KeySym sym) {
  Display* display = xDisplay();
  KeyCode code = XKeysymToKeycode(display, sym);
  // XKeysymToKeycode returns 0 when the current keyboard layout has no key for the symbol.
  if (code == 0) throw std::runtime_error("no key for keysym " + std::to_string(sym));
  // The shifted symbol of a key needs Shift held.
  bool shift =
      XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym;
  KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
  // Shift goes down before the key and up after it; for "A" on a US layout the key alone gives
  // "a", so Shift is held.
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
  XSync(display, False);
}

}  // namespace

void pressKey(std::string_view keysymName) {
  // XStringToKeysym needs a terminated string, which a string_view does not promise, hence the
  // copy.
  KeySym sym = XStringToKeysym(std::string(keysymName).c_str());
  if (sym == NoSymbol) throw std::runtime_error("unknown key " + std::string(keysymName));
  sendKeysym(sym);
  settle();
}

void typeText(std::string_view text) {
  // Printable ASCII characters have keysyms equal to their codes, for example "a" is 0x61, so the
  // byte can be used directly.
  for (unsigned char c : text) sendKeysym(c == ' ' ? XK_space : static_cast<KeySym>(c));
  settle();
}

unsigned long xidOf(Gtk::Window& window) {
  // The GDK window exists only once the widget is realised, so there is no id to return before
  // that.
  if (!window.get_window()) throw std::runtime_error("the window is not shown");
  return gdk_x11_window_get_xid(window.get_window()->gobj());
}

void screenshot(Gtk::Window& window, const std::string& pngPath) {
  // Pending drawing is handled first, because the picture is copied from the window as it stands.
  settle();
  auto gdkWindow = window.get_window();
  if (!gdkWindow) throw std::runtime_error("the window is not shown");
  auto pixbuf = Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height());
  pixbuf->save(pngPath, "png");
}

EndWatch::EndWatch(Gtk::Widget& widget) : object_(G_OBJECT(widget.gobj())) {
  // A weak reference does not keep the widget alive, so watching it cannot change whether it ends.
  g_object_weak_ref(object_, &EndWatch::onEnd, this);
}

EndWatch::~EndWatch() {
  // If the widget outlives the watch, the callback must be removed or it would later write into a
  // destroyed object. Once the widget has ended, object_ may dangle and must not be touched.
  if (!ended_) g_object_weak_unref(object_, &EndWatch::onEnd, this);
}

void EndWatch::onEnd(gpointer self, GObject*) { static_cast<EndWatch*>(self)->ended_ = true; }

}  // namespace till::test
