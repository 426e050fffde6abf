/*
 * Keeps orders in slots that hold a decoded order or a view of its JSON text, with the search keys
 * at hand either way. operator[] decodes a slot on first access and stores the result in it. The
 * views own nothing: keepers_ holds the memory they point into, so a slot taken from another list
 * must bring that list's keepers along.
 */
#include "Models/order_model/order_list.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/json_text.h"

namespace till {

// An order number sent as 15 or as "15" gives the same key, "15".
OrderList::Keys OrderList::Keys::of(const OrdersData& order) {
  Keys keys{order.id, order.orderId, {}};
  if (const std::string* number = order.orderNumber.asString()) {
    keys.number = *number;
  } else if (!order.orderNumber.isNull()) {
    keys.number = order.orderNumber.textForm();
  }
  return keys;
}

OrderList::OrderList(std::vector<OrdersData> orders) {
  slots_.reserve(orders.size());
  for (OrdersData& order : orders) push_back(std::move(order));
}

OrderList::OrderList(std::shared_ptr<const void> keeper, std::vector<std::string_view> texts,
                     std::vector<Keys> keys) {
  // `texts` and `keys` run in parallel, so there must be a key entry for each text.
  slots_.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    slots_.push_back(Slot{texts[i], nullptr, std::move(keys[i])});
  if (!slots_.empty()) keepers_.push_back(std::move(keeper));
}

OrderList::OrderList(const OrderList& other) = default;

OrderList& OrderList::operator=(const OrderList& other) = default;

OrderList::OrderList(OrderList&& other) noexcept = default;

OrderList& OrderList::operator=(OrderList&& other) noexcept = default;

const OrdersData& OrderList::operator[](std::size_t i) const {
  const Slot& slot = slots_[i];
  if (!slot.order)
    slot.order = std::make_shared<const OrdersData>(OrdersData::fromMixedJson(parseJsonText(slot.text)));
  return *slot.order;
}

void OrderList::push_back(OrdersData order) {
  // The keys are taken first because the next line moves the order away.
  Keys keys = Keys::of(order);
  slots_.push_back(Slot{{}, std::make_shared<const OrdersData>(std::move(order)), std::move(keys)});
}

void OrderList::push_back(const OrderList& from, std::size_t at) {
  slots_.push_back(from.slots_[at]);
  // A slot does not tell which keeper its text lies in, so all of them are taken over.
  for (const auto& keeper : from.keepers_) keepAlive(keeper);
}

void OrderList::replace(std::size_t i, const OrderList& from, std::size_t at) {
  slots_[i] = from.slots_[at];
  for (const auto& keeper : from.keepers_) keepAlive(keeper);
}

// Many orders taken from one list add its keeper once, which keeps this linear search short.
void OrderList::keepAlive(const std::shared_ptr<const void>& keeper) {
  for (const auto& kept : keepers_) {
    if (kept == keeper) return;
  }
  keepers_.push_back(keeper);
}

}  // namespace till
