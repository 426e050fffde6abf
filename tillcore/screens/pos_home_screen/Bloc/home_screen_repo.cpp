/*
 * Moves catalogue, category, cart and configuration data between the store's API client and the
 * local record store. A catalogue load runs in stages: the id list, its request text built on a
 * worker, one products request, then the answer handed to the record store. The page, search and
 * category readers work on positions in the stored catalogue and copy no product. A catalogue load
 * and a page read leave fetchFailure_ and hasReachedEnd_ behind, so read these after the awaited
 * task and before the next one starts.
 */
#include "screens/pos_home_screen/Bloc/home_screen_repo.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "NetworkManger/api_client.h"
#include "NetworkManger/api_connection.h"
#include "helper/ZelmarTheme.h"
#include "helper/extensions.h"
#include "platform/async/worker.h"
#include "platform/console.h"
#include "platform/json_text.h"
#include "screens/splash_screen_config.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

std::string userIdText() { return appStoragePref().getUserId(); }

// The id list keeps its JSON kinds in the box's own value kinds.
QuarnValue toQuarn(const Json& j) {
  switch (j.type()) {
    case Json::value_t::boolean:
      return QuarnValue(j.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return QuarnValue(j.get<std::int64_t>());
    case Json::value_t::number_float:
      return QuarnValue(j.get<double>());
    case Json::value_t::string:
      return QuarnValue(j.get<std::string>());
    case Json::value_t::array: {
      QuarnValue::List list;
      for (const Json& e : j) list.push_back(toQuarn(e));
      return QuarnValue(std::move(list));
    }
    case Json::value_t::object: {
      QuarnMap map;
      for (const auto& [k, v] : j.items()) map.set(QuarnValue(k), toQuarn(v));
      return QuarnValue(std::move(map));
    }
    // JSON null lands here, as do the library's binary and discarded kinds.
    default:
      return QuarnValue(nullptr);
  }
}

// The way back from toQuarn, used to rebuild the id request from the stored list. It recurses
// through lists and maps, so nested values keep their structure.
Json toJson(const QuarnValue& v) {
  if (v.isNull()) return Json();
  if (auto b = v.getIf<bool>()) return *b;
  if (auto i = v.getIf<std::int64_t>()) return *i;
  if (auto d = v.getIf<double>()) return *d;
  if (auto s = v.getIf<std::string>()) return *s;
  if (auto l = v.getIf<QuarnValue::List>()) {
    Json out = Json::array();
    for (const QuarnValue& e : *l) out.push_back(toJson(e));
    return out;
  }
  if (auto m = v.getIf<QuarnMap>()) {
    Json out = Json::object();
    for (const auto& [k, val] : m->entries()) {
      // A box map can have keys of other kinds, a JSON object only text, so such a key is written
      // as its description. Two keys that give the same text end up as one member, with the later
      // value.
      const std::string* key = k.getIf<std::string>();
      out[key ? *key : describeValue(k)] = toJson(val);
    }
    return out;
  }
  // A kind with no JSON counterpart is kept as descriptive text instead of being dropped.
  return Json(describeValue(v));
}

std::string categoriesText(const std::vector<CategoryData>& categories) {
  Json list = Json::array();
  for (const CategoryData& c : categories) list.push_back(c.toJson());
  return toJsonText(list);
}

// The write is started but not awaited: the caller goes on before it ends and does not learn its
// outcome here. Text and key are moved in, so the write does not depend on the caller's variables.
void storeLater(std::string text, std::string key) {
  spawn(QuarnManager::db().addBox(QuarnValue(std::move(text)), std::move(key)));
}

}  // namespace

std::vector<PaymentData> paymentMethodsWithFixed(
    const std::optional<std::vector<std::optional<PaymentData>>>& store) {
  // Null entries are skipped and the order is kept: a store list of A, null, B gives A, B and then
  // the fixed methods. Without a list only the fixed ones remain, and duplicates are not removed.
  std::vector<PaymentData> out;
  if (store) {
    for (const auto& method : *store)
      if (method) out.push_back(*method);
  }
  for (PaymentData& fixed : PaymentData::fixedMethods()) out.push_back(std::move(fixed));
  return out;
}

