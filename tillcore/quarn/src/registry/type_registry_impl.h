#pragma once
// The adapter registry: type id -> adapter, in registration order. The engine is the
// registry its boxes' codecs use, with the three built-in adapters registered first.

#include <memory>
#include <vector>

#include "quarn/src/binary/quarn_value.h"
#include "quarn/src/registry/type_adapter.h"

namespace till {

struct ResolvedAdapter {
  std::shared_ptr<const TypeAdapter> adapter;
  int typeId;
  QuarnValue::Kind served;  // the kind of value the adapter was registered for
};

class TypeRegistryImpl {
 public:
  TypeRegistryImpl() = default;
  TypeRegistryImpl(const TypeRegistryImpl&) = delete;
  TypeRegistryImpl& operator=(const TypeRegistryImpl&) = delete;
  virtual ~TypeRegistryImpl() = default;

  // Registers the adapter under its own id for values of the served kind; a later adapter
  // under the same id replaces the earlier one in its place. Ids 0 to 12 belong to the
  // codec and could never be read back, so they (and ids above 255) are refused.
  void registerAdapter(QuarnValue::Kind served, std::shared_ptr<const TypeAdapter> adapter);

  // The adapter for writing a value: the first registered for exactly its kind, else the
  // first whose kind it belongs to (a DateTimeWithoutTZ is a DateTime); nullptr when none.
  const ResolvedAdapter* findAdapterForValue(const QuarnValue& value) const;
  const ResolvedAdapter* findAdapterForTypeId(int typeId) const;

 private:
  std::vector<ResolvedAdapter> adapters_;
};

}  // namespace till
