/*
 * Finds adapters by linear search through one vector, by value kind when writing and by type id
 * when reading. The find methods return pointers into that vector, so a later registerAdapter may
 * invalidate them.
 */
#include "quarn/src/registry/type_registry_impl.h"

#include "quarn/src/binary/box_format.h"
#include "quarn/src/util/quarn_error.h"

namespace till {
namespace {

bool belongsTo(QuarnValue::Kind kind, QuarnValue::Kind served) {
  using K = QuarnValue::Kind;
  // Works one way: a DateTime value does not belong to an adapter serving DateTimeWithoutTZ.
  return kind == served || (kind == K::DateTimeWithoutTZ && served == K::DateTime);
}

}  // namespace

void TypeRegistryImpl::registerAdapter(QuarnValue::Kind served, std::shared_ptr<const TypeAdapter> adapter) {
  int id = adapter->typeId();
  if (id < format::kFirstAdapterTypeId || id > format::kLastTypeId) {
    throw QuarnError("Type id " + std::to_string(id) + " is not available for adapters: use 13 to 255.");
  }
  for (auto& r : adapters_) {
    if (r.typeId == id) {
      // Keeping the slot keeps the adapter's place in the search order.
      r = ResolvedAdapter{std::move(adapter), id, served};
      return;
    }
  }
  adapters_.push_back(ResolvedAdapter{std::move(adapter), id, served});
}

const ResolvedAdapter* TypeRegistryImpl::findAdapterForValue(const QuarnValue& value) const {
  const ResolvedAdapter* viaParent = nullptr;
  for (const auto& r : adapters_) {
    if (r.served == value.kind()) return &r;
    // Only remembered, as an exact match may still follow later in the vector.
    if (!viaParent && belongsTo(value.kind(), r.served)) viaParent = &r;
  }
  return viaParent;
}

const ResolvedAdapter* TypeRegistryImpl::findAdapterForTypeId(int typeId) const {
  for (const auto& r : adapters_) {
    if (r.typeId == typeId) return &r;
  }
  return nullptr;
}

}  // namespace till