Task<ProductList> HomeScreenRepoMain::fetchAndCacheAllProducts() {
  // Cleared first, so that a reason from an earlier load is not reported for this one.
  fetchFailure_.clear();
  // Outside the try blocks on purpose of the contract: an unusable user id fails the task instead
  // of being recorded as a failed request.
  const std::int64_t userId = strictUserId(userIdText());
  std::optional<ProductIdAnswer> answer;
  // Kept apart from fetchFailure_ because a failed id request is not yet a failed load: with a
  // stored list the load goes on, and this text is only printed.
  std::string idFailure;
  try {
    ApiClient client(catalogueClientOptions());
    answer = co_await client.getProductIdData(userId);
    consoleLine("📦 TOTAL PRODUCTS RETURNED BY SERVER: " + std::to_string(answer->count()));
  } catch (const std::exception& e) {
    consoleLine(std::string("⚠️ Failed to fetch product IDs from API: ") + e.what());
    idFailure = e.what();
    answer.reset();
  }
  // The store's list, or the one stored at the last sync when the store sent none.
  std::shared_ptr<ProductIdAnswer> fromStore;
  // Shared, so that the worker can empty the list in place. This coroutine holds its pointers
  // until it ends, but by then only an empty object is behind them.
  std::shared_ptr<JsonValue> fromBox;
  if (answer && answer->isList) {
    fromStore = std::make_shared<ProductIdAnswer>(std::move(*answer));
  } else {
    QuarnValue::List kept = co_await QuarnManager::db().getProductIds();
    if (kept.empty()) {
      // The request's own error is preferred; the fixed text covers an answer that arrived without
      // a list.
      fetchFailure_ = !idFailure.empty() ? idFailure : "The store sent no product list.";
      co_return ProductList();
    }
    fromBox = std::make_shared<JsonValue>(toJson(QuarnValue(std::move(kept))));
  }
  answer.reset();
  // A quarter million ids are turned into the request and the stored list on a worker, and
  // they are freed there: the id list is not needed while the catalogue comes.
  struct IdTexts {
    std::string rawData;
    std::size_t count = 0;
    std::optional<QuarnValue> stored;
  };
  Task<IdTexts> preparing = onWorker<IdTexts>([fromStore, fromBox] {
    IdTexts out;
    // A list that came from the box is not written back: stored stays unset, which skips the write
    // after the worker.
    if (fromBox) {
      out.rawData = productListText(*fromBox);
      out.count = fromBox->json().size();
      *fromBox = JsonValue();
      return out;
    }
    // Checked before anything is built, so a refused list is neither sent nor stored.
    if (!fromStore->refusal.empty()) throw ApiDecodingError(fromStore->refusal);
    out.rawData = productListText(fromStore->ids);
    // Counted now, because the list is emptied before the lambda returns.
    out.count = fromStore->ids.size();
    // Stored as the store's elements, of which the catalogue's request reads only the id.
    QuarnValue::List list;
    list.reserve(fromStore->ids.size());
    for (const Json& id : fromStore->ids) {
      QuarnMap element;
      // toQuarn keeps the id's kind: the number 12 is stored as a number and the text "12" as
      // text.
      element.set(QuarnValue(std::string("product_id")), toQuarn(id));
      list.push_back(QuarnValue(std::move(element)));
    }
    out.stored = QuarnValue(std::move(list));
    *fromStore = ProductIdAnswer();
    return out;
  });
  IdTexts idTexts = co_await std::move(preparing);
  if (idTexts.stored)
    spawn(QuarnManager::db().addBox(std::move(*idTexts.stored),
                                    QuarnConstants::keys().getProductIdKey(userIdText())));
  std::string rawData = std::move(idTexts.rawData);
  const std::size_t idCount = idTexts.count;
  consoleLine("🔄 Fetching ALL " + std::to_string(idCount) + " products in a single API call...");
  HomeCatalogueAnswer result;
  try {
    ApiClient client(catalogueClientOptions());
    result = co_await client.getHomePageData(userId, std::move(rawData));
    consoleLine("✅ API returned " + std::to_string(result.count) + " products");
  } catch (const std::exception& e) {
    consoleLine(std::string("⚠️ API call failed: ") + e.what());
    fetchFailure_ = e.what();
    // Reset to an empty answer, so that the storing step below is skipped and the earlier
    // catalogue stays in the record store.
    result = HomeCatalogueAnswer();
  }
  ProductList fetched;
  // A successful answer without products is not stored either. The caller gets an empty list in
  // both cases and tells them apart by fetchFailure_, which is set only for the failure.
  if (result.count > 0) {
    std::shared_ptr<const StoredCatalogue> catalogue =
        co_await QuarnManager::db().putHomeCatalogue(std::move(result));
    fetched = ProductList(catalogue, catalogue->size());
  }
  consoleLine("✅ All " + std::to_string(fetched.size()) + "/" + std::to_string(idCount) +
              " products fetched and saved to DB!");
  co_return fetched;
}

