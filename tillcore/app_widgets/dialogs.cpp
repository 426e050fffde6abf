#include "app_widgets/dialogs.h"

#include "helper/app_buttons.h"

namespace till {

Task<std::any> showAppDialog(Navigator& navigator, std::string name, bool dismissible, PageBuilder build) {
  ModalOptions options;
  options.kind = ModalKind::Dialog;
  options.barrierDismissible = dismissible;
  options.name = std::move(name);
  return navigator.showModal(std::move(build), std::move(options));
}

std::unique_ptr<Gtk::Box> buildAppDialogCard(const AppDialogCard& card, Gtk::Widget* body) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_name(card.name);
  box->set_border_width(20);
  box->set_size_request(320, -1);
  if (!card.title.empty()) {
    auto* title = Gtk::make_managed<Gtk::Label>(card.title);
    title->set_name(card.name + "Title");
    title->set_xalign(0);
    title->get_style_context()->add_class("title-large");
    box->pack_start(*title, false, false);
  }
  if (!card.message.empty()) {
    auto* content = Gtk::make_managed<Gtk::Label>(card.message);
    content->set_name(card.name + "Content");
    content->set_xalign(0);
    content->set_line_wrap(true);
    box->pack_start(*content, false, false);
  }
  if (body) box->pack_start(*body, false, false);
  auto text = [](const std::optional<DialogButton>& b) -> std::optional<std::string> {
    return b ? std::optional<std::string>(b->text) : std::nullopt;
  };
  auto action = [](const std::optional<DialogButton>& b) -> std::function<void()> {
    return b ? b->pressed : std::function<void()>();
  };
  if (card.first || card.second) {
    box->pack_start(*BottomPairButtons(text(card.first), text(card.second), action(card.first),
                                       action(card.second), card.direction),
                    false, false);
  }
  box->show_all();
  return box;
}

}  // namespace till
