/*
 * Carries out the payment controller's storage and network requests by handing each to the cart
 * store, the offline order queue, the local database or the REST client. An online sale goes
 * through three calls in order: holdSaleForSend, createOrder, settleSale. The first and last share
 * heldCart_, the cart as it was before the hold, so one repository can follow one such sale at a
 * time.
 */
#include "screens/pos_payment_details_screen/Bloc/pos_payment_repository.h"

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/cart_store.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "NetworkManger/api_client.h"
#include "helper/extensions.h"
#include "platform/json_text.h"

namespace till {
namespace {

// The emptied cart written in the same write as the sale's own record; with `saved`, what the
// cart held just before is kept there.
OfflineOrderQueue::AlsoWrite emptiedCart(std::shared_ptr<CartStore::Values> saved = nullptr) {
  return CartStore::emptiedAlongside(&cartQueue(), std::move(saved));
}

}  // namespace

PosPaymentRepositoryMain::PosPaymentRepositoryMain(ApiClientOptions options) : options_(std::move(options)) {}

// None of these methods is a coroutine: the arguments are prepared during the call itself, and the
// inner task is returned for the caller to await.
Task<CreateOrderOutcome> PosPaymentRepositoryMain::createOrder(CreateOrderInputModel input) {
  return placeStoreOrder(options_, lenientUserId(appStoragePref().getUserId()), toJsonText(input.toJson()));
}

Task<std::int64_t> PosPaymentRepositoryMain::highestKnownOrderId() {
  return OfflineOrderQueue::shared().highestKnownOrderId();
}

Task<std::vector<PaymentData>> PosPaymentRepositoryMain::getPaymentCache() {
  return QuarnManager::db().getPaymentMethods();
}

Task<std::optional<CustomersData>> PosPaymentRepositoryMain::getDefaultCustomer() {
  return QuarnManager::db().getDefaultCustomer();
}

Task<std::vector<CartModel>> PosPaymentRepositoryMain::getCartLines() { return readCartLines(); }

Task<OfflineOrderModel> PosPaymentRepositoryMain::storeOfflineOrder(CreateOrderInputModel input,
                                                                    std::optional<CustomersData> customer,
                                                                    std::optional<std::string> saleTotal) {
  // The nullopt is the place of the send attempt: this sale was not sent, so it has no attempt to
  // record.
  return OfflineOrderQueue::shared().append(std::move(input), std::move(customer), std::move(saleTotal),
                                            std::nullopt, emptiedCart());
}

Task<OfflineOrderModel> PosPaymentRepositoryMain::holdSaleForSend(CreateOrderInputModel input,
                                                                  std::optional<CustomersData> customer,
                                                                  std::optional<std::string> saleTotal,
                                                                  SendAttempt attempt) {
  // A new holder for each sale, shared with the queue's write, which fills it while this object
  // keeps its own reference for settleSale.
  heldCart_ = std::make_shared<CartStore::Values>();
  return OfflineOrderQueue::shared().holdForSend(std::move(input), std::move(customer), std::move(saleTotal),
                                                 attempt, emptiedCart(heldCart_));
}

Task<void> PosPaymentRepositoryMain::settleSale(const OfflineOrderModel& held,
                                                const CreateOrderOutcome& outcome) {
  OfflineOrderQueue::AlsoWrite also;
  // Only a refusal brings the cart back. For other outcomes `also` stays empty and the settling
  // write leaves the cart keys alone.
  if (outcome.kind == CreateOrderOutcome::Kind::refused && heldCart_)
    also = CartStore::restoredAlongside(&cartQueue(), std::move(*heldCart_));
  // Dropped whatever the outcome, and only after its values were moved out, so an old cart cannot
  // be restored by a later settlement.
  heldCart_.reset();
  return OfflineOrderQueue::shared().settleSend(held.zephId.value_or(""), outcome, std::move(also));
}

}  // namespace till
