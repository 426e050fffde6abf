#pragma once
// Provider scopes: where screens find their controllers. The app-wide scope holds lazy
// providers, each creating its controller at the first look-up; a route's scope holds the
// route's own controllers, shadows the app-wide ones of the same type and closes them when
// the route goes. A look-up walks from the route's scope up to the app-wide one.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace till {

struct ProviderNotFound : std::logic_error {
  using std::logic_error::logic_error;
};

class ProviderScope {
 public:
  explicit ProviderScope(ProviderScope* parent = nullptr) : parent_(parent) {}
  ProviderScope(const ProviderScope&) = delete;
  ProviderScope& operator=(const ProviderScope&) = delete;
  // Closes what this scope created, the newest first (a type with close() is closed).
  ~ProviderScope() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      if ((*it)->close) (*it)->close((*it)->instance);
    }
  }

  // Registers a lazy provider; registration order is kept. One provider per type and scope.
  template <class T, class Create>
  void provide(Create create) {
    if (findOwn(typeid(T))) throw std::logic_error(std::string("Provided twice: ") + typeid(T).name());
    Entry e{typeid(T)};
    e.create = [create = std::move(create)]() -> std::shared_ptr<void> {
      std::shared_ptr<T> made = create();
      return made;
    };
    if constexpr (requires(T & t) { t.close(); }) {
      e.close = [](const std::shared_ptr<void>& p) { static_cast<T*>(p.get())->close(); };
    }
    entries_.push_back(std::make_unique<Entry>(std::move(e)));
  }

  // The instance from the nearest scope that provides T, created now if it is the first
  // look-up there; null when no scope up the chain provides T.
  template <class T>
  std::shared_ptr<T> find() {
    for (ProviderScope* s = this; s; s = s->parent_) {
      if (Entry* e = s->findOwn(typeid(T))) return std::static_pointer_cast<T>(s->instanceOf(*e));
    }
    return nullptr;
  }

  // As find(), but a missing provider is an error.
  template <class T>
  T& read() {
    return *readShared<T>();
  }
  // As read(), for a holder that may outlive the scope's own use of it (a dialog's callback).
  template <class T>
  std::shared_ptr<T> readShared() {
    auto found = find<T>();
    if (!found) throw ProviderNotFound(std::string("No provider for ") + typeid(T).name());
    return found;
  }

  // Whether this scope itself provides T, and whether it has created it.
  template <class T>
  bool provides() const {
    return findOwn(typeid(T)) != nullptr;
  }
  template <class T>
  bool created() const {
    const Entry* e = findOwn(typeid(T));
    return e && e->instance;
  }

  ProviderScope* parent() const { return parent_; }

 private:
  struct Entry {
    explicit Entry(std::type_index t) : type(t) {}
    std::type_index type;
    std::function<std::shared_ptr<void>()> create;
    std::function<void(const std::shared_ptr<void>&)> close;
    std::shared_ptr<void> instance;
    bool creating = false;
  };

  Entry* findOwn(const std::type_info& type) const {
    for (auto& e : entries_) {
      if (e->type == type) return e.get();
    }
    return nullptr;
  }

  const std::shared_ptr<void>& instanceOf(Entry& e) {
    if (!e.instance) {
      if (e.creating) throw std::logic_error(std::string("Provider depends on itself: ") + e.type.name());
      e.creating = true;
      try {
        e.instance = e.create();
      } catch (...) {
        e.creating = false;
        throw;
      }
      e.creating = false;
      created_.push_back(&e);
    }
    return e.instance;
  }

  ProviderScope* parent_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Entry*> created_;
};

}  // namespace till
