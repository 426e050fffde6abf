/*
 * Builds the shared GTK views: pictures with a placeholder, loading cards, app bars, the tab bar
 * and dividers. ImageView() sorts its text with pictureSource() and either reads an asset at once
 * or spawns a load, which goes through loadNetworkPicture(): cache file first, then the set
 * fetcher or download(), then a decoding check and the write to the cache. The picture views draw
 * themselves with Cairo and leave a gap or a placeholder when their file cannot be read. The cache
 * folder and the fetcher are process-wide state, so they should be set before the first picture is
 * asked for. Widgets are managed: the container they are added to owns them.
 */
#include "app_widgets/app_widgets.h"

#include <glib/gstdio.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AppConstants/app_colors.h"
#include "AppConstants/app_sizes.h"
#include "helper/theme_style.h"
#include "helper/app_text_field.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/http/http_session.h"
#include "platform/plugins/engine_binding.h"
#include "platform/ui/navigator.h"

namespace till {
namespace {

// 10 MiB, that is 10,485,760 bytes; a body of exactly this size still passes. It is checked on the
// whole body, before decoding and storing.
constexpr std::size_t kMaxPictureBytes = 10 * 1024 * 1024;

// Changes A to Z alone and ignores the locale, so the bytes of UTF-8 letters pass through
// unharmed.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string trimmed(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  // Without this return a blank text would call substr() with npos, which throws. For "  ab " the
  // start is 2 and the end 3, so two characters are taken.
  if (start == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(start, end - start + 1);
}

std::string assetPath(const std::string& relative) { return assetsPath() + "/" + relative; }

// Fails with std::runtime_error for bytes that are no picture.
Glib::RefPtr<Gdk::Pixbuf> pixbufFromBytes(const std::string& bytes) {
  // The loader reports broken data as Glib::Error, from write() or, for a picture cut short, from
  // close(). It is turned into std::runtime_error so that callers such as ImageView() can catch it
  // as a std::exception.
  try {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
    loader->close();
    auto pixbuf = loader->get_pixbuf();
    if (!pixbuf) throw std::runtime_error("Not a picture");
    return pixbuf;
  } catch (const Glib::Error& e) {
    throw std::runtime_error("Not a picture: " + std::string(e.what()));
  }
}

// Holds the replaceable fetch function, built at first use; while it is empty,
// loadNetworkPicture() uses download().
std::function<Task<std::string>(const std::string&)>& fetcher() {
  static std::function<Task<std::string>(const std::string&)> f;
  return f;
}

Task<std::string> download(std::string address) {
  std::string scheme = lowerAscii(address.substr(0, 8));
  if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) {
    throw std::runtime_error("Not a web address");
  }
  // One session, made at the first download and shared by the later ones.
  static http::Session session;
  http::Request request;
  request.method = "GET";
  request.url = address;
  http::Response answer = co_await session.send(std::move(request));
  if (answer.status < 200 || answer.status > 299)
    throw std::runtime_error("Picture answer " + std::to_string(answer.status));
  co_return answer.body;
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  // A radius beyond half the shorter side would make the arcs overlap: for 40 by 20 with radius 16
  // it becomes 10.
  r = std::min({r, w / 2, h / 2});
  // Starts without a line from the current point, which ShimmerCards needs as it gathers several
  // cards into one path. The four arcs run clockwise from the top right, and Cairo adds the
  // straight edges between them.
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - r, h - r, r, 0, M_PI / 2);
  cr->arc(r, h - r, r, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

// The picture view: draws the picture, or the placeholder while there is none.
class PictureView : public Gtk::DrawingArea, public LifetimeOwner {
 public:
  // The placeholder icon is 20 pixels in a view lower than 60 and 32 otherwise, also when no
  // height is given.
  PictureView(bool dark, std::optional<double> height, PictureFit fit, double radius)
      : dark_(dark), fit_(fit), radius_(radius), iconSize_(height && *height < 60 ? 20 : 32) {
    set_name("imageView");
  }
  // A null picture brings the placeholder back. Just a redraw is queued, as the size request does
  // not depend on the picture.
  void setPicture(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
    pixbuf_ = std::move(pixbuf);
    queue_draw();
  }
  bool showsPlaceholder() const { return !pixbuf_; }
  int iconSize() const { return iconSize_; }

  // Takes the address by value: the copy lives in the coroutine's frame, so the reference passed
  // to loadNetworkPicture() stays valid while it is suspended. A failure leaves the view as it
  // was.
  Task<> load(std::string address) {
    std::string bytes = co_await loadNetworkPicture(address);
    setPicture(pixbufFromBytes(bytes));
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    // The clip stays for the rest of this drawing, so it rounds the corners of the picture and of
    // the placeholder alike.
    roundedRect(cr, w, h, radius_);
    cr->clip();
    if (pixbuf_) {
      // Contain takes the smaller scale and shows the whole picture; Cover takes the larger and
      // crops; another fit keeps both scales and stretches. A 200 by 100 picture in a 100 by 100
      // view is scaled by 0.5 and moved down 25 for Contain, or kept at 1 and moved left 50 for
      // Cover.
      double sx = w / pixbuf_->get_width(), sy = h / pixbuf_->get_height();
      if (fit_ == PictureFit::Contain) sx = sy = std::min(sx, sy);
      if (fit_ == PictureFit::Cover) sx = sy = std::max(sx, sy);
      cr->translate((w - pixbuf_->get_width() * sx) / 2, (h - pixbuf_->get_height() * sy) / 2);
      cr->scale(sx, sy);
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
      cr->paint();
      return true;
    }
    setSource(cr, dark_ ? Color{0x1AFFFFFF} : Color{0xFFF0F1F3});
    cr->paint();
    auto icon = Gtk::IconTheme::get_default()->load_icon("image-x-generic-symbolic", iconSize_,
                                                         Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (icon) {
      // The icon is drawn into a group and then serves as a mask, so only its shape counts and it
      // appears in half-transparent grey whatever its own colour.
      cr->push_group();
      Gdk::Cairo::set_source_pixbuf(cr, icon, (w - iconSize_) / 2, (h - iconSize_) / 2);
      cr->paint();
      auto mask = cr->pop_group();
      setSource(cr, Color{0xFF9E9E9E}.withOpacity(0.5));
      cr->mask(mask);
    }
    return true;
  }

 private:
  bool dark_;
  PictureFit fit_;
  double radius_;
  int iconSize_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

// Shimmer: a light band sweeping over grey cards, its place taken from the process clock.
class ShimmerCards : public Gtk::DrawingArea {
 public:
  ShimmerCards() {
    set_name("shimmer");
    // Redraws at each frame; returning true keeps the callback installed. The position of the band
    // is worked out in on_draw(), so missed frames do not slow it down.
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      return true;
    });
  }

 protected:
  // Rounds six cards up to full rows, each 108 high: a card of 100 and a gap of 8. With a device
  // width of 360 a card is 108 wide, so a width of 360 holds three per row and needs two rows, 216
  // in all.
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    double card = AppSizes::deviceWidth() / 3 - 12;
    int perRow = std::max(1, static_cast<int>(width / (card + 8)));
    int rows = (6 + perRow - 1) / perRow;
    minimum = natural = rows * 108;
  }
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width();
    double card = AppSizes::deviceWidth() / 3 - 12;
    // Runs from 0 to just under 1 every 1.5 seconds. The gradient is one width long and moves from
    // -w..0 to w..2w, so its light middle enters at the left and leaves at the right. Views drawn
    // at the same moment share the same phase.
    double phase = static_cast<double>(clock().nowMs() % 1500) / 1500.0;
    auto gradient = Cairo::LinearGradient::create(w * (phase * 2 - 1), 0, w * (phase * 2), 0);
    gradient->add_color_stop_rgb(0, 0xE0 / 255.0, 0xE0 / 255.0, 0xE0 / 255.0);
    gradient->add_color_stop_rgb(0.5, 0xF5 / 255.0, 0xF5 / 255.0, 0xF5 / 255.0);
    gradient->add_color_stop_rgb(1, 0xE0 / 255.0, 0xE0 / 255.0, 0xE0 / 255.0);
    double x = 0, y = 0;
    for (int i = 0; i < 6; ++i) {
      // Wraps when the card would pass the right edge; x > 0 keeps a card wider than the view from
      // wrapping for ever and leaving the first row empty.
      if (x + card > w && x > 0) {
        x = 0;
        y += 108;
      }
      // save() and restore() undo the translation but not the path, which Cairo keeps in place.
      // The six outlines add up and are filled once below, so one band crosses them together.
      cr->save();
      cr->translate(x, y);
      roundedRect(cr, card, 100, 8);
      cr->restore();
      x += card + 8;
    }
    cr->set_source(gradient);
    cr->fill();
    return true;
  }
};