Task<ProductList> HomeScreenRepoMain::getProductsChunk(int page, int size) {
  std::shared_ptr<const StoredCatalogue> catalogue = co_await QuarnManager::db().getHomeCatalogue();
  const long long stored = static_cast<long long>(catalogue->size());
  // Widened before multiplying, so large pages do not overflow int. With 50 products stored, page
  // 3 of size 20 starts at 40 and its end of 60 is cut to 50.
  const long long first = static_cast<long long>(size) * (page - 1);
  // An empty catalogue ends here already on page 1. The result is an empty pick list and not a
  // count of 0, so isPrefix() is false for it.
  if (first >= stored) {
    hasReachedEnd_ = true;
    co_return ProductList(catalogue, std::vector<std::uint32_t>{});
  }
  long long end = static_cast<long long>(page) * size;
  // An end equal to the stored count is the last page: with 40 stored, page 2 of size 20 sets the
  // flag at once, without an empty page 3.
  if (end < stored) {
    hasReachedEnd_ = false;
  } else {
    hasReachedEnd_ = true;
    end = stored;
  }
  // A chunk from the first product is returned as a prefix, which needs no position list and which
  // ProductList::continues can recognise as a longer run of an earlier one.
  if (first <= 0) co_return ProductList(catalogue, static_cast<std::size_t>(end));
  std::vector<std::uint32_t> picks;
  for (long long i = first; i < end; ++i) picks.push_back(static_cast<std::uint32_t>(i));
  co_return ProductList(catalogue, std::move(picks));
}

Task<ProductList> HomeScreenRepoMain::getHomeCacheData() {
  std::shared_ptr<const StoredCatalogue> catalogue = co_await QuarnManager::db().getHomeCatalogue();
  // Taken before the return, since the order in which call arguments are evaluated is not fixed
  // and the move could empty the pointer first.
  const std::size_t count = catalogue->size();
  co_return ProductList(std::move(catalogue), count);
}

ProductList HomeScreenRepoMain::fetchSearchList(const ProductList& products, const std::string& query) {
  if (query.empty()) return products;
  const std::string q = toLowerText(query);
  const StoredCatalogue& catalogue = *products.catalogue();
  // The index searches the whole catalogue, so it may answer only when the list is the whole
  // catalogue and the index covers every product. A narrower list, or a query with a NUL
  // character, is scanned product by product.
  if (products.isWholeCatalogue() && catalogue.index().size() == catalogue.size() &&
      q.find('\0') == std::string::npos && !q.empty()) {
    return ProductList(products.catalogue(), catalogue.index().productsContaining(q));
  }
  // Picks are catalogue positions, not places in the searched list: when a list showing positions
  // 5 and 9 matches in its second place, 9 is stored.
  std::vector<std::uint32_t> picks;
  for (std::size_t i = 0; i < products.size(); ++i) {
    const ProductSearchView t = products.searchText(i);
    if (t.title.find(q) != std::string::npos || t.sku.find(q) != std::string::npos ||
        t.slug.find(q) != std::string::npos || t.id.find(q) != std::string::npos)
      picks.push_back(static_cast<std::uint32_t>(products.position(i)));
  }
  return ProductList(products.catalogue(), std::move(picks));
}

Task<std::vector<CategoryData>> HomeScreenRepoMain::getFilteredCategory(std::string query) {
  std::vector<CategoryData> tree = co_await QuarnManager::db().getCategoryPageProductList();
  if (query.empty()) co_return tree;
  const std::string q = toLowerText(query);
  // A missing name counts as empty text and so matches no query here. Only the listed categories'
  // own names are tested.
  std::erase_if(tree, [&](const CategoryData& c) {
    return toLowerText(c.name.value_or("")).find(q) == std::string::npos;
  });
  co_return tree;
}

Task<ProductList> HomeScreenRepoMain::sortProductsForCategory(std::int64_t categoryId) {
  std::shared_ptr<const StoredCatalogue> catalogue = co_await QuarnManager::db().getHomeCatalogue();
  // Nothing is reordered: the positions are walked upwards and kept when the category holds them.
  // A category without products gives an empty list.
  std::vector<std::uint32_t> picks;
  for (std::size_t i = 0; i < catalogue->size(); ++i) {
    if (catalogue->categories().holds(i, categoryId)) picks.push_back(static_cast<std::uint32_t>(i));
  }
  co_return ProductList(std::move(catalogue), std::move(picks));
}

