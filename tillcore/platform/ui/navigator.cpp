#include "platform/ui/navigator.h"

#include <stdexcept>

#include "platform/async/loop.h"
#include "platform/async/safe_call.h"

namespace till {
namespace {

void addCss(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

struct Navigator::Entry {
  unsigned long id = 0;
  RouteSettings settings;
  bool modal = false;
  // Declared in this order so the widgets go before the scope and its controllers.
  std::unique_ptr<ProviderScope> scope;
  std::unique_ptr<RouteContext> context;
  std::unique_ptr<Gtk::Widget> page;
  std::unique_ptr<OverlayLayer> layer;
  Completer<std::any> result;
};

NavigatorKey& navigatorKey() {
  static auto* key = new NavigatorKey();
  return *key;
}

Navigator::Navigator(OverlayHost& host, ProviderScope& appScope, RouteFactory generateRoute,
                     NavigatorKey* key)
    : host_(host), appScope_(appScope), generateRoute_(std::move(generateRoute)), key_(key) {
  if (key_) key_->attach(this);
}

Navigator::~Navigator() {
  if (key_) key_->detach(this);
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& e : entries) {
    if (e->page) host_.pages().remove(*e->page);
  }
  // Whoever still waits for a result learns that the entry is gone.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) (*it)->result.failWith(TaskCancelled{});
}

std::unique_ptr<Navigator::Entry> Navigator::makeEntry(RouteSettings settings, bool modal) {
  auto entry = std::make_unique<Entry>();
  entry->id = nextId_++;
  entry->settings = std::move(settings);
  entry->modal = modal;
  // A dialog sees the controllers of what opened it: it sits above its opener, which goes
  // after it in every removal.
  ProviderScope* parent = modal && !entries_.empty() ? entries_.back()->scope.get() : &appScope_;
  entry->scope = std::make_unique<ProviderScope>(parent);
  entry->context = std::make_unique<RouteContext>(*this, *entry->scope, entry->settings);
  return entry;
}

std::unique_ptr<Navigator::Entry> Navigator::buildPage(RouteSettings settings) {
  RoutePage page = generateRoute_(settings);
  auto entry = makeEntry(std::move(settings), false);
  if (page.providers) page.providers(*entry->scope);
  if (!page.build) throw std::logic_error("The route " + entry->settings.name + " has no page");
  entry->page = page.build(*entry->context);
  if (!entry->page) throw std::logic_error("The route " + entry->settings.name + " built no page");
  // An unnamed page is named after its route (GTK reports the type name for unnamed ones).
  if (entry->page->get_name() == G_OBJECT_TYPE_NAME(entry->page->gobj()))
    entry->page->set_name(entry->settings.name);
  return entry;
}

Task<std::any> Navigator::install(std::unique_ptr<Entry> entry) {
  Task<std::any> result = entry->result.task();
  if (entry->page) {
    host_.pages().add(*entry->page, "route-" + std::to_string(entry->id));
    entry->page->show();
  }
  entries_.push_back(std::move(entry));
  showTop();
  return result;
}

Task<std::any> Navigator::push(const std::string& name, std::any arguments) {
  return swapIn(RouteSettings{name, std::move(arguments)}, 0, {});
}

Task<std::any> Navigator::replace(const std::string& name, std::any arguments, std::any result) {
  return swapIn(RouteSettings{name, std::move(arguments)}, 1, std::move(result));
}

Task<std::any> Navigator::pushAndRemoveAll(const std::string& name, std::any arguments) {
  return swapIn(RouteSettings{name, std::move(arguments)}, entries_.size(), {});
}

// The page is built before anything is removed: a route that cannot be built leaves the stack
// as it was and fails the request.
Task<std::any> Navigator::swapIn(RouteSettings settings, std::size_t removeCount, std::any result) {
  std::unique_ptr<Entry> entry;
  try {
    entry = buildPage(std::move(settings));
  } catch (...) {
    Completer<std::any> failed;
    failed.fail(std::current_exception());
    return failed.task();
  }
  for (std::size_t i = 0; i < removeCount && !entries_.empty(); ++i) {
    auto top = std::move(entries_.back());
    entries_.pop_back();
    detach(std::move(top), i == 0 ? std::move(result) : std::any{});
  }
  return install(std::move(entry));
}

Task<std::any> Navigator::showModal(PageBuilder build, ModalOptions options) {
  auto entry = makeEntry(RouteSettings{options.name, {}}, true);
  std::unique_ptr<Gtk::Widget> content;
  try {
    content = build(*entry->context);
    if (!content) throw std::logic_error("The dialog " + options.name + " built nothing");
  } catch (...) {
    Completer<std::any> failed;
    failed.fail(std::current_exception());
    return failed.task();
  }
  LayerOptions layer;
  layer.z = layer_z::kModal;
  layer.placement = LayerPlacement::Fill;
  layer.blocksInput = true;
  layer.takeFocus = true;
  if (options.barrierDismissible) {
    unsigned long id = entry->id;
    layer.onEscape = [this, id] { popIfTop(id); };
  } else if (options.onEscape) {
    layer.onEscape = options.onEscape;
  }
  entry->layer = host_.addLayer(modalFrame(*entry, std::move(content), options), std::move(layer));
  return install(std::move(entry));
}

std::unique_ptr<Gtk::Widget> Navigator::modalFrame(Entry& entry, std::unique_ptr<Gtk::Widget> content,
                                                   const ModalOptions& options) {
  auto barrier = std::make_unique<Gtk::EventBox>();
  barrier->set_name("modalBarrier");
  barrier->set_visible_window(true);
  addCss(*barrier, "* { background-color: rgba(0, 0, 0, 0.45); }");

  auto* card = Gtk::make_managed<Gtk::EventBox>();
  card->set_name("modalCard");
  card->set_visible_window(true);
  addCss(*card, "* { background-color: @theme_bg_color; border-radius: 8px; }");
  if (options.kind == ModalKind::Dialog) {
    card->set_halign(Gtk::ALIGN_CENTER);
    card->set_valign(Gtk::ALIGN_CENTER);
    card->set_margin_start(24);
    card->set_margin_end(24);
    card->set_margin_top(24);
    card->set_margin_bottom(24);
  } else {
    card->set_halign(Gtk::ALIGN_FILL);
    card->set_valign(Gtk::ALIGN_END);
  }
  // A click on the card stays on the card; only the barrier around it dismisses.
  card->signal_button_press_event().connect([](GdkEventButton*) { return true; });
  card->add(*Gtk::manage(content.release()));
  barrier->add(*card);
  // Like a page, the content shows its own children; the frame shows itself.
  card->show();
  card->get_child()->show();

  unsigned long id = entry.id;
  bool dismissible = options.barrierDismissible;
  barrier->signal_button_press_event().connect([this, id, dismissible](GdkEventButton* event) {
    if (dismissible && event->button == 1) popIfTop(id);
    return true;
  });
  return barrier;
}

void Navigator::popIfTop(unsigned long id) {
  if (!entries_.empty() && entries_.back()->id == id) pop();
}

bool Navigator::pop(std::any result) {
  if (entries_.empty()) return false;
  // The last page stays; a dialog above it can always go.
  if (entries_.size() == 1 && !entries_.back()->modal) return false;
  auto top = std::move(entries_.back());
  entries_.pop_back();
  detach(std::move(top), std::move(result));
  return true;
}

void Navigator::detach(std::unique_ptr<Entry> entry, std::any result) {
  // Off the screen now; destroyed on a later step, since the call usually comes from a
  // handler inside the very page or dialog that goes.
  if (entry->page) host_.pages().remove(*entry->page);
  if (entry->layer) entry->layer->hide();
  showTop();
  std::shared_ptr<Entry> gone(std::move(entry));
  gone->result.complete(std::move(result));
  post([gone] {});
}

void Navigator::showTop() {
  bool pageAbove = false;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    Entry& e = **it;
    if (e.page) {
      if (!pageAbove) host_.pages().set_visible_child(*e.page);
      pageAbove = true;
    } else if (e.layer) {
      // A page pushed from a dialog covers the dialog until it goes.
      if (pageAbove) {
        e.layer->widget().hide();
      } else {
        e.layer->widget().show();
      }
    }
  }
}

std::string Navigator::topRouteName() const {
  return entries_.empty() ? std::string() : entries_.back()->settings.name;
}

Gtk::Widget* Navigator::topWidget() const {
  if (entries_.empty()) return nullptr;
  const Entry& e = *entries_.back();
  return e.page ? e.page.get() : &e.layer->widget();
}

bool Navigator::topIsModal() const { return !entries_.empty() && entries_.back()->modal; }

}  // namespace till
