#pragma once
// CartStore: the one home of the stored cart's two keys, "/cart_box_name" (the regular lines)
// and "custom_products_key" (the custom lines). A change of the cart is one write of both
// keys, so a failed write leaves the cart as it was: never the regular lines of one cart with
// the custom lines of another, nor half emptied. Every write of the cart goes through here:
// the engine's, the façade's and the sale's. (The readers are the façade's
// getCartProductList and getCartCustomProductList, under the keys named here.)

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Database/offline_order_queue.h"
#include "Models/cart_model/cart_model.h"
#include "platform/async/task.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class CartStore {
 public:
  using Values = std::vector<std::pair<std::string, QuarnValue>>;

  // The two keys; no other code names them.
  static const std::string& regularKey();  // "/cart_box_name"
  static const std::string& customKey();   // "custom_products_key"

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
  // The regular lines alone, as putCartProductList takes them (the custom ones stay).
  static Task<void> putRegular(std::vector<CartModel> regular, std::vector<std::size_t> changed);
  // The custom lines alone (the regular ones stay as they are).
  static Task<void> putCustom(const std::vector<CartModel>& custom);

  // A sale's write beside the offline queue's own, under `holding` (the cart's queue): the
  // emptied cart; with `saved`, what the cart held just before is kept there.
  static AlongsideWrite emptiedAlongside(SerialQueue* holding, std::shared_ptr<Values> saved = nullptr);
  // The cart as `saved` held it, written back beside the queue's own write (a refused sale).
  static AlongsideWrite restoredAlongside(SerialQueue* holding, Values saved);
};

}  // namespace till