// A one-colour picture painted in the colour of the text around it.
class TintedIcon : public Gtk::DrawingArea {
 public:
  TintedIcon(const std::string& path, int size) : size_(size) {
    set_size_request(size, size);
    try {
      pixbuf_ = Gdk::Pixbuf::create_from_file(path, size, size, true);
    } catch (const Glib::Error&) {
      // A missing icon leaves the space empty.
    }
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!pixbuf_) return true;
    // The colour is looked up at each drawing and for the current state, so the icon follows its
    // surroundings, for instance when its tab becomes selected. The picture's own colours are
    // dropped, as it serves just as a mask.
    Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
    cr->push_group();
    // The file was scaled with its proportions kept, so one side may be shorter than size_; the
    // difference is split to centre it.
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, (size_ - pixbuf_->get_width()) / 2.0,
                                  (size_ - pixbuf_->get_height()) / 2.0);
    cr->paint();
    auto mask = cr->pop_group();
    Gdk::Cairo::set_source_rgba(cr, color);
    cr->mask(mask);
    return true;
  }

 private:
  int size_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

// The logo in a circle.
class CircleLogo : public Gtk::DrawingArea {
 public:
  explicit CircleLogo(double radius) : radius_(radius) {
    set_size_request(static_cast<int>(radius * 2), static_cast<int>(radius * 2));
    try {
      logo_ = Gdk::Pixbuf::create_from_file(assetPath("assets/images/logo.png"), static_cast<int>(radius * 2),
                                            static_cast<int>(radius * 2), true);
    } catch (const Glib::Error&) {
    }
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The clip cuts the logo to the circle. A logo that is not square was scaled to fit, so it is
    // centred: with radius 22, one of 44 by 30 starts 7 pixels down.
    cr->arc(radius_, radius_, radius_, 0, 2 * M_PI);
    cr->clip();
    if (logo_) {
      Gdk::Cairo::set_source_pixbuf(cr, logo_, (2 * radius_ - logo_->get_width()) / 2,
                                    (2 * radius_ - logo_->get_height()) / 2);
      cr->paint();
    }
    return true;
  }

