#include "Database/quarn_database_manager.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/cart_store.h"
#include "Database/quarn_key_constant.h"
#include "Database/stored_json.h"
#include "Models/home_model/home_list_text.h"
#include "platform/async/worker.h"
#include "platform/console.h"
#include "platform/json_text.h"
#include "quarn/quarn.h"

namespace till {

using Json = nlohmann::ordered_json;

namespace stored {

std::shared_ptr<BoxImpl> requireAppBox() {
  std::shared_ptr<BoxImpl> box = appBox();
  if (!box) throw QuarnError("The box \"MyBox\" is not open yet.");
  return box;
}

std::shared_ptr<const QuarnValue> read(std::string_view key) {
  std::shared_ptr<const QuarnValue> value = requireAppBox()->get(QuarnKey(std::string(key)));
  if (value && value->isNull()) return nullptr;
  return value;
}

Task<std::shared_ptr<const QuarnValue>> readOffLoop(std::string_view key) {
  Task<std::shared_ptr<const QuarnValue>> reading = requireAppBox()->getOffLoop(QuarnKey(std::string(key)));
  std::shared_ptr<const QuarnValue> value = co_await std::move(reading);
  if (value && value->isNull()) co_return nullptr;
  co_return value;
}

bool isNullText(const QuarnValue& value) {
  const std::string* text = value.getIf<std::string>();
  return text && *text == "null";
}

Json decodeText(const QuarnValue& value, std::string_view key) {
  const std::string* text = value.getIf<std::string>();
  if (!text) {
    throw StoredDataError("The value under \"" + std::string(key) + "\" is a " + kindName(value.kind()) +
                          ", not a JSON text");
  }
  return parseJsonText(*text);
}

const Json& requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw StoredDataError(std::string(what) + " is a " + value.type_name() + ", not a map");
  }
  return value;
}

}  // namespace stored

