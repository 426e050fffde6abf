#include "AppConfiguration/app_providers.h"

#include <utility>

#include "helper/session_end.h"
#include "screens/pos_more_screen/Bloc/pos_more_screen_bloc.h"

namespace till {

AppRepositories productRepositories() {
  AppRepositories r;
  r.more = [] { return std::make_unique<PosMoreScreenRepoMain>(); };
  r.localLogout = performLocalLogout;
  return r;
}

void provideAppControllers(ProviderScope& scope, AppRepositories r) {
  scope.provide<PosMoreScreenBloc>(
      [r] { return std::make_shared<PosMoreScreenBloc>(r.more(), r.localLogout); });
}

}  // namespace till
