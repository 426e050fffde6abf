#pragma once
// CartStore: the one home of the stored cart's two keys, "/cart_box_name" (the regular lines)
// and "custom_products_key" (the custom lines). A change of the cart is one write of both
// keys, so a failed write leaves the cart as it was: never the regular lines of one cart with
// the custom lines of another, nor half emptied. (The readers are the façade's
// getCartProductList and getCartCustomProductList.)

#include <string>
#include <utility>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "platform/async/task.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class CartStore {
 public:
  using Values = std::vector<std::pair<std::string, QuarnValue>>;

  // The write of an emptied cart (both keys null), for a caller that writes it together with
  // its own values.
  static Values emptiedValues();
  // What the two keys hold now (null for an absent key): written back, the cart as it is.
  static Values currentValues();

  // Both keys set to null in one write.
  static Task<void> empty();
  // Both lists in one write: `regular` (with the positions of the lines changed since they
  // were read, as putCartProductList takes them) and `custom`.
  static Task<void> replace(std::vector<CartModel> regular, std::vector<std::size_t> changed,
                            std::vector<CartModel> custom);
  // The custom lines alone (the regular ones stay as they are).
  static Task<void> putCustom(const std::vector<CartModel>& custom);
};

}  // namespace till
