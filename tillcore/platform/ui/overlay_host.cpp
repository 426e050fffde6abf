/*
 * Keeps a sorted list of non-owning layer pointers beside the GTK overlay and uses it to place
 * children, stack them and filter the toplevel's keys. addLayer gives the caller the owning
 * pointer. A dying layer leaves the list through its host, and a dying host clears host_ in each
 * remaining layer, so either may go first. Progress is one number: it becomes opacity at once, or
 * a sliding rectangle in placeChild at the next allocation.
 */
#include "platform/ui/overlay_host.h"

#include <algorithm>

#include "platform/async/loop.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

constexpr char kHostKey[] = "till-overlay-host";
constexpr Millis kAnimationStep(16);

// Expects t in 0..1 and has zero slope at both ends, so motion starts and stops softly: 0.25 gives
// 0.0625 * 2.5 = 0.156, and 0.5 gives 0.5.
double easeInOut(double t) { return t * t * (3.0 - 2.0 * t); }

// No focus counts as outside. is_ancestor is false for the widget itself, hence the separate
// comparison.
bool isInside(Gtk::Widget* widget, Gtk::Widget& container) {
  return widget && (widget == &container || widget->is_ancestor(container));
}

}  // namespace

OverlayLayer::OverlayLayer(OverlayHost* host, std::unique_ptr<Gtk::Widget> widget, LayerOptions options,
                           unsigned long order)
    : host_(host),
      widget_(std::move(widget)),
      options_(std::move(options)),
      order_(order),
      progress_(std::clamp(options_.progress, 0.0, 1.0)) {}

// The layer leaves the overlay before the focus goes back. The weak pointer has made
// previousFocus_ null if that widget died meanwhile, and it must be unregistered here because it
// points at a field of this object. An unmapped widget is not given the focus.
OverlayLayer::~OverlayLayer() {
  if (host_) host_->removeLayer(this);
  if (previousFocus_) {
    GtkWidget* focus = previousFocus_;
    g_object_remove_weak_pointer(G_OBJECT(focus), reinterpret_cast<gpointer*>(&previousFocus_));
    previousFocus_ = nullptr;
    if (gtk_widget_get_mapped(focus)) gtk_widget_grab_focus(focus);
  }
}

void OverlayLayer::setProgress(double progress) {
  progress_ = std::clamp(progress, 0.0, 1.0);
  if (options_.placement == LayerPlacement::Fill || options_.placement == LayerPlacement::Center) {
    widget_->set_opacity(progress_);
  }
  if (host_) host_->overlay_.queue_resize();
}

// Progress is computed from elapsed time, not from counted steps, so a late wake-up skips ahead
// instead of stretching the animation. From 0 to 1 over 200 ms, 50 ms in gives 0.156. A duration
// of zero or less jumps straight to the target.
Task<> OverlayLayer::animateTo(double target, Millis duration) {
  unsigned mine = ++animation_;
  double from = progress_;
  std::int64_t start = clock().nowMs();
  for (;;) {
    std::int64_t elapsed = clock().nowMs() - start;
    if (duration.count() <= 0 || elapsed >= duration.count()) {
      setProgress(target);
      co_return;
    }
    setProgress(from + (target - from) * easeInOut(static_cast<double>(elapsed) / duration.count()));
    // The last step lands exactly on the end, so a notice's timings add up.
    co_await delay(std::min(kAnimationStep, Millis(duration.count() - elapsed)));
    // Another animateTo has raised the counter during the wait. It took its start from the current
    // progress, so this one must not write again.
    if (animation_ != mine) co_return;
  }
}

void OverlayLayer::raise() {
  if (!host_) return;
  // A fresh number beats those handed out before, but restack compares z first, so the layer
  // cannot pass one of a higher z.
  order_ = host_->nextOrder_++;
  host_->restack();
}

void OverlayLayer::hide() { widget_->hide(); }

OverlayHost::OverlayHost(Gtk::Container& parent) {
  overlay_.set_name("overlayHost");
  pages_.set_name("pageStack");
  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  overlay_.add(pages_);
  // Lets of() find this host from a widget inside the overlay. The destructor clears it, since the
  // data is a bare pointer.
  g_object_set_data(G_OBJECT(overlay_.gobj()), kHostKey, this);
  // Before GTK's own placement, which would otherwise decide first.
  overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &OverlayHost::placeChild), false);
  // The overlay may be moved into a window, or to another one, after construction, and the key
  // guard has to follow it.
  overlay_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { attachKeyGuard(); });
  parent.add(overlay_);
  overlay_.show_all();
  attachKeyGuard();
}

OverlayHost::~OverlayHost() {
  keyConnection_.disconnect();
  for (OverlayLayer* layer : layers_) {
    // The layer still owns its widget, so it is only taken out here. The cast reaches
    // Container::remove, which Gtk::Bin hides behind its own remove without arguments.
    static_cast<Gtk::Container&>(overlay_).remove(*layer->widget_);
    layer->host_ = nullptr;
  }
  layers_.clear();
  g_object_set_data(G_OBJECT(overlay_.gobj()), kHostKey, nullptr);
  if (auto* parent = overlay_.get_parent()) parent->remove(overlay_);
}

OverlayHost* OverlayHost::of(Gtk::Widget& widget) {
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
    if (auto* host = static_cast<OverlayHost*>(g_object_get_data(G_OBJECT(w), kHostKey))) return host;
  }
  return nullptr;
}