namespace {

enum class NullText { fails, isEmpty };

constexpr std::string_view kOrderListLine = "here is the exception fetching Order List ";

// The records of a list text read one element's tree at a time, so the whole list's tree is
// never held; nothing on any failure, which the whole text's reading then tells exactly. The
// element readers only decode, so parts of the list may be read at once.
template <class T, class ElementReader>
std::optional<std::vector<T>> readEachElement(const std::string& text, ElementReader& element) {
  std::optional<std::vector<std::string_view>> elements = jsonListElementTexts(text, kMaxJsonDepth - 1);
  if (!elements) return std::nullopt;
  // A long list is read in parts on a few threads, each record into its place.
  std::vector<T> out(elements->size());
  try {
    inParallelParts(out.size(), 2000, 4, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const Json tree = parseJsonText((*elements)[i]);
        if (!tree.is_object()) throw StoredDataError("not a map");
        out[i] = element(tree);
      }
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return out;
}

// Decodes a stored JSON list of records, element by element, from the value under key; any
// failure throws, with no partial list. Touches nothing but the value it is given.
template <class T, class ElementReader>
std::vector<T> decodeList(const std::string& key, const QuarnValue& value, NullText nullText,
                          ElementReader element) {
  if (nullText == NullText::isEmpty && stored::isNullText(value)) return {};
  if (const std::string* text = value.getIf<std::string>()) {
    if (std::optional<std::vector<T>> read = readEachElement<T>(*text, element)) return std::move(*read);
  }
  Json list = stored::decodeText(value, key);
  if (!list.is_array()) {
    throw StoredDataError("The value under \"" + key + "\" is a " + list.type_name() + ", not a list");
  }
  std::vector<T> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    stored::requireObject(list[i], "Element " + std::to_string(i) + " under \"" + key + "\"");
    out.push_back(element(list[i]));
  }
  return out;
}

// Reads a stored JSON list of records, element by element; any failure ends the read after
// the reader's console line, with no partial list.
template <class T, class ElementReader>
std::vector<T> readList(const std::string& key, NullText nullText, std::string_view line,
                        ElementReader element) {
  try {
    std::shared_ptr<const QuarnValue> value = stored::read(key);
    if (!value) return {};
    return decodeList<T>(key, *value, nullText, element);
  } catch (const std::exception& e) {
    consoleLine(std::string(line) + e.what());
    throw;
  }
}

// A decoded list kept beside the stored value object it came from: a put replaces that object,
// so the same object means the same text, and reading it again gives a copy without decoding.
// `texts` (when there is one per record) are the records' own texts inside that value, so a
// writer can put an unchanged record back without encoding it again.
template <class T>
struct DecodedList {
  std::string key;
  std::shared_ptr<const QuarnValue> value;
  std::vector<T> decoded;
  std::vector<std::string_view> texts;
};

// The stored value under key; a failing read prints the reader's line first.
std::shared_ptr<const QuarnValue> readValue(const std::string& key, std::string_view line) {
  try {
    return stored::read(key);
  } catch (const std::exception& e) {
    consoleLine(std::string(line) + e.what());
    throw;
  }
}

template <class T, class ElementReader>
std::vector<T> readListKept(DecodedList<T>& kept, const std::string& key, NullText nullText,
                            std::string_view line, ElementReader element) {
  std::shared_ptr<const QuarnValue> value = readValue(key, line);
  if (value && kept.value == value && kept.key == key) return kept.decoded;
  std::vector<T> out = readList<T>(key, nullText, line, element);
  std::vector<std::string_view> texts;
  if (const std::string* text = value ? value->getIf<std::string>() : nullptr)
    texts = jsonArrayElements(*text);
  if (texts.size() != out.size()) texts.clear();
  kept = DecodedList<T>{key, std::move(value), out, std::move(texts)};
  return out;
}

DecodedList<CartModel>& keptCartLines() {
  static auto* kept = new DecodedList<CartModel>();
  return *kept;
}

// Sales and claims, and what the counter's flag in the settings announces (the drawer record
// before "counterStatus" says open, the close's before it says closed).
bool mustReachTheDisk(std::string_view key) {
  return key == QuarnConstants::offlineOrdersKey || key == QuarnConstants::cashDrawerKey ||
         key == QuarnConstants::closedCounterKey || key == QuarnConstants::offlineSendAttemptsKey ||
         key.starts_with(QuarnConstants::offlineSendAttemptPrefix) ||
         key == QuarnConstants::claimedOrderIdsKey || key.starts_with(QuarnConstants::claimedOrderIdPrefix) ||
         key.starts_with(QuarnConstants::closedDrawerDataPrefix) ||
         key.starts_with(QuarnConstants::pendingDrawerClosePrefix);
}

QuarnValue::List copyList(const QuarnValue& value) {
  if (const auto* list = value.getIf<QuarnValue::List>()) return *list;
  QuarnValue::List out;
  auto copy = [&](const auto& typed) {
    for (const auto& v : typed) out.emplace_back(v);
  };
  if (const auto* ints = value.getIf<QuarnValue::IntList>()) {
    copy(*ints);
  } else if (const auto* doubles = value.getIf<QuarnValue::DoubleList>()) {
    copy(*doubles);
  } else if (const auto* bools = value.getIf<QuarnValue::BoolList>()) {
    for (bool b : *bools) out.emplace_back(b);
  } else if (const auto* texts = value.getIf<QuarnValue::StringList>()) {
    copy(*texts);
  } else {
    throw StoredDataError(std::string("The product ids are a ") + kindName(value.kind()) + ", not a list");
  }
  return out;
}

std::string currentUser() { return appStoragePref().getUserId(); }

std::string lowerText(const std::optional<std::string>& text) {
  if (!text) return {};
  bool ascii = true;
  for (unsigned char c : *text) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string out = *text;
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  gchar* lowered = g_utf8_strdown(text->c_str(), static_cast<gssize>(text->size()));
  std::string out = lowered ? lowered : "";
  g_free(lowered);
  return out;
}

}  // namespace

