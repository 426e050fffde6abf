#pragma once
// The sign-in page: at 800 logical pixels and wider a brand panel (5 parts) beside the card
// area (6 parts); narrower, the card area alone on the primary colour. The card holds the
// sign-in form; the loading overlay covers the window while a sign-in runs.

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app_widgets/page_state.h"
#include "helper/alert_message.h"
#include "helper/app_text_field.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/Login_screen/Bloc/login_bloc.h"

namespace till {

inline constexpr int kLoginBreakpoint = 800;

// The sign-in card with its form. The controller may be absent: then submitting validates
// and does nothing more.
class LoginCardView : public Gtk::EventBox {
 public:
  explicit LoginCardView(LoginBloc* bloc);

  void submit();
  AppTextField& userName() { return *userName_; }
  AppTextField& password() { return *password_; }
  // Set by the page while a sign-in runs: submitting then does nothing.
  void setBusy(bool busy) { busy_ = busy; }

 private:
  void openLostPassword();

  LoginBloc* bloc_;
  AppTextField* userName_ = nullptr;
  AppTextField* password_ = nullptr;
  AppForm form_;
  bool busy_ = false;
};

// The brand panel and the card area side by side, or the card area alone, chosen by the
// width it is given.
class LoginLayout : public Gtk::Container {
 public:
  LoginLayout(Gtk::Widget& panel, Gtk::Widget& cardArea);
  ~LoginLayout() override;
  bool wide() const { return wide_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget*) override {}
  void on_remove(Gtk::Widget* child) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Widget* panel_;
  Gtk::Widget* cardArea_;
  bool wide_ = true;
};

class LoginScreen : public Gtk::EventBox, public LifetimeOwner {
 public:
  explicit LoginScreen(RouteContext& context);

  bool loading() const { return loader_.on(); }
  LoginCardView& card() { return *card_; }
  LoginLayout& layout() { return *layout_; }

 private:
  void onState(const LoginState& state);
  void setLoading(bool on);
  Task<> openDashboardAfterFrame();

  Navigator& navigator_;
  LoginBloc& bloc_;
  LoginCardView* card_ = nullptr;
  LoginLayout* layout_ = nullptr;
  PageLoader loader_{*this};
  Subscription states_;
};

// The routes "/login" and "/logout": the page under a new LoginBloc with a new repository.
RoutePage loginRoutePage(const RouteSettings& settings);

}  // namespace till
