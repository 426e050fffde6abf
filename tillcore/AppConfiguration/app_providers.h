#pragma once
// The app-wide controllers, from one list. Each is created with its repository at its first
// look-up and lives for the run. The repositories come in as an argument: the product's by
// default, fakes in tests. A controller that drives others is handed the app scope and looks
// them up when an event needs them.
//
// A new app-wide controller joins with one factory field here and one line in
// provideAppControllers, in its place in the order below.

#include <functional>
#include <memory>

#include "platform/state/provider_scope.h"

namespace till {

class HoldCartRepo;
class HomeScreenRepo;
class PosAppResyncRepo;
class PosPaymentRepository;
class PosCounterRepo;
class PosCustomerRepo;
class PosMoreScreenRepo;
class PosOrderListRepo;

struct AppRepositories {
  std::function<std::shared_ptr<HomeScreenRepo>()> catalogue;
  // The resynchronisation's repository asks the other app-wide controllers of this scope.
  std::function<std::unique_ptr<PosAppResyncRepo>(ProviderScope& appScope)> resync;
  std::function<std::shared_ptr<HoldCartRepo>()> holdCart;
  std::function<std::unique_ptr<PosCustomerRepo>()> customers;
  std::function<std::shared_ptr<PosPaymentRepository>()> payment;
  std::function<std::unique_ptr<PosOrderListRepo>()> orderList;
  std::function<std::unique_ptr<PosCounterRepo>()> counter;
  std::function<std::unique_ptr<PosMoreScreenRepo>()> more;
  // What the More screen's logout does on this device once the server agreed.
  std::function<void()> localLogout;
};

// The product's repositories.
AppRepositories productRepositories();

// Registers, in this order: HomeScreenBloc, PosAppResyncBloc, HoldCartBloc, PosCustomerBloc,
// PosPaymentBloc, PosOrderListBloc, PosCounterBloc, PosMoreScreenBloc.
void provideAppControllers(ProviderScope& scope, AppRepositories repositories = productRepositories());

}  // namespace till