ProductSearchText productSearchText(const HomeData& product) {
  return ProductSearchText{lowerText(product.title), lowerText(product.sku), lowerText(product.slug),
                           product.productId ? std::to_string(*product.productId) : std::string()};
}

std::shared_ptr<const StoredCatalogue> emptyCatalogue() {
  static const auto* empty = new std::shared_ptr<const StoredCatalogue>(std::make_shared<StoredCatalogue>());
  return *empty;
}

std::string cartLinesText(const std::vector<CartModel>& lines) {
  Json list = Json::array();
  for (const CartModel& line : lines) list.push_back(line.toJson());
  return toJsonText(list);
}

QuarnManager& QuarnManager::db() {
  static QuarnManager* instance = new QuarnManager();
  return *instance;
}

Task<void> QuarnManager::addBox(QuarnValue value, std::string key) {
  try {
    std::shared_ptr<BoxImpl> box = stored::requireAppBox();
    co_await box->put(QuarnKey(key), std::move(value));
    if (mustReachTheDisk(key)) co_await box->flush();
  } catch (const std::exception& e) {
    consoleLine("Exception at saving " + key + " : " + e.what());
    throw;
  }
}

Task<void> QuarnManager::sync() {
  try {
    std::shared_ptr<BoxImpl> box = stored::requireAppBox();
    co_await box->flush();
  } catch (const std::exception& e) {
    consoleLine(std::string("Exception at syncing the box : ") + e.what());
    throw;
  }
}

Task<void> QuarnManager::addAll(std::vector<std::pair<std::string, QuarnValue>> entries, bool syncLater,
                                std::vector<std::string> removed) {
  std::string keys;
  bool durable = false;
  std::vector<std::pair<QuarnKey, QuarnValue>> batch;
  batch.reserve(entries.size());
  for (auto& [key, value] : entries) {
    keys += (keys.empty() ? "" : ", ") + key;
    durable = durable || mustReachTheDisk(key);
    batch.emplace_back(QuarnKey(key), std::move(value));
  }
  std::vector<QuarnKey> deleted;
  deleted.reserve(removed.size());
  for (auto& key : removed) {
    durable = durable || mustReachTheDisk(key);
    deleted.emplace_back(std::move(key));
  }
  if (!deleted.empty())
    keys += std::string(keys.empty() ? "" : ", ") + std::to_string(deleted.size()) + " deleted";
  try {
    std::shared_ptr<BoxImpl> box = stored::requireAppBox();
    if (deleted.empty()) {
      co_await box->putAll(std::move(batch));
    } else {
      co_await box->putAndDelete(std::move(batch), std::move(deleted));
    }
    if (durable && !syncLater) co_await box->flush();
  } catch (const std::exception& e) {
    consoleLine("Exception at saving " + keys + " : " + e.what());
    throw;
  }
}

Task<std::vector<OrdersData>> QuarnManager::getOrderList() {
  co_return readList<OrdersData>(std::string(QuarnConstants::orderListKey), NullText::fails, kOrderListLine,
                                 [](const Json& j) { return OrdersData::fromMixedJson(j); });
}

Task<OrderList> QuarnManager::getCachedOrders() {
  const std::string key(QuarnConstants::orderListKey);
  std::shared_ptr<const QuarnValue> value = readValue(key, kOrderListLine);
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  if (text) {
    if (std::optional<std::vector<std::string_view>> elements =
            jsonListElementTexts(*text, kMaxJsonDepth - 1)) {
      // Each order is read once, as getOrderList reads it, for its keys and to refuse a damaged
      // list; the decoded record is dropped.
      std::vector<OrderList::Keys> keys(elements->size());
      bool readable = true;
      try {
        inParallelParts(keys.size(), 2000, 4, [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) {
            const Json tree = parseJsonText((*elements)[i]);
            if (!tree.is_object()) throw StoredDataError("not a map");
            keys[i] = OrderList::Keys::of(OrdersData::fromMixedJson(tree));
          }
        });
      } catch (const std::exception&) {
        readable = false;
      }
      if (readable) co_return OrderList(value, std::move(*elements), std::move(keys));
    }
  }
  // Not so shaped, or damaged: the whole reading, which names the fault.
  co_return OrderList(co_await getOrderList());
}

