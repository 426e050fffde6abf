/*
 * Builds the per-user box keys by joining a fixed prefix from the header to a user id.
 */
#include "Database/quarn_key_constant.h"

#include "Database/app_storage.h"

namespace till {
namespace {

// Adds no separator, so any blank must already end the prefix: "/product_ids " with "42" gives
// "/product_ids 42".
std::string join(std::string_view prefix, std::string_view id) {
  std::string key(prefix);
  key += id;
  return key;
}

}  // namespace

const QuarnConstants& QuarnConstants::keys() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static const QuarnConstants* instance = new QuarnConstants();
  return *instance;
}

std::string QuarnConstants::closedDrawerDataKey() const {
  // A key text kept across a change of user still names the former user's data.
  return join(closedDrawerDataPrefix, appStoragePref().getUserId());
}

std::string QuarnConstants::pendingDrawerCloseKey() const {
  return join(pendingDrawerClosePrefix, appStoragePref().getUserId());
}

std::string QuarnConstants::holdCartBoxKey() const {
  return join(holdCartBoxPrefix, appStoragePref().getUserId());
}

std::string QuarnConstants::holdCartPendingDeleteKey() const {
  return join(holdCartPendingDeletePrefix, appStoragePref().getUserId());
}

std::string QuarnConstants::getCategoryProductsKey(std::string_view userId) const {
  return join(categoryProductsPrefix, userId);
}

std::string QuarnConstants::getHomeProductsKey(std::string_view userId) const {
  return join(homeProductsPrefix, userId);
}

std::string QuarnConstants::getProductIdKey(std::string_view userId) const {
  return join(productIdPrefix, userId);
}

}  // namespace till
