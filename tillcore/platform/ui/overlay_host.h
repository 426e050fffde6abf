#pragma once
// The window's layers. An OverlayHost puts one Gtk::Overlay into a container (the view):
// its main child is the stack of route pages, and above it lie layers ordered by z (modal
// dialogs and sheets, the loading layer, the notices, the toast), newer above older within
// one z. A layer that blocks input stops the pointer with its own input window and the
// keyboard with a guard on the toplevel: while it is the topmost blocking layer, a key only
// goes through when the focus is inside it. Layers slide or fade in and out on our clock.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/lifetime.h"
#include "platform/async/task.h"

namespace till {

namespace layer_z {
inline constexpr int kModal = 100;
inline constexpr int kLoading = 200;
inline constexpr int kNotice = 300;
inline constexpr int kToast = 400;
}  // namespace layer_z

enum class LayerPlacement {
  Fill,    // the whole overlay; progress fades it
  Center,  // natural size, centred; progress fades it
  Top,     // full width at its natural height along the top edge; progress slides it down
  Bottom,  // full width at its natural height along the bottom edge; progress slides it up
};

struct LayerOptions {
  int z = 0;
  LayerPlacement placement = LayerPlacement::Fill;
  // Keys go through only to widgets inside it, and Tab goes round inside it. The pointer
  // is stopped wherever the layer lies (everywhere for a Fill layer).
  bool blocksInput = false;
  // Moves the focus into the layer when it is added and back when it goes.
  bool takeFocus = false;
  // Called for Escape while this is the topmost blocking layer.
  std::function<void()> onEscape;
  double progress = 1.0;  // where it starts: 1 in place, 0 hidden
};

class OverlayHost;

class OverlayLayer : public LifetimeOwner {
 public:
  OverlayLayer(const OverlayLayer&) = delete;
  OverlayLayer& operator=(const OverlayLayer&) = delete;
  // Takes the layer out of the overlay.
  ~OverlayLayer();

  Gtk::Widget& widget() { return *widget_; }
  const LayerOptions& options() const { return options_; }
  int z() const { return options_.z; }

  double progress() const { return progress_; }
  void setProgress(double progress);
  // Moves the progress to target over the duration, on the process clock (~60 steps a
  // second). A later animation takes over from an earlier one, which then ends.
  Task<> animateTo(double target, Millis duration);

  // Puts the layer above the others of its z.
  void raise();
  // Hides it at once; a hidden layer blocks nothing (its owner destroys it later).
  void hide();
  bool visible() const { return widget_->get_visible(); }
  // False once its host is gone (the window closed).
  bool attached() const { return host_ != nullptr; }

 private:
  friend class OverlayHost;
  OverlayLayer(OverlayHost* host, std::unique_ptr<Gtk::Widget> widget, LayerOptions options,
               unsigned long order);

  OverlayHost* host_;  // null once the host is gone
  std::unique_ptr<Gtk::Widget> widget_;
  LayerOptions options_;
  unsigned long order_;
  double progress_;
  unsigned animation_ = 0;
  GtkWidget* previousFocus_ = nullptr;  // weak
};

class OverlayHost {
 public:
  explicit OverlayHost(Gtk::Container& parent);
  OverlayHost(const OverlayHost&) = delete;
  OverlayHost& operator=(const OverlayHost&) = delete;
  ~OverlayHost();

  Gtk::Overlay& overlay() { return overlay_; }
  Gtk::Stack& pages() { return pages_; }

  // Adds a layer holding the widget; the layer owns it and removes it when destroyed.
  std::unique_ptr<OverlayLayer> addLayer(std::unique_ptr<Gtk::Widget> widget, LayerOptions options);
  // The layers from bottom to top.
  const std::vector<OverlayLayer*>& layers() const { return layers_; }
  // The topmost layer that blocks input, or null.
  OverlayLayer* topBlockingLayer() const;

  // The host whose overlay holds the widget, or null.
  static OverlayHost* of(Gtk::Widget& widget);

 private:
  friend class OverlayLayer;
  void restack();
  void removeLayer(OverlayLayer* layer);
  bool placeChild(Gtk::Widget* child, Gdk::Rectangle& allocation);
  bool onKeyPress(GdkEventKey* event);
  void attachKeyGuard();

  Gtk::Overlay overlay_;
  Gtk::Stack pages_;
  std::vector<OverlayLayer*> layers_;
  unsigned long nextOrder_ = 1;
  sigc::connection keyConnection_;
  Gtk::Window* guardedWindow_ = nullptr;
};

}  // namespace till
