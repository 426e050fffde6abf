#include "app_widgets/pictures.h"

#include <glib/gstdio.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_widgets/drawing.h"
#include "helper/theme_style.h"
#include "platform/ascii_text.h"
#include "platform/async/lifetime.h"
#include "platform/http/http_session.h"
#include "platform/plugins/engine_binding.h"

namespace till {
namespace {

constexpr std::size_t kMaxPictureBytes = 10 * 1024 * 1024;

std::string trimmed(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(start, end - start + 1);
}

// Fails with std::runtime_error for bytes that are no picture.
Glib::RefPtr<Gdk::Pixbuf> pixbufFromBytes(const std::string& bytes) {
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

std::function<Task<std::string>(const std::string&)>& fetcher() {
  static std::function<Task<std::string>(const std::string&)> f;
  return f;
}

Task<std::string> download(std::string address) {
  std::string scheme = asciiLower(address.substr(0, 8));
  if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) {
    throw std::runtime_error("Not a web address");
  }
  static http::Session session;
  http::Request request;
  request.method = "GET";
  request.url = address;
  request.maxAnswerBytes = kMaxPictureBytes;  // stops at the header or the first byte past it
  http::Response answer = co_await session.send(std::move(request));
  if (answer.status < 200 || answer.status > 299)
    throw std::runtime_error("Picture answer " + std::to_string(answer.status));
  co_return answer.body;
}

std::string& cacheFolder() {
  static std::string folder;
  return folder;
}

// The picture view: draws the picture, or the placeholder while there is none.
class PictureView : public Gtk::DrawingArea, public LifetimeOwner {
 public:
  PictureView(bool dark, std::optional<double> height, PictureFit fit, double radius)
      : dark_(dark), fit_(fit), radius_(radius), iconSize_(height && *height < 60 ? 20 : 32) {
    set_name("imageView");
    // It paints into its parent's window: lists hold many pictures, and a window each costs.
    set_has_window(false);
  }
  void setPicture(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
    pixbuf_ = std::move(pixbuf);
    forgetRendering();
    queue_draw();
  }
  bool showsPlaceholder() const { return !pixbuf_; }
  int iconSize() const { return iconSize_; }

  // The picture of this text; the same text again keeps what is shown.
  void showPicture(const std::optional<std::string>& picture) {
    if (shown_ && *shown_ == picture) return;
    shown_ = picture;
    ++generation_;
    if (pixbuf_) setPicture({});
    PictureSource source = pictureSource(picture, assetsPath());
    if (source.kind == PictureSource::Kind::Network) {
      spawn(load(source.location, generation_));
    } else if (source.kind == PictureSource::Kind::Asset) {
      try {
        setPicture(Gdk::Pixbuf::create_from_file(source.location));
      } catch (const Glib::Error&) {
        // An asset that cannot be read: the placeholder.
      }
    }
  }

 private:
  Task<> load(std::string address, unsigned generation) {
    try {
      std::string bytes = co_await loadNetworkPicture(address);
      // Shown meanwhile for another picture: this one is no longer wanted.
      if (generation == generation_) setPicture(pixbufFromBytes(bytes));
    } catch (const TaskCancelled&) {
      throw;
    } catch (const std::exception&) {
      // The placeholder stays.
    }
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int w = get_allocated_width(), h = get_allocated_height();
    if (w <= 0 || h <= 0) return true;
    // Read when drawn: a view built before it joined the window, or kept across a change of
    // theme, follows the window's theme.
    const bool dark = get_parent() ? isDark(*this) : dark_;
    // What the view shows is drawn once for its size and theme into a surface of the
    // window's kind (on X, one kept by the server), so a frame costs one copy: scaling a
    // picture, a rounded clip and the icon's upload are not paid again on every draw.
    if (!rendered_ || renderedWidth_ != w || renderedHeight_ != h || renderedDark_ != dark) {
      rendered_ = render(cr, w, h, dark);
      renderedWidth_ = w;
      renderedHeight_ = h;
      renderedDark_ = dark;
    }
    cr->set_source(rendered_, 0, 0);
    cr->paint();
    return true;
  }

  void on_unrealize() override {
    // The kept drawing belongs to the window's display.
    forgetRendering();
    Gtk::DrawingArea::on_unrealize();
  }

 private:
  void forgetRendering() { rendered_.clear(); }