Task<std::vector<OrdersData>> QuarnManager::getCounterDayOrders() {
  co_return readList<OrdersData>(std::string(QuarnConstants::counterDayOrdersKey), NullText::isEmpty,
                                 "here is the exception fetching the counter's orders ",
                                 [](const Json& j) { return OrdersData::fromMixedJson(j); });
}

Task<JsonValue> QuarnManager::getCountryList() {
  const std::string key(QuarnConstants::countryListKey);
  try {
    std::shared_ptr<const QuarnValue> value = stored::read(key);
    if (!value || stored::isNullText(*value)) co_return JsonValue(Json::object());
    Json countries = stored::decodeText(*value, key);
    stored::requireObject(countries, "The value under \"" + key + "\"");
    co_return JsonValue(std::move(countries));
  } catch (const std::exception& e) {
    consoleLine(std::string("here is the exception fetching Country List ") + e.what());
    throw;
  }
}

Task<std::vector<DrawerAmount>> QuarnManager::fetchClosedDrawerData() {
  co_return readList<DrawerAmount>(QuarnConstants::keys().closedDrawerDataKey(), NullText::isEmpty,
                                   "here is the exception fetching Drawer Amount List ",
                                   [](const Json& j) { return DrawerAmount::fromJson(j); });
}

Task<std::optional<CustomersData>> QuarnManager::getDefaultCustomer() {
  const std::string key(QuarnConstants::defaultCustomerKey);
  try {
    std::shared_ptr<const QuarnValue> value = stored::read(key);
    if (!value) co_return std::nullopt;
    Json customer = stored::decodeText(*value, key);
    co_return CustomersData::fromJson(stored::requireObject(customer, "The value under \"" + key + "\""));
  } catch (const std::exception& e) {
    consoleLine(std::string("here is the exception fetching default customer List ") + e.what());
    throw;
  }
}

Task<std::optional<std::int64_t>> QuarnManager::getChosenCustomerId() {
  const std::string key(QuarnConstants::chosenCustomerKey);
  try {
    std::shared_ptr<const QuarnValue> value = stored::read(key);
    if (!value || stored::isNullText(*value)) co_return std::nullopt;
    Json id = stored::decodeText(*value, key);
    if (!id.is_number_integer()) throw StoredDataError("The value under \"" + key + "\" is no customer id");
    co_return id.get<std::int64_t>();
  } catch (const std::exception& e) {
    consoleLine(std::string("here is the exception fetching the chosen default customer ") + e.what());
    throw;
  }
}

Task<std::vector<PaymentData>> QuarnManager::getPaymentMethods() {
  co_return readList<PaymentData>(std::string(QuarnConstants::paymentMethodKey), NullText::fails,
                                  "here is the exception fetching Payment Methods ",
                                  [](const Json& j) { return PaymentData::fromJson(j); });
}

Task<std::vector<CartModel>> QuarnManager::getCartCustomProductList() {
  co_return readList<CartModel>(CartStore::customKey(), NullText::isEmpty,
                                "here is the exception fetching Custom Product List ",
                                [](const Json& j) { return CartModel::fromJson(j); });
}

Task<std::vector<CartModel>> QuarnManager::getCartProductList() {
  // Read after every cart change (and twice for an add): a long cart is decoded once per put.
  co_return readListKept<CartModel>(keptCartLines(), CartStore::regularKey(), NullText::fails,
                                    "here is the exception fetching Cart Products ids ",
                                    [](const Json& j) { return CartModel::fromJson(j); });
}