Task<std::vector<CategoryData>> HomeScreenRepoMain::getCategoryPageData() {
  try {
    // Inside the try, unlike in the catalogue load, so a bad user id also ends as an empty list.
    const std::int64_t userId = strictUserId(userIdText());
    ApiClient client;
    std::vector<CategoryData> tree = co_await client.getCategoryData(userId);
    // Reached only after a successful answer, so a failure leaves the stored tree as it was, while
    // an empty answer replaces it.
    storeLater(categoriesText(tree), QuarnConstants::keys().getCategoryProductsKey(userIdText()));
    co_return tree;
  } catch (const std::exception& e) {
    consoleLine(std::string("⚠️ getCategoryPageData error: ") + e.what());
    co_return std::vector<CategoryData>{};
  }
}

Task<std::vector<CategoryData>> HomeScreenRepoMain::getCategoryCacheData() {
  co_return co_await QuarnManager::db().getCategoryPageProductList();
}

Task<std::vector<CartModel>> HomeScreenRepoMain::getCartData() {
  // Handed to the cart's queue during the call itself, so the read is ordered against cart changes
  // by when this method is called.
  return cartQueue().run([] { return QuarnManager::db().getCartProductList(); });
}

Task<std::vector<CartModel>> HomeScreenRepoMain::getCartLines() { return readCartLines(); }

Task<void> HomeScreenRepoMain::fetchAppConfiguration(bool force) {
  if (!force && GlobalData::configSyncedThisRun) {
    consoleLine("🎨 HomeScreenRepo: Skipping duplicate API Theme fetch. Config already synced this session!");
    co_return;
  }
  // Set before the request, so a second unforced call during the wait is skipped. It stays set
  // after a failure: only a forced call asks again in this run.
  GlobalData::configSyncedThisRun = true;
  try {
    ApiClient client;
    std::optional<AppConfigurationModel> answer =
        co_await client.getProductConfiguration(lenientUserId(userIdText()));
    // A missing success value also stops here, before any setting is touched.
    if (!answer || answer->success != true) co_return;
    consoleLine("🎨 HomeScreenRepo: Dynamic API Theme fetched in the background and injected!");
    auto& settings = appStoragePref();
    const std::optional<CurrencyDetails>& script = answer->apifScript;
    // Points into answer, so it is valid only while answer lives.
    const LoggedIn* loggedIn = script && script->loggedIn ? &*script->loggedIn : nullptr;
    if (std::optional<ThemeColors> colors = configurationColors(*answer)) {
      settings.setThemeColors(colors);
      ZelmarTheme::setDynamicTheme(*colors);
    }
    // Colours are replaced only when the answer has them. The settings from here on are written
    // even when it lacks them, as empty, unset or false values, so nothing from an earlier
    // configuration is carried over.
    settings.setProfilePic(loggedIn && loggedIn->profilePic ? *loggedIn->profilePic : "");
    settings.setCurrencyData(*answer);
    settings.setOrderStatuses(script ? script->zqOrderStatuses : std::nullopt);
    settings.setAllowAutoSync(script ? script->autoSync.value_or("") : "");
    settings.setCentralizedOffline(script ? script->qvPosValidateProductAtPay : std::nullopt);
    settings.setPosScreenLogo(loggedIn && !loggedIn->posScreenLogo.isNull() ? loggedIn->posScreenLogo
                                                                            : JsonValue(false));
    settings.setInvoiceOptionEnabled(script ? script->posInvoiceOptionEnabled.value_or("") : "");
    settings.setOpeningDrawerEnable(script ? script->openingDrawerEnable : std::nullopt);
    settings.setOrderStatusPermission(script ? script->orderStatusPermission : std::nullopt);
    Json methods = Json::array();
    for (const PaymentData& m : paymentMethodsWithFixed(loggedIn ? loggedIn->paymentOption : std::nullopt))
      methods.push_back(m.toJson());
    // Awaited, so the payment methods are written before the task completes normally.
    co_await QuarnManager::db().addBox(QuarnValue(toJsonText(methods)),
                                       std::string(QuarnConstants::paymentMethodKey));
  } catch (const std::exception& e) {
    // Settings written before the error keep their new values; nothing is rolled back.
    consoleLine(std::string("⚠️ fetchAppConfiguration error (safe offline): ") + e.what());
  }
}

}  // namespace till
