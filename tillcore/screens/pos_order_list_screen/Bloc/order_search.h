#pragma once
// The order searches. Tab 0 keeps the server orders whose id or order number, as text, holds
// the search text (letter case counts; a missing one is the empty text); the offline tab keeps
// the waiting orders whose local key or customer's first name, last name or user name holds
// it, letter case ignored. Both keep the list's order; an empty text keeps every order.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Models/create_order_model/create_order_model.h"
#include "Models/order_model/order_list.h"
#include "Models/order_model/order_model.h"

namespace till {

// A list of server orders shared between the page and a search, which changes no shared list.
using SharedOrders = std::shared_ptr<const OrderList>;

// Server orders as a search keeps them: the shared list itself, or positions into it, so a
// result copies no order. It keeps the list alive; the list is never changed in place.
class OrderSelection {
 public:
  OrderSelection() : all_(std::make_shared<const OrderList>()) {}
  explicit OrderSelection(SharedOrders all) : all_(std::move(all)) {}
  OrderSelection(SharedOrders all, std::vector<std::uint32_t> positions)
      : all_(std::move(all)), positions_(std::move(positions)), picked_(true) {}

  std::size_t size() const { return picked_ ? positions_.size() : all_->size(); }
  // The list the selection is of, and the positions kept in it (nothing: the whole list).
  const SharedOrders& list() const { return all_; }
  const std::vector<std::uint32_t>* positions() const { return picked_ ? &positions_ : nullptr; }
  bool empty() const { return size() == 0; }
  // The place in list() of the i-th order kept.
  std::size_t positionAt(std::size_t i) const { return picked_ ? positions_[i] : i; }
  const OrdersData& operator[](std::size_t i) const { return (*all_)[positionAt(i)]; }

  using const_iterator = OrderIndexIterator<OrderSelection>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  SharedOrders all_;
  std::vector<std::uint32_t> positions_;
  bool picked_ = false;
};
using SharedSelection = std::shared_ptr<const OrderSelection>;

// The tab-0 search. The texts it compares are written once per list, into one buffer, so a
// keystroke over ten thousand orders scans contiguous text instead of every order's record.
// It holds the last list searched, which is never changed in place while shared.
class ServerOrderSearch {
 public:
  // The positions in orders of those kept.
  std::vector<std::uint32_t> find(const SharedOrders& orders, const std::string& text);
  // Writes the texts of that list now, unless they are written already; a find over it then
  // only scans them.
  void prepare(const SharedOrders& orders);

 private:
  void index(const SharedOrders& orders);

  SharedOrders indexed_;
  std::string texts_;                  // per order: its id text, then its order number text
  std::vector<std::uint32_t> starts_;  // where each text begins; one more for the end
};

std::vector<OfflineOrderModel> searchOfflineOrders(const std::vector<OfflineOrderModel>& orders,
                                                   const std::string& text);

}  // namespace till