Task<void> QuarnManager::putCartProductList(std::vector<CartModel> lines, std::vector<std::size_t> changed,
                                            std::vector<std::pair<std::string, QuarnValue>> alongside) {
  const std::string& key = CartStore::regularKey();
  std::vector<bool> readBack(lines.size());
  for (std::size_t i : changed) {
    if (i < lines.size()) readBack[i] = true;
  }
  // A line the box holds already is put back as its stored text: only new and changed lines
  // are encoded (an add to a long cart changes one line).
  DecodedList<CartModel>& kept = keptCartLines();
  bool reuse = false;
  try {
    reuse = kept.value && kept.value == stored::read(key) && kept.texts.size() == kept.decoded.size();
  } catch (const std::exception&) {
    // No box: addBox below says so.
  }
  bool keepable = true;
  std::string text = "[";
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // each line's place in the text
  spans.reserve(lines.size());
  std::size_t next = 0;  // lines keep their order: a stored line is looked for after the last one found
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back(',');
    const std::size_t begin = text.size();
    bool found = false;
    for (std::size_t k = next; reuse && !readBack[i] && k < kept.decoded.size(); ++k) {
      if (kept.decoded[k] == lines[i]) {
        text += kept.texts[k];
        // The record as its text reads (equal may still differ, as 1 and 1.0 do).
        lines[i] = std::move(kept.decoded[k]);
        next = k + 1;
        found = true;
        break;
      }
    }
    if (!found) {
      std::string lineText = toJsonText(lines[i].toJson());
      if (readBack[i] && keepable) {
        try {
          lines[i] = CartModel::fromJson(parseJsonText(lineText));
        } catch (const std::exception&) {
          keepable = false;
        }
      }
      text += lineText;
    }
    spans.emplace_back(begin, text.size() - begin);
  }
  text.push_back(']');
  // Records were moved out: until the put is done the kept list is gone, so a failed put
  // leaves the next read to decode.
  kept = DecodedList<CartModel>{};
  std::string written = keepable ? text : std::string();
  std::vector<std::pair<std::string, QuarnValue>> batch;
  batch.emplace_back(key, QuarnValue(std::move(text)));
  for (auto& value : alongside) batch.push_back(std::move(value));
  co_await addAll(std::move(batch));
  if (!keepable) co_return;
  // Kept only when the box holds this very text now: another put may have come in meanwhile.
  std::shared_ptr<const QuarnValue> value = stored::read(key);
  const std::string* now = value ? value->getIf<std::string>() : nullptr;
  if (!now || *now != written) co_return;
  std::vector<std::string_view> texts;
  texts.reserve(spans.size());
  for (auto [begin, size] : spans) texts.emplace_back(now->data() + begin, size);
  keptCartLines() = DecodedList<CartModel>{key, std::move(value), std::move(lines), std::move(texts)};
}

Task<std::vector<CustomersData>> QuarnManager::getCustomerList() {
  co_return readList<CustomersData>(std::string(QuarnConstants::customerListKey), NullText::fails,
                                    "here is the exception fetching Customer List ",
                                    [](const Json& j) { return CustomersData::fromJson(j); });
}

Task<std::vector<HoldCartDataModel>> QuarnManager::getHoldCart() {
  co_return readList<HoldCartDataModel>(QuarnConstants::keys().holdCartBoxKey(), NullText::isEmpty,
                                        "here is the exception fetching default Hold Cart List ",
                                        [](const Json& j) { return HoldCartDataModel::fromJson(j); });
}