 private:
  double radius_;
  Glib::RefPtr<Gdk::Pixbuf> logo_;
};

// An empty box of fixed width; -1 leaves the height to the container.
Gtk::Widget* space(int width) {
  auto* s = Gtk::make_managed<Gtk::Box>();
  s->set_size_request(width, -1);
  return s;
}

}  // namespace

Gtk::Box* EmptyWidgets(const Gtk::Widget& context) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 5);
  box->set_name("emptyWidgets");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  // Picks the picture for the theme `context` has now. A missing file leaves the image empty and
  // the text still shows.
  std::string file =
      assetPath(isDark(context) ? "assets/images/emptyIconDark.png" : "assets/images/emptyIcon.png");
  if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR)) image->set(file);
  auto* label = Gtk::make_managed<Gtk::Label>("No Data Found!!");
  label->get_style_context()->add_class("label-medium");
  box->pack_start(*image, false, false);
  box->pack_start(*label, false, false);
  box->show_all();
  return box;
}

Gtk::Widget* shimmerLoading() { return Gtk::make_managed<ShimmerCards>(); }

// Decides where a picture comes from: text beginning with "http" in either case is a network
// address, a relative path that resolves inside the assets folder is an asset, and the rest gives
// the default source, for which ImageView() keeps the placeholder. The address is trimmed, while
// an asset path is used as written.
PictureSource pictureSource(const std::optional<std::string>& text, const std::string& assetsFolder) {
  if (!text) return {};
  std::string trim = trimmed(*text);
  if (lowerAscii(trim).rfind("http", 0) == 0) return {PictureSource::Kind::Network, trim};
  // Must come before front() below, which needs at least one character.
  if (text->empty()) return {};
  const std::string& relative = *text;
  if (relative.front() == '/' || assetsFolder.empty()) return {};
  std::stringstream parts(relative);
  for (std::string part; std::getline(parts, part, '/');) {
    // Compares whole path parts, so "a/../b.png" is turned down but "a..b.png" is allowed.
    if (part == "..") return {};
  }
  // Links inside the folder must not lead out of it either.
  char folder[PATH_MAX], file[PATH_MAX];
  std::string full = assetsFolder + "/" + relative;
  // realpath() resolves links in both paths, so they can be compared; it fails for a file that
  // does not exist, which also gives no picture.
  if (!realpath(assetsFolder.c_str(), folder) || !realpath(full.c_str(), file)) return {};
  // The closing slash matters: without it a folder "/x/assets" would also accept
  // "/x/assets2/a.png".
  std::string base = std::string(folder) + "/";
  if (std::string(file).rfind(base, 0) != 0) return {};
  return {PictureSource::Kind::Asset, file};
}

