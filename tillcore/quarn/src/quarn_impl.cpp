/*
 * Opens boxes and tracks them under lower-cased names in two maps: pending_ for opens in progress
 * and boxes_ for finished ones. The first openBox for a name does the work, while later callers
 * wait on its PendingOpen and then look the box up through box(). Every lookup lower-cases its
 * name, so "Orders" and "orders" are one box. The backend manager comes from init or, failing
 * that, from a default made on demand.
 */
#include "quarn/src/quarn_impl.h"

#include "quarn/src/adapters/big_int_adapter.h"
#include "quarn/src/adapters/date_time_adapter.h"
#include "quarn/src/backend/vm/backend_manager.h"
#include "quarn/src/util/quarn_error.h"

namespace till {
namespace {

// Changes ASCII letters only; other bytes, including those of multi-byte characters, stay as they
// are.
std::string lowerCase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

QuarnImpl::QuarnImpl() {
  using K = QuarnValue::Kind;
  registerAdapter(K::DateTime, std::make_shared<DateTimeWithTimezoneAdapter>());
  registerAdapter(K::DateTimeWithoutTZ, std::make_shared<DateTimeAdapter>());
  registerAdapter(K::BigInt, std::make_shared<BigIntAdapter>());
}

QuarnImpl::~QuarnImpl() = default;

void QuarnImpl::init(std::optional<std::string> homeDirectory, std::shared_ptr<FileOps> fileOps) {
  home_ = std::move(homeDirectory);
  manager_ = BackendManager::select(std::move(fileOps));
}

BackendManager& QuarnImpl::manager() {
  if (manager_) return *manager_;
  if (!defaultManager_) defaultManager_ = BackendManager::select();
  return *defaultManager_;
}

Task<std::shared_ptr<BoxImpl>> QuarnImpl::openBox(std::string name, std::string valueType) {
  name = lowerCase(std::move(name));
  // Nothing suspends between these lookups and the entry in pending_, so a caller arriving during
  // the open finds that entry.
  if (boxes_.count(name)) co_return box(name, valueType);
  if (auto it = pending_.find(name); it != pending_.end()) {
    // Holds its own reference, because the entry leaves the map before the waiters resume.
    auto pending = it->second;
    co_await pending->done.task();
    if (pending->error) std::rethrow_exception(pending->error);
    // box() also checks the value type, so a waiter asking for another type gets a QuarnError.
    co_return box(name, valueType);
  }

  auto pending = std::make_shared<PendingOpen>();
  pending_[name] = pending;
  std::shared_ptr<BoxImpl> opened;
  std::exception_ptr error;
  try {
    std::shared_ptr<StorageBackendVm> storage = co_await manager().open(name, home_);
    opened = std::make_shared<BoxImpl>(*this, name, valueType, defaultCompactionStrategy, storage);
    co_await opened->initialize();
  } catch (...) {
    // Kept for later, since the waiters must be told before it is thrown on.
    error = std::current_exception();
  }
  pending_.erase(name);
  if (error) {
    // The half-open box releases its files (and the lock it took).
    if (opened) spawn(opened->close());
    // Set before complete(), because waiters read it as soon as they resume.
    pending->error = error;
    pending->done.complete();
    std::rethrow_exception(error);
  }
  // Stored before complete(), so that the waiters' call to box() finds it.
  boxes_[name] = opened;
  pending->done.complete();
  co_return opened;
}

std::shared_ptr<BoxImpl> QuarnImpl::box(std::string name, std::string valueType) const {
  name = lowerCase(std::move(name));
  auto it = boxes_.find(name);
  if (it == boxes_.end()) throw QuarnError("Box not found. Did you forget to call Quarn.openBox()?");
  if (it->second->valueType() != valueType) {
    throw QuarnError("The box \"" + name + "\" is already open and of type Box<" + it->second->valueType() +
                     ">.");
  }
  return it->second;
}

bool QuarnImpl::isBoxOpen(std::string name) const { return boxes_.count(lowerCase(std::move(name))) != 0; }

BoxImpl* QuarnImpl::getBoxWithoutCheckInternal(std::string name) const {
  auto it = boxes_.find(lowerCase(std::move(name)));
  return it == boxes_.end() ? nullptr : it->second.get();
}

void QuarnImpl::unregisterBox(std::string name) {
  name = lowerCase(std::move(name));
  pending_.erase(name);
  // Drops only the engine's reference; other shared_ptr holders keep the box alive.
  boxes_.erase(name);
}

QuarnImpl& Quarn() {
  // Without destruction at exit, static objects torn down late can still use the engine.
  static QuarnImpl* engine = new QuarnImpl();  // never released
  return *engine;
}

}  // namespace till
