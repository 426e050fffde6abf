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

void ServerOrderSearch::prepare(const SharedOrders& orders) {
  if (orders && orders != indexed_) index(orders);
}

std::vector<std::uint32_t> ServerOrderSearch::find(const SharedOrders& orders, const std::string& text) {
  if (!orders) return {};
  prepare(orders);
  const std::size_t count = orders->size();
  std::vector<std::uint32_t> kept;
  if (text.empty()) {
    // The empty text is in every text.
    kept.reserve(count);
    for (std::size_t i = 0; i < count; ++i) kept.push_back(static_cast<std::uint32_t>(i));
    return kept;
  }
  // One pass over all the texts: a match is kept when it lies within one text, and its order
  // is then done with, the search going on at the next order's texts.
  const std::string_view all(texts_);
  std::size_t k = 0;  // the text the last match was in, or before it
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = all.find(text, from);
    if (at == std::string_view::npos) break;
    while (starts_[k + 1] <= at) ++k;
    if (at + text.size() > starts_[k + 1]) {
      from = at + 1;  // it runs on into the next text
      continue;
    }
    const std::size_t order = k / 2;
    kept.push_back(static_cast<std::uint32_t>(order));
    k = 2 * (order + 1);
    if (k >= 2 * count) break;
    from = starts_[k];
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