std::string& cacheFolder() {
  static std::string folder;
  return folder;
}

void setPictureCacheFolder(std::string folder) { cacheFolder() = std::move(folder); }

std::string imageCacheFile(const std::string& address) {
  // The hash turns an address of any length and with any characters into a fixed-length file name.
  // The address is taken exactly, so two spellings of it are cached apart. GLib allocates the
  // hash, hence the g_free() below.
  gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_SHA256, address.c_str(), -1);
  std::string folder =
      cacheFolder().empty() ? std::string(g_get_user_cache_dir()) + "/corvane-pos/pictures" : cacheFolder();
  std::string name = folder + "/" + hash;
  g_free(hash);
  return name;
}

void setPictureFetcher(std::function<Task<std::string>(const std::string&)> fetch) {
  fetcher() = std::move(fetch);
}

// Returns the bytes of the picture, not the decoded picture, and throws when it cannot be fetched,
// is too large or does not decode. The address is taken by reference, so it must stay alive until
// the task ends.
Task<std::string> loadNetworkPicture(const std::string& address) {
  std::string file = imageCacheFile(address);
  std::string cached;
  if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR)) {
    std::ifstream in(file, std::ios::binary);
    cached.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty cache file counts as absent and is fetched again. A filled one is returned with no
    // request and no age check, so a picture changed under the same address is not noticed.
    if (!cached.empty()) co_return cached;
  }
  std::string bytes;
  if (fetcher()) {
    bytes = co_await fetcher()(address);
  } else {
    bytes = co_await download(address);
  }
  if (bytes.size() > kMaxPictureBytes) throw std::runtime_error("Picture too large");
  pixbufFromBytes(bytes);  // only pictures that decode are kept
  g_mkdir_with_parents(Glib::path_get_dirname(file).c_str(), 0700);
  // Written beside the final name and then renamed within the same folder, so a reader does not
  // meet a file that is still being written. The inner block closes the stream, and so flushes it,
  // before the rename.
  std::string partial = file + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  g_rename(partial.c_str(), file.c_str());
  co_return bytes;
}

