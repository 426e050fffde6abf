/*
 * Pairs each app-wide controller with a factory for its repository. Filling the table builds no
 * repository; registration then puts a copy of the whole table into each closure. When a closure
 * runs, it calls its repository factory first and passes the result to the controller's
 * constructor.
 */
#include "AppConfiguration/app_providers.h"

#include <utility>

#include "helper/session_end.h"
#include "screens/pos_counter_screen/Bloc/pos_counter_bloc.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"
#include "screens/pos_hold_cart_screen/Bloc/hold_cart_bloc.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"
#include "screens/pos_more_screen/Bloc/pos_more_screen_bloc.h"
#include "screens/pos_order_list_screen/Bloc/pos_order_list_bloc.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"
#include "screens/pos_resync_app/Bloc/pos_app_resync_bloc.h"

namespace till {

AppRepositories productRepositories() {
  AppRepositories r;
  r.catalogue = [] { return std::make_shared<HomeScreenRepoMain>(); };
  // The scope comes in when the factory runs, not when the table is filled, so the table needs no
  // scope to exist yet.
  r.resync = [](ProviderScope& appScope) {
    return std::make_unique<PosAppResyncRepoMain>(appScopeResyncLocator(appScope));
  };
  r.holdCart = [] { return std::make_shared<HoldCartRepoMain>(); };
  r.customers = [] { return std::make_unique<PosCustomerRepoMain>(); };
  r.payment = [] { return std::make_shared<PosPaymentRepositoryMain>(); };
  r.orderList = [] { return std::make_unique<PosOrderListRepoMain>(); };
  r.counter = [] { return std::make_unique<PosCounterRepoMain>(); };
  r.more = [] { return std::make_unique<PosMoreScreenRepoMain>(); };
  r.localLogout = performLocalLogout;
  return r;
}

void provideAppControllers(ProviderScope& scope, AppRepositories r) {
  scope.provide<HomeScreenBloc>([r] { return std::make_shared<HomeScreenBloc>(r.catalogue()); });
  // The scope is held by reference and must outlive this closure, while r is copied because the
  // parameter ends with this call.
  scope.provide<PosAppResyncBloc>(
      [r, &scope] { return std::make_shared<PosAppResyncBloc>(r.resync(scope)); });
  scope.provide<HoldCartBloc>([r] { return std::make_shared<HoldCartBloc>(r.holdCart()); });
  scope.provide<PosCustomerBloc>([r] { return std::make_shared<PosCustomerBloc>(r.customers()); });
  scope.provide<PosPaymentBloc>([r] { return std::make_shared<PosPaymentBloc>(r.payment()); });
  scope.provide<PosOrderListBloc>([r] { return std::make_shared<PosOrderListBloc>(r.orderList()); });
  scope.provide<PosCounterBloc>([r] { return std::make_shared<PosCounterBloc>(r.counter()); });
  // The logout function is handed over uncalled, unlike more(), which runs here to make the
  // repository.
  scope.provide<PosMoreScreenBloc>(
      [r] { return std::make_shared<PosMoreScreenBloc>(r.more(), r.localLogout); });
}

}  // namespace till
