#include "Database/cart_store.h"

#include "Database/app_box.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "quarn/quarn.h"

namespace till {
namespace {

const std::string kKeys[] = {std::string(QuarnConstants::cartBoxKey),
                             std::string(QuarnConstants::customProductsKey)};

}  // namespace

CartStore::Values CartStore::emptiedValues() {
  Values values;
  for (const std::string& key : kKeys) values.emplace_back(key, QuarnValue(nullptr));
  return values;
}

CartStore::Values CartStore::currentValues() {
  Values values;
  std::shared_ptr<BoxImpl> box = appBox();
  for (const std::string& key : kKeys) {
    std::shared_ptr<const QuarnValue> value = box ? box->get(QuarnKey(key)) : nullptr;
    values.emplace_back(key, value ? *value : QuarnValue(nullptr));
  }
  return values;
}

Task<void> CartStore::empty() { co_await QuarnManager::db().addAll(emptiedValues()); }

Task<void> CartStore::replace(std::vector<CartModel> regular, std::vector<std::size_t> changed,
                              std::vector<CartModel> custom) {
  co_await QuarnManager::db().putCartProductList(std::move(regular), std::move(changed), std::move(custom));
}

Task<void> CartStore::putCustom(const std::vector<CartModel>& custom) {
  co_await QuarnManager::db().addBox(QuarnValue(cartLinesText(custom)), kKeys[1]);
}

}  // namespace till