Task<std::vector<std::int64_t>> QuarnManager::getHoldCartPendingDeletes() {
  const std::string key = QuarnConstants::keys().holdCartPendingDeleteKey();
  try {
    std::shared_ptr<const QuarnValue> value = stored::read(key);
    if (!value || stored::isNullText(*value)) co_return std::vector<std::int64_t>{};
    Json list = stored::decodeText(*value, key);
    if (!list.is_array()) throw StoredDataError("The value under \"" + key + "\" is not a list");
    std::vector<std::int64_t> ids;
    for (const Json& id : list) {
      if (!id.is_number_integer())
        throw StoredDataError("The value under \"" + key + "\" holds a non-integer");
      ids.push_back(id.get<std::int64_t>());
    }
    co_return ids;
  } catch (const std::exception& e) {
    consoleLine(std::string("here is the exception fetching the held carts to delete ") + e.what());
    throw;
  }
}

Task<std::vector<CategoryData>> QuarnManager::getCategoryPageProductList() {
  co_return readList<CategoryData>(QuarnConstants::keys().getCategoryProductsKey(currentUser()),
                                   NullText::fails, "here is the exception fetching Category Products ids ",
                                   [](const Json& j) { return CategoryData::fromJson(j); });
}

namespace {

constexpr std::string_view kHomeProductsLine = "here is the exception fetching Home Products ids ";

// The catalogue is the one large stored list: a text the list reader reads stays the one copy
// of its products, and only a text that reader is not sure of goes through the general reader
// (which gives the same records, or the error every list read gives). Runs on a worker: it
// touches only the value it is given.
std::shared_ptr<const StoredCatalogue> catalogueOfValue(const std::string& key,
                                                        const std::shared_ptr<const QuarnValue>& value) {
  if (std::shared_ptr<const StoredCatalogue> read = StoredCatalogue::ofText(value)) return read;
  return StoredCatalogue::ofRecords(decodeList<HomeData>(
      key, *value, NullText::fails, [](const Json& j) { return HomeData::fromJson(j); }));
}

// The decoded catalogue beside the value object the box holds for it: a put replaces that
// object, so the same object means the same text. `decoding` is the decode under way on a
// worker, which every reader of that value awaits.
struct CatalogueCache {
  std::string key;
  std::shared_ptr<const QuarnValue> value;
  std::shared_ptr<const StoredCatalogue> decoded;
  std::shared_ptr<const QuarnValue> decodingValue;
  std::optional<Task<std::shared_ptr<const StoredCatalogue>>> decoding;
};

CatalogueCache& catalogueCache() {
  static auto* cache = new CatalogueCache();
  return *cache;
}

// Makes the cache hold this value and its catalogue; what it held before is freed on a worker.
void keepCatalogue(std::string key, std::shared_ptr<const QuarnValue> value,
                   std::shared_ptr<const StoredCatalogue> decoded) {
  CatalogueCache& cache = catalogueCache();
  std::shared_ptr<const QuarnValue> oldValue = std::move(cache.value);
  cache.key = std::move(key);
  cache.value = std::move(value);
  cache.decoded = std::move(decoded);
  dropOnWorker(oldValue);
}

}  // namespace

