#pragma once
// The Navigator: a stack of routes by name. generateRoute (one function for the whole app)
// turns a route name and its arguments into a page: the route's own controllers and the
// widget. Pages lie in the overlay host's page stack, only the top one showing; modal
// dialogs and bottom sheets are entries of the same stack drawn as layers of the window's
// overlay. Every entry has its own provider scope, closed with it: a page's lies below the
// app-wide one, a dialog's below its opener's, so a dialog finds the opener's controllers.
// push() gives a task that ends with the result the entry is popped with (an empty value
// when it is removed otherwise). A page or dialog shows its own children: the navigator
// shows only the widget it was given.

#include <gtkmm.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/overlay_host.h"

namespace till {

class Navigator;

struct RouteSettings {
  std::string name;
  std::any arguments;
};

// What a page or dialog is built with. Valid while its entry is on the stack.
class RouteContext {
 public:
  RouteContext(Navigator& navigator, ProviderScope& scope, const RouteSettings& settings)
      : navigator_(navigator), scope_(scope), settings_(settings) {}
  Navigator& navigator() const { return navigator_; }
  ProviderScope& scope() const { return scope_; }
  const RouteSettings& settings() const { return settings_; }
  // A controller from the route's scope, else from the app-wide one.
  template <class T>
  T& read() const {
    return scope_.read<T>();
  }

 private:
  Navigator& navigator_;
  ProviderScope& scope_;
  const RouteSettings& settings_;
};

using PageBuilder = std::function<std::unique_ptr<Gtk::Widget>(RouteContext&)>;

struct RoutePage {
  std::function<void(ProviderScope&)> providers;  // the route's own controllers (may be empty)
  PageBuilder build;
};

// generateRoute: throws for a name it does not know.
using RouteFactory = std::function<RoutePage(const RouteSettings&)>;

enum class ModalKind { Dialog, BottomSheet };

struct ModalOptions {
  ModalKind kind = ModalKind::Dialog;
  bool barrierDismissible = true;  // a click outside or Escape closes it with no result
  std::string name;                // the entry's name (topRouteName)
  // What Escape does on a dialog that a click outside does not close (nothing when empty).
  std::function<void()> onEscape;
};

class NavigatorKey;

class Navigator {
 public:
  // The key, when given, reaches this navigator until it is destroyed.
  Navigator(OverlayHost& host, ProviderScope& appScope, RouteFactory generateRoute,
            NavigatorKey* key = nullptr);
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;
  ~Navigator();

  Task<std::any> push(const std::string& name, std::any arguments = {});
  // Replaces the top entry; the replaced one's push ends with the result.
  Task<std::any> replace(const std::string& name, std::any arguments = {}, std::any result = {});
  // Removes every entry, then pushes.
  Task<std::any> pushAndRemoveAll(const std::string& name, std::any arguments = {});
  Task<std::any> showModal(PageBuilder build, ModalOptions options = {});

  // Pops the top entry with the result. The last page stays: false when nothing was popped.
  bool pop(std::any result = {});
  bool canPop() const { return entries_.size() > 1; }

  std::size_t depth() const { return entries_.size(); }
  std::string topRouteName() const;
  Gtk::Widget* topWidget() const;
  bool topIsModal() const;
  OverlayHost& host() { return host_; }

 private:
  struct Entry;
  std::unique_ptr<Entry> makeEntry(RouteSettings settings, bool modal);
  std::unique_ptr<Entry> buildPage(RouteSettings settings);
  void popIfTop(unsigned long id);
  Task<std::any> install(std::unique_ptr<Entry> entry);
  Task<std::any> swapIn(RouteSettings settings, std::size_t removeCount, std::any result);
  void detach(std::unique_ptr<Entry> entry, std::any result);
  void showTop();
  std::unique_ptr<Gtk::Widget> modalFrame(Entry& entry, std::unique_ptr<Gtk::Widget> content,
                                          const ModalOptions& options);

  OverlayHost& host_;
  ProviderScope& appScope_;
  RouteFactory generateRoute_;
  std::vector<std::unique_ptr<Entry>> entries_;
  NavigatorKey* key_;
  unsigned long nextId_ = 1;
};

// navigatorKey: reaches the root navigator from code without a screen.
class NavigatorKey {
 public:
  Navigator* currentState() const { return navigator_; }
  bool mounted() const { return navigator_ != nullptr; }
  void attach(Navigator* navigator) { navigator_ = navigator; }
  void detach(Navigator* navigator) {
    if (navigator_ == navigator) navigator_ = nullptr;
  }

 private:
  Navigator* navigator_ = nullptr;
};

NavigatorKey& navigatorKey();

}  // namespace till
