#include "helper/theme_style.h"

#include <functional>

#include "platform/console.h"

namespace till {

namespace {
const Glib::Quark& toggleListenerKey() {
  static const Glib::Quark key("till-theme-toggle");
  return key;
}
}  // namespace

bool ZelmarTheme::dispatch(Gtk::Widget& from) {
  for (Gtk::Widget* w = &from; w; w = w->get_parent()) {
    auto* answer =
        static_cast<std::function<bool()>*>(g_object_get_qdata(G_OBJECT(w->gobj()), toggleListenerKey()));
    if (answer && (*answer)()) return true;
  }
  return false;
}

void ZelmarTheme::listen(Gtk::Widget& at, std::function<bool()> answer) {
  g_object_set_qdata_full(G_OBJECT(at.gobj()), toggleListenerKey(),
                          new std::function<bool()>(std::move(answer)),
                          [](gpointer p) { delete static_cast<std::function<bool()>*>(p); });
}

bool isDark(const Gtk::Widget& widget) {
  // Asked on every draw of some widgets: the C calls skip a wrapper per ancestor.
  for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w)) {
    if (gtk_style_context_has_class(gtk_widget_get_style_context(w), kDarkClass)) return true;
  }
  return false;
}

ThemeStyle::ThemeStyle() : provider_(Gtk::CssProvider::create()) {
  provider_->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error& e) {
        consoleLine("Theme style sheet: " + std::string(e.what()));
      });
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

ThemeStyle::~ThemeStyle() {
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), provider_);
}

void ThemeStyle::apply(Gtk::Widget& root, bool dark) {
  if (ZelmarTheme::zelmarLightTheme.empty()) ZelmarTheme::buildThemes();
  provider_->load_from_data(dark ? ZelmarTheme::zelmarDarkTheme : ZelmarTheme::zelmarLightTheme);
  // GTK's own widgets (entries, buttons, switches, menus) take the dark variant of the
  // toolkit theme too, so nothing keeps light-theme ink on a dark surface.
  // Only a change is written: any write, of the same value too, makes GTK parse its theme's
  // style sheet again.
  auto settings = Gtk::Settings::get_default();
  if (settings && settings->property_gtk_application_prefer_dark_theme().get_value() != dark)
    settings->property_gtk_application_prefer_dark_theme() = dark;
  auto context = root.get_style_context();
  context->add_class("till-root");
  if (dark) {
    context->add_class(kDarkClass);
  } else {
    context->remove_class(kDarkClass);
  }
}

void styleWidget(Gtk::Widget& widget, const std::string& declarations) {
  static const Glib::Quark key("till-widget-style");
  auto context = widget.get_style_context();
  auto* old = static_cast<GtkCssProvider*>(g_object_get_qdata(G_OBJECT(widget.gobj()), key));
  if (old) gtk_style_context_remove_provider(context->gobj(), GTK_STYLE_PROVIDER(old));
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + declarations + " }");
  context->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_set_qdata_full(G_OBJECT(widget.gobj()), key, provider->gobj_copy(), g_object_unref);
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  if (Glib::RefPtr<Atk::Object> accessible = widget.get_accessible()) accessible->set_name(name);
}

}  // namespace till
