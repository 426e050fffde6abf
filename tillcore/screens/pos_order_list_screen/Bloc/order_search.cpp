#include "screens/pos_order_list_screen/Bloc/order_search.h"

#include <charconv>
#include <string_view>

#include "helper/extensions.h"

namespace till {
namespace {

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void appendId(std::string& out, const OrderList::Keys& keys) {
  if (!keys.id) return;
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, *keys.id).ptr;
  out.append(digits, end);
}

}  // namespace

void ServerOrderSearch::index(const SharedOrders& orders) {
  indexed_ = orders;
  texts_.clear();
  starts_.clear();
  starts_.reserve(2 * orders->size() + 1);
  for (std::size_t i = 0; i < orders->size(); ++i) {
    const OrderList::Keys& keys = orders->keys(i);
    starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
    appendId(texts_, keys);
    starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
    texts_ += keys.number;
  }
  starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

std::vector<std::uint32_t> ServerOrderSearch::find(const SharedOrders& orders, const std::string& text) {
  if (!orders) return {};
  if (orders != indexed_) index(orders);
  std::string_view all(texts_);
  auto holdsAt = [&](std::size_t k) {
    return all.substr(starts_[k], starts_[k + 1] - starts_[k]).find(text) != std::string_view::npos;
  };
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < orders->size(); ++i) {
    if (holdsAt(2 * i) || holdsAt(2 * i + 1)) kept.push_back(static_cast<std::uint32_t>(i));
  }
  return kept;
}

std::vector<OfflineOrderModel> searchOfflineOrders(const std::vector<OfflineOrderModel>& orders,
                                                   const std::string& text) {
  std::string query = toLowerText(text);
  std::vector<OfflineOrderModel> out;
  for (const OfflineOrderModel& order : orders) {
    const auto& c = order.customersData;
    bool found = holds(toLowerText(order.zephId.value_or("")), query);
    if (!found && c) {
      for (const auto* field : {&c->firstName, &c->lastName, &c->username}) {
        if (holds(toLowerText(field->value_or("")), query)) found = true;
      }
    }
    if (found) out.push_back(order);
  }
  return out;
}

}  // namespace till