std::unique_ptr<OverlayLayer> OverlayHost::addLayer(std::unique_ptr<Gtk::Widget> widget,
                                                    LayerOptions options) {
  auto* raw = widget.get();
  std::unique_ptr<OverlayLayer> layer(
      new OverlayLayer(this, std::move(widget), std::move(options), nextOrder_++));
  overlay_.add_overlay(*raw);
  raw->show();
  layers_.push_back(layer.get());
  restack();
  // Applies the starting opacity now that the widget is in the overlay.
  layer->setProgress(layer->progress_);
  if (layer->options_.takeFocus) {
    if (auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel())) {
      if (Gtk::Widget* focus = window->get_focus()) {
        // Recorded before child_focus moves the focus, or there would be nothing to go back to.
        layer->previousFocus_ = focus->gobj();
        g_object_add_weak_pointer(G_OBJECT(layer->previousFocus_),
                                  reinterpret_cast<gpointer*>(&layer->previousFocus_));
      }
      // With nothing focusable in the layer the focus is dropped, so that typing does not reach
      // the widget below.
      if (!raw->child_focus(Gtk::DIR_TAB_FORWARD)) window->unset_focus();
    }
  }
  return layer;
}

OverlayLayer* OverlayHost::topBlockingLayer() const {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    if ((*it)->options_.blocksInput && (*it)->visible()) return *it;
  }
  return nullptr;
}

void OverlayHost::restack() {
  std::stable_sort(layers_.begin(), layers_.end(), [](const OverlayLayer* a, const OverlayLayer* b) {
    return a->options_.z != b->options_.z ? a->options_.z < b->options_.z : a->order_ < b->order_;
  });
  // The list index doubles as the overlay's child position, so both keep the same bottom-to-top
  // order.
  for (std::size_t i = 0; i < layers_.size(); ++i)
    overlay_.reorder_overlay(*layers_[i]->widget_, static_cast<int>(i));
}

void OverlayHost::removeLayer(OverlayLayer* layer) {
  std::erase(layers_, layer);
  static_cast<Gtk::Container&>(overlay_).remove(*layer->widget_);
  layer->host_ = nullptr;
}

// Answering false leaves a child that is not a layer to GTK's default placement.
bool OverlayHost::placeChild(Gtk::Widget* child, Gdk::Rectangle& allocation) {
  auto it = std::find_if(layers_.begin(), layers_.end(),
                         [&](OverlayLayer* l) { return l->widget_.get() == child; });
  if (it == layers_.end()) return false;
  const OverlayLayer& layer = **it;
  int width = overlay_.get_allocated_width();
  int height = overlay_.get_allocated_height();
  int minimum = 0, natural = 0;
  switch (layer.options_.placement) {
    case LayerPlacement::Fill:
      allocation = Gdk::Rectangle(0, 0, width, height);
      break;
    case LayerPlacement::Center: {
      int minH = 0, natH = 0;
      child->get_preferred_width(minimum, natural);
      int w = std::min(natural, width);
      child->get_preferred_height_for_width(w, minH, natH);
      int h = std::min(natH, height);
      allocation = Gdk::Rectangle((width - w) / 2, (height - h) / 2, w, h);
      break;
    }
    case LayerPlacement::Top:
    case LayerPlacement::Bottom: {
      child->get_preferred_height_for_width(width, minimum, natural);
      int h = std::min(natural, height);
      // The rectangle keeps its full height and only moves, so the content is not laid out anew
      // while sliding. With h 200, progress 0.25 and an overlay 800 high, 50 pixels show: y is
      // -150 at the top or 750 at the bottom.
      int shown = static_cast<int>(h * layer.progress_ + 0.5);
      int y = layer.options_.placement == LayerPlacement::Top ? shown - h : height - shown;
      allocation = Gdk::Rectangle(0, y, width, h);
      break;
    }
  }
  return true;
}

void OverlayHost::attachKeyGuard() {
  auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel());
  if (window == guardedWindow_) return;
  keyConnection_.disconnect();
  guardedWindow_ = window;
  // Before the window's own handler, which hands keys to the focused widget.
  if (window)
    keyConnection_ =
        window->signal_key_press_event().connect(sigc::mem_fun(*this, &OverlayHost::onKeyPress), false);
}

// Returning true swallows the key, false lets it go on to the window. Escape is tested before the
// focus, so it works even when the focus is outside the layer.
bool OverlayHost::onKeyPress(GdkEventKey* event) {
  OverlayLayer* top = topBlockingLayer();
  if (!top) return false;
  if (event->keyval == GDK_KEY_Escape && top->options_.onEscape) {
    // The handler may destroy the layer: copy it first.
    auto onEscape = top->options_.onEscape;
    safeCall("Escape", onEscape);
    return true;
  }
  Gtk::Widget* focus = guardedWindow_ ? guardedWindow_->get_focus() : nullptr;
  if (!isInside(focus, *top->widget_)) return true;
  // Tab keeps going round inside the layer instead of wandering onto the page below.
  if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_KP_Tab ||
      event->keyval == GDK_KEY_ISO_Left_Tab) {
    bool back = event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK);
    auto direction = back ? Gtk::DIR_TAB_BACKWARD : Gtk::DIR_TAB_FORWARD;
    // child_focus fails when the focus would leave past the last widget. Clearing the focus and
    // asking again starts from the other end, so Tab on the last goes to the first.
    if (!top->widget_->child_focus(direction)) {
      guardedWindow_->unset_focus();
      top->widget_->child_focus(direction);
    }
    return true;
  }
  return false;
}

}  // namespace till