Task<std::shared_ptr<const StoredCatalogue>> QuarnManager::getHomeCatalogue() {
  CatalogueCache& cache = catalogueCache();
  const std::string key = QuarnConstants::keys().getHomeProductsKey(currentUser());
  Settled<std::shared_ptr<const QuarnValue>> read = co_await settle(stored::readOffLoop(key));
  if (read.failed()) {
    try {
      std::rethrow_exception(read.error);
    } catch (const std::exception& e) {
      consoleLine(std::string(kHomeProductsLine) + e.what());
    }
    std::rethrow_exception(read.error);
  }
  std::shared_ptr<const QuarnValue> value = std::move(*read.value);
  if (!value) co_return emptyCatalogue();
  if (cache.value == value && cache.key == key) co_return cache.decoded;
  if (!cache.decoding || cache.decodingValue != value) {
    // Decoded on a worker, once for all who ask meanwhile; the loop goes on.
    cache.decodingValue = value;
    cache.decoding = onWorker<std::shared_ptr<const StoredCatalogue>>(
        [key, value] { return catalogueOfValue(key, value); });
  }
  Task<std::shared_ptr<const StoredCatalogue>> decoding = *cache.decoding;
  Settled<std::shared_ptr<const StoredCatalogue>> decoded = co_await settle(decoding);
  if (cache.decodingValue == value) {
    cache.decoding.reset();
    cache.decodingValue.reset();
  }
  if (decoded.failed()) {
    try {
      std::rethrow_exception(decoded.error);
    } catch (const std::exception& e) {
      consoleLine(std::string(kHomeProductsLine) + e.what());
    }
    std::rethrow_exception(decoded.error);
  }
  // Kept only while the box still holds that value: a put may have come meanwhile.
  std::shared_ptr<const QuarnValue> now;
  try {
    now = stored::read(key);
  } catch (const std::exception&) {
  }
  if (now == value && !(cache.value == value && cache.key == key)) keepCatalogue(key, value, *decoded.value);
  co_return *decoded.value;
}

Task<std::shared_ptr<const StoredCatalogue>> QuarnManager::putHomeCatalogue(HomeCatalogueAnswer answer) {
  const std::string key = QuarnConstants::keys().getHomeProductsKey(currentUser());
  struct Prepared {
    std::string text;
    std::shared_ptr<const StoredCatalogue> catalogue;
  };
  // Records the general road made are written as the HomeData writer's list, and indexed, on a
  // worker; a text the list reader read is stored as it came.
  auto owned = std::make_shared<HomeCatalogueAnswer>(std::move(answer));
  Task<Prepared> preparing = onWorker<Prepared>([owned] {
    Prepared prepared;
    if (owned->records) {
      prepared.text = homeListText(*owned->records);
      prepared.catalogue = StoredCatalogue::ofRecords(std::move(*owned->records));
    } else {
      prepared.text = std::move(owned->text);
    }
    return prepared;
  });
  Prepared prepared = co_await std::move(preparing);
  // What the box holds now goes on a worker once the put replaced it, unread: reading it
  // would copy yesterday's catalogue out of its load block on the loop.
  std::shared_ptr<const void> replaced;
  try {
    replaced = stored::requireAppBox()->holdUnread(QuarnKey(key));
  } catch (const std::exception&) {
    // No box: said below.
  }
  // The box's value is the one copy of the text, for the box and for the catalogue alike.
  std::shared_ptr<const QuarnValue> value;
  bool stored = false;
  try {
    std::shared_ptr<BoxImpl> box = stored::requireAppBox();
    BoxImpl::Kept put = box->putKeeping(QuarnKey(key), QuarnValue(std::move(prepared.text)));
    value = std::move(put.value);
    co_await std::move(put.written);
    stored = true;
  } catch (const std::exception& e) {
    consoleLine("Exception at saving " + key + " : " + e.what());
  }
  if (!value) value = std::make_shared<const QuarnValue>(std::move(prepared.text));
  if (!prepared.catalogue) {
    Task<std::shared_ptr<const StoredCatalogue>> indexing = onWorker<std::shared_ptr<const StoredCatalogue>>(
        [key, value] { return catalogueOfValue(key, value); });
    prepared.catalogue = co_await std::move(indexing);
  }
  // What the box holds reads back as these products.
  if (stored) keepCatalogue(key, std::move(value), prepared.catalogue);
  dropOnWorker(replaced);
  co_return prepared.catalogue;
}

Task<QuarnValue::List> QuarnManager::getProductIds() {
  try {
    std::shared_ptr<const QuarnValue> value =
        stored::read(QuarnConstants::keys().getProductIdKey(currentUser()));
    if (!value) co_return QuarnValue::List{};
    co_return copyList(*value);
  } catch (const std::exception& e) {
    consoleLine(std::string("here is the exception fetching product ids ") + e.what());
    throw;
  }
}

}  // namespace till
