/*
 * Builds the key and value pairs of a cart state, null standing for no lines, and either writes
 * them through the database manager or packs them for the offline queue to write beside its own. A
 * sale can take a snapshot through currentValues, and a refused one hands it back through
 * restoredAlongside. Both the emptied and the read state loop over the same key table, so they
 * have the same shape.
 */
#include "Database/cart_store.h"

#include "Database/app_box.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "quarn/quarn.h"

namespace till {
namespace {

// The accessors below pick by position: the regular key stays first, the custom key second.
const std::string kKeys[] = {std::string(QuarnConstants::cartBoxKey),
                             std::string(QuarnConstants::customProductsKey)};

}  // namespace

const std::string& CartStore::regularKey() { return kKeys[0]; }
const std::string& CartStore::customKey() { return kKeys[1]; }

CartStore::Values CartStore::emptiedValues() {
  Values values;
  for (const std::string& key : kKeys) values.emplace_back(key, QuarnValue(nullptr));
  return values;
}

CartStore::Values CartStore::currentValues() {
  Values values;
  std::shared_ptr<BoxImpl> box = appBox();
  for (const std::string& key : kKeys) {
    // Without an open box both keys read as null, the same result as for an emptied cart.
    std::shared_ptr<const QuarnValue> value = box ? box->get(QuarnKey(key)) : nullptr;
    values.emplace_back(key, value ? *value : QuarnValue(nullptr));
  }
  return values;
}

Task<void> CartStore::empty() { co_await QuarnManager::db().addAll(emptiedValues()); }

Task<void> CartStore::replace(std::vector<CartModel> regular, std::vector<std::size_t> changed,
                              std::vector<CartModel> custom) {
  Values alongside;
  alongside.emplace_back(customKey(), QuarnValue(cartLinesText(custom)));
  co_await QuarnManager::db().putCartProductList(std::move(regular), std::move(changed),
                                                 std::move(alongside));
}

Task<void> CartStore::putRegular(std::vector<CartModel> regular, std::vector<std::size_t> changed) {
  co_await QuarnManager::db().putCartProductList(std::move(regular), std::move(changed));
}

Task<void> CartStore::putCustom(const std::vector<CartModel>& custom) {
  co_await QuarnManager::db().addBox(QuarnValue(cartLinesText(custom)), customKey());
}

AlongsideWrite CartStore::emptiedAlongside(SerialQueue* holding, std::shared_ptr<Values> saved) {
  AlongsideWrite also;
  also.holding = holding;
  also.values = emptiedValues();
  // The hook runs inside the write's own step, right before the values are stored, so the snapshot
  // is the cart at that moment and not at this call.
  if (saved) also.before = [saved] { *saved = currentValues(); };
  return also;
}

AlongsideWrite CartStore::restoredAlongside(SerialQueue* holding, Values saved) {
  AlongsideWrite also;
  also.holding = holding;
  also.values = std::move(saved);
  return also;
}

}  // namespace till
