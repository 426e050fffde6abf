#pragma once
// OrderList: a list of orders as the order history shares it between the controller's
// states, the page and its search. An order read from a stored list stays its JSON text,
// inside the stored value the list keeps alive, and is decoded the first time it is looked
// at: a cached list of a hundred thousand orders holds little beyond its text, and only the
// rows shown are ever decoded. Each order keeps the few fields that identify and find it.
//
// A list lives on the loop, as the states that share it do (no worker reads one): it is built
// and changed by one owner before it is shared, and never changed after.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/order_model/order_model.h"

namespace till {

// Walks a list of orders by index: the lists here hand out orders through operator[].
template <class List>
class OrderIndexIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = OrdersData;
  using difference_type = std::ptrdiff_t;
  using pointer = const OrdersData*;
  using reference = const OrdersData&;
  OrderIndexIterator(const List* of, std::size_t at) : of_(of), at_(at) {}
  reference operator*() const { return (*of_)[at_]; }
  pointer operator->() const { return &(*of_)[at_]; }
  OrderIndexIterator& operator++() {
    ++at_;
    return *this;
  }
  bool operator==(const OrderIndexIterator& other) const { return at_ == other.at_; }

 private:
  const List* of_;
  std::size_t at_;
};

class OrderList {
 public:
  // What identifies an order and what the order search compares, known without decoding it.
  struct Keys {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> orderId;
    std::string number;  // the order number's text form; empty when it is null

    static Keys of(const OrdersData& order);
  };

  OrderList() = default;
  OrderList(std::vector<OrdersData> orders);  // NOLINT: a list of decoded orders is one
  // Orders kept as their texts, views into what `keeper` holds, each read as the cached list
  // reads its orders (OrdersData::fromMixedJson). Every text has been read so once already,
  // which gave its keys: a text that cannot be read never reaches a list.
  OrderList(std::shared_ptr<const void> keeper, std::vector<std::string_view> texts, std::vector<Keys> keys);

  OrderList(const OrderList& other);
  OrderList& operator=(const OrderList& other);
  OrderList(OrderList&& other) noexcept;
  OrderList& operator=(OrderList&& other) noexcept;

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  // The order, decoded on first use; the reference lives as long as the list (and its copies
  // share the decoded order).
  const OrdersData& operator[](std::size_t i) const;
  const Keys& keys(std::size_t i) const { return slots_[i].keys; }

  void reserve(std::size_t count) { slots_.reserve(count); }
  void push_back(OrdersData order);
  // The order at `at` of another list, shared, not copied.
  void push_back(const OrderList& from, std::size_t at);
  void replace(std::size_t i, const OrderList& from, std::size_t at);

  using const_iterator = OrderIndexIterator<OrderList>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct Slot {
    std::string_view text;                            // until decoded
    mutable std::shared_ptr<const OrdersData> order;  // set once, when first looked at
    Keys keys;
  };
  void keepAlive(const std::shared_ptr<const void>& keeper);

  std::vector<Slot> slots_;
  std::vector<std::shared_ptr<const void>> keepers_;  // what the undecoded texts are inside
};

}  // namespace till