  Cairo::RefPtr<Cairo::Surface> render(const Cairo::RefPtr<Cairo::Context>& target, int w, int h,
                                       bool dark) const {
    GdkWindow* window = gtk_widget_get_window(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    cairo_surface_t* similar =
        window ? gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, w, h)
               : cairo_surface_create_similar(target->get_target()->cobj(), CAIRO_CONTENT_COLOR_ALPHA, w, h);
    auto surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(similar, true));
    auto cr = Cairo::Context::create(surface);
    roundedRectPath(cr, 0, 0, w, h, radius_);
    if (pixbuf_) {
      cr->clip();
      double sx = double(w) / pixbuf_->get_width(), sy = double(h) / pixbuf_->get_height();
      if (fit_ == PictureFit::Contain) sx = sy = std::min(sx, sy);
      if (fit_ == PictureFit::Cover) sx = sy = std::max(sx, sy);
      cr->translate((w - pixbuf_->get_width() * sx) / 2, (h - pixbuf_->get_height() * sy) / 2);
      cr->scale(sx, sy);
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
      cr->paint();
      return surface;
    }
    const bool iconInside = w >= iconSize_ + 2 * radius_ && h >= iconSize_ + 2 * radius_;
    if (!iconInside) cr->clip_preserve();
    setSourceColor(cr, dark ? Color{0x1AFFFFFF} : Color{0xFFF0F1F3});
    cr->fill();
    if (auto icon = tintedPlaceholderIcon()) {
      cr->set_source(icon, (w - iconSize_) / 2, (h - iconSize_) / 2);
      cr->paint();
    }
    return surface;
  }

  // The icon in its grey.
  Cairo::RefPtr<Cairo::ImageSurface> tintedPlaceholderIcon() const {
    auto icon = Gtk::IconTheme::get_default()->load_icon("image-x-generic-symbolic", iconSize_,
                                                         Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (!icon) return {};
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, icon->get_width(), icon->get_height());
    auto cr = Cairo::Context::create(surface);
    cr->push_group();
    Gdk::Cairo::set_source_pixbuf(cr, icon, 0, 0);
    cr->paint();
    auto mask = cr->pop_group();
    setSourceColor(cr, Color{0xFF9E9E9E}.withOpacity(0.5));
    cr->mask(mask);
    return surface;
  }

  bool dark_;
  PictureFit fit_;
  double radius_;
  int iconSize_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  Cairo::RefPtr<Cairo::Surface> rendered_;
  int renderedWidth_ = 0;
  int renderedHeight_ = 0;
  bool renderedDark_ = false;
  std::optional<std::optional<std::string>> shown_;
  unsigned generation_ = 0;
};

}  // namespace

std::string assetFile(const std::string& relative) { return assetsPath() + "/" + relative; }

PictureSource pictureSource(const std::optional<std::string>& text, const std::string& assetsFolder) {
  if (!text) return {};
  std::string trim = trimmed(*text);
  if (asciiLower(trim).rfind("http", 0) == 0) return {PictureSource::Kind::Network, trim};
  if (text->empty()) return {};
  const std::string& relative = *text;
  if (relative.front() == '/' || assetsFolder.empty()) return {};
  std::stringstream parts(relative);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part == "..") return {};
  }
  // Links inside the folder must not lead out of it either.
  char folder[PATH_MAX], file[PATH_MAX];
  std::string full = assetsFolder + "/" + relative;
  if (!realpath(assetsFolder.c_str(), folder) || !realpath(full.c_str(), file)) return {};
  std::string base = std::string(folder) + "/";
  if (std::string(file).rfind(base, 0) != 0) return {};
  return {PictureSource::Kind::Asset, file};
}

void setPictureCacheFolder(std::string folder) { cacheFolder() = std::move(folder); }

std::string imageCacheFile(const std::string& address) {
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

Task<std::string> loadNetworkPicture(const std::string& address) {
  std::string file = imageCacheFile(address);
  std::string cached;
  if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR)) {
    std::ifstream in(file, std::ios::binary);
    cached.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  view->showPicture(picture);
  view->show();
  return view;
}

void showImageViewPicture(Gtk::Widget& imageView, const std::optional<std::string>& picture) {
  if (auto* view = dynamic_cast<PictureView*>(&imageView)) view->showPicture(picture);
}

TintedIcon::TintedIcon(const std::string& asset, int width, int height) {
  set_size_request(width, height);
  try {
    pixbuf_ = Gdk::Pixbuf::create_from_file(assetFile(asset), width, height, true);
  } catch (const Glib::Error&) {
    // A missing icon leaves the space empty.
  }
}

bool TintedIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!pixbuf_) return true;
  Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  double x = (get_allocated_width() - pixbuf_->get_width()) / 2.0;
  double y = (get_allocated_height() - pixbuf_->get_height()) / 2.0;
  cr->push_group();
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, x, y);
  cr->paint();
  auto mask = cr->pop_group();
  Gdk::Cairo::set_source_rgba(cr, color);
  cr->mask(mask);
  return true;
}

StretchedPicture::StretchedPicture(const std::string& file) {
  try {
    pixbuf_ = Gdk::Pixbuf::create_from_file(file);
  } catch (const Glib::Error&) {
    // Nothing to draw: the page's own background shows.
  }
  set_hexpand(true);
  set_vexpand(true);
}

bool StretchedPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  int w = get_allocated_width(), h = get_allocated_height();
  if (!pixbuf_ || w <= 0 || h <= 0) return true;
  cr->scale(static_cast<double>(w) / pixbuf_->get_width(), static_cast<double>(h) / pixbuf_->get_height());
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
  cr->paint();
  return true;
}

}  // namespace till