Gtk::Widget* ImageView(const Gtk::Widget& context, const std::optional<std::string>& picture,
                       std::optional<double> height, std::optional<double> width, PictureFit fit,
                       double radius) {
  // Zero, negative, infinite and NaN sizes count as not given. Such a side requests -1 and expands
  // to fill the space instead, and no such value reaches the cast to int.
  auto positive = [](std::optional<double> v) -> std::optional<double> {
    if (v && std::isfinite(*v) && *v > 0) return v;
    return std::nullopt;
  };
  height = positive(height);
  width = positive(width);
  auto* view = Gtk::make_managed<PictureView>(isDark(context), height, fit, radius);
  view->set_size_request(width ? static_cast<int>(*width) : -1, height ? static_cast<int>(*height) : -1);
  view->set_hexpand(!width);
  view->set_vexpand(!height);
  PictureSource source = pictureSource(picture, assetsPath());
  if (source.kind == PictureSource::Kind::Network) {
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame while captures would go with the temporary lambda.
    spawn([](PictureView& v, std::string address) -> Task<> {
      try {
        co_await v.load(address);
      } catch (const TaskCancelled&) {
        // Cancellation is passed on, not taken for a failed load like the errors below.
        throw;
      } catch (const std::exception&) {
        // The placeholder stays.
      }
    }(*view, source.location));
  } else if (source.kind == PictureSource::Kind::Asset) {
    try {
      view->setPicture(Gdk::Pixbuf::create_from_file(source.location));
    } catch (const Glib::Error&) {
      // An asset that cannot be read: the placeholder.
    }
  }
  view->show();
  return view;
}

Gtk::Box* commonAppBar(const std::string& title, Gtk::Widget&, std::vector<Gtk::Widget*> actions,
                       bool elevation, bool isLeading) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  bar->set_name("commonAppBar");
  bar->get_style_context()->add_class("app-bar");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_size_request(-1, 66);
  row->set_margin_start(8);
  row->set_margin_end(8);
  row->set_margin_top(10);
  if (isLeading) {
    auto* back = Gtk::make_managed<Gtk::Button>();
    back->set_name("appBarBack");
    back->set_relief(Gtk::RELIEF_NONE);
    back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    back->set_size_request(56, -1);
    back->signal_clicked().connect([] {
      safeCall("Back", [] {
        // With no navigator state at hand the click does nothing.
        if (Navigator* navigator = navigatorKey().currentState()) navigator->pop();
      });
    });
    row->pack_start(*back, false, false);
  } else {
    // As wide as the back button, so the title begins at the same place with and without it. The
    // right side gets the same gap when there are no actions, which keeps the title centred.
    row->pack_start(*space(56), false, false);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_name("appBarTitle");
  label->get_style_context()->add_class("app-bar-title");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->set_margin_bottom(8);
  label->set_hexpand(true);
  row->pack_start(*label, true, true);
  if (!actions.empty()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    box->set_name("appBarActions");
    for (Gtk::Widget* a : actions) box->pack_start(*a, false, false);
    row->pack_end(*box, false, false);
  } else {
    row->pack_end(*space(56), false, false);
  }
  bar->pack_start(*row, false, false);
  // A height of 0 is raised to 1 by appDivider(), so this adds a single-pixel row.
  if (elevation) bar->pack_start(*appDivider(*bar, 0), false, false);
  bar->show_all();
  return bar;
}

Gtk::Box* homeAppBar(Gtk::Widget& context, std::vector<Gtk::Widget*> actions,
                     Glib::RefPtr<Gtk::EntryBuffer> search,
                     std::function<void(const std::string&)> onSearch) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->set_name("homeAppBar");
  bar->set_size_request(-1, 70);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(8);
  bar->set_margin_bottom(8);
  bar->pack_start(*Gtk::make_managed<CircleLogo>(22), false, false);
  bar->pack_start(*space(12), false, false);
  AppTextFieldOptions o;
  // The field works on the caller's own text buffer, so text set there from outside appears in it.
  o.controller = std::move(search);
  o.hintText = "Search Products and Categories";
  o.maxLine = 1;
  o.onChange = std::move(onSearch);
  o.borderRequired = false;
  o.fillColor = isDark(context) ? AppColors::darkContainerColor : AppColors::lightContainerColor;
  auto* icon = Gtk::make_managed<Gtk::Image>();
  try {
    icon->set(Gdk::Pixbuf::create_from_file(assetPath("assets/images/search_icon.png"), 16, 16, true));
  } catch (const Glib::Error&) {
  }
  o.prefix = icon;
  auto* field = Gtk::make_managed<AppTextField>(false, std::move(o));
  field->set_name("homeSearch");
  field->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*field, true, true);
  // The gap belongs to the actions; without them the search field reaches the end of the bar.
  if (!actions.empty()) {
    bar->pack_start(*space(10), false, false);
    for (Gtk::Widget* a : actions) bar->pack_start(*a, false, false);
  }
  bar->show_all();
  return bar;
}

CustomTabBar::CustomTabBar(const std::vector<CustomModel>& entries, int selected,
                           std::function<void(int)> onSelect)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), onSelect_(std::move(onSelect)) {
  set_name("customTabBar");
  get_style_context()->add_class("tab-bar");
  set_homogeneous(true);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* tab = Gtk::make_managed<Gtk::ToggleButton>();
    tab->get_style_context()->add_class("tab");
    tab->set_relief(Gtk::RELIEF_NONE);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    row->set_margin_start(12);
    row->set_margin_end(12);
    row->pack_start(*getTabIcon(entries[i]), false, false);
    auto* label = Gtk::make_managed<Gtk::Label>(entries[i].title.value_or(""));
    label->get_style_context()->add_class("tab-label");
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    row->pack_start(*label, true, true);
    tab->add(*row);
    // Copied by value into the handler, as the loop variable is gone by the time of a click.
    int index = static_cast<int>(i);
    tab->signal_toggled().connect([this, index] {
      // select() switches buttons itself, and each change emits "toggled" again; this guard keeps
      // those from calling onSelect_. Clicking the active tab switches it off first, then select()
      // puts it back on, so one tab stays active and onSelect_ is called again.
      if (updating_) return;
      safeCall("Tab bar", [this, index] {
        select(index);
        if (onSelect_) onSelect_(index);
      });
    });
    tabs_.push_back(tab);
    pack_start(*tab, true, true);
  }
  // Runs with the guard set, so the first selection does not call onSelect_.
  select(selected);
  show_all();
}

// With tab 0 active, a click on tab 2 leads here with 2: tab 0 is switched off and tab 2, already
// on, stays. An index outside the tabs is stored but leaves every tab off.
void CustomTabBar::select(int index) {
  selected_ = index;
  updating_ = true;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    bool on = static_cast<int>(i) == index;
    tabs_[i]->set_active(on);
    on ? tabs_[i]->get_style_context()->add_class("selected")
       : tabs_[i]->get_style_context()->remove_class("selected");
  }
  updating_ = false;
}

Gtk::Widget* getTabIcon(const CustomModel& entry) {
  // An entry without a path names the assets folder itself, which does not load as a picture, so
  // an empty space of 18 by 18 is left.
  return Gtk::make_managed<TintedIcon>(assetPath(entry.iconPath.value_or("")), 18);
}

Gtk::Widget* appDivider(const Gtk::Widget& context, double height) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The box takes the height and the line stays one pixel, centred in it because it expands
  // without filling. A height of 16 gives a 16-pixel box; 0 or 0.4 becomes 1.
  box->set_size_request(-1, std::max(1, static_cast<int>(height)));
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_name("appDivider");
  line->get_style_context()->add_class("app-divider");
  styleWidget(*line,
              "background-color: " +
                  cssColor(isDark(context) ? AppColors::darkContainerColor : AppColors::lightContainerColor) +
                  "; min-height: 1px;");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*line, true, false);
  box->show_all();
  return box;
}

}  // namespace till
