/*
 * Turns a picture text into something a widget can draw, taken from the network, the disk cache or
 * the assets folder. A view passes its text to pictureSource: an asset is read at once, while a
 * network address waits for the view's first allocation and then goes through loadNetworkPicture.
 * That function answers from the refused, shown and running maps before it starts fetchAndDecode,
 * which keeps those maps up to date on each way out. The maps are shared by all views and have no
 * lock, so they must be touched from one thread. The icon and the stretched picture at the end
 * hold their own pixbufs and use none of this.
 */
#include "app_widgets/pictures.h"

#include <glib/gstdio.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app_widgets/drawing.h"
#include "helper/theme_style.h"
#include "platform/ascii_text.h"
#include "platform/async/lifetime.h"
#include "platform/async/worker.h"
#include "platform/console.h"
#include "platform/http/http_session.h"
#include "platform/plugins/engine_binding.h"

namespace till {
namespace {

// Applied twice: as the session's limit while downloading, and again to the finished bytes,
// because a fetcher set with setPictureFetcher knows nothing of that limit.
constexpr std::size_t kMaxPictureBytes = 10 * 1024 * 1024;

std::string trimmed(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(start, end - start + 1);
}

// An empty function means that download is used.
std::function<Task<std::string>(const std::string&)>& fetcher() {
  static std::function<Task<std::string>(const std::string&)> f;
  return f;
}

Task<std::string> download(std::string address) {
  std::string scheme = asciiLower(address.substr(0, 8));
  if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) {
    // pictureSource lets through anything that begins with "http", so a text like "httpfoo" ends
    // here. This is not a PictureRefused, so the address is not remembered as refused.
    throw std::runtime_error("Not a web address");
  }
  static http::Session session;
  http::Request request;
  request.method = "GET";
  request.url = address;
  request.maxAnswerBytes = kMaxPictureBytes;  // stops at the header or the first byte past it
  http::Response answer = co_await session.send(std::move(request));
  // Anything outside 200 to 299 fails, so an error page is not handed to the decoder as a picture.
  if (answer.status < 200 || answer.status > 299)
    throw std::runtime_error("Picture answer " + std::to_string(answer.status));
  co_return answer.body;
}

std::string& cacheFolder() {
  static std::string folder;
  return folder;
}

using PictureKey = std::pair<std::string, PictureBox>;

// Pictures shown now, by address and box; an entry lapses with the last view showing it.
std::map<PictureKey, std::weak_ptr<const NetworkPicture>>& shownPictures() {
  static std::map<PictureKey, std::weak_ptr<const NetworkPicture>> pictures;
  return pictures;
}

// Decodes under way, so that views asking meanwhile wait for the same one.
std::map<PictureKey, Task<std::shared_ptr<const NetworkPicture>>>& runningDecodes() {
  static std::map<PictureKey, Task<std::shared_ptr<const NetworkPicture>>> running;
  return running;
}

// Addresses whose picture was refused during this run, with why.
std::map<std::string, std::string>& refusedAddresses() {
  static std::map<std::string, std::string> refused;
  return refused;
}

// A missing file and an empty one both give an empty string, which the caller takes as "not
// cached".
std::string readCacheFile(const std::string& file) {
  std::string cached;
  if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR)) {
    std::ifstream in(file, std::ios::binary);
    cached.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return cached;
}

// The bytes go to a ".part" neighbour first and get the final name by a rename, so a reader does
// not meet a file still being written. The inner block matters: it closes and flushes the stream
// before the rename.
void keepInCache(const std::string& file, const std::string& bytes) {
  g_mkdir_with_parents(Glib::path_get_dirname(file).c_str(), 0700);
  std::string partial = file + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  g_rename(partial.c_str(), file.c_str());
}

// Address and box are taken by value because the coroutine goes on after the caller's references
// may have ended. Each exit erases the key from runningDecodes; an entry left behind would hand
// its old outcome to every later request for that address and box.
Task<std::shared_ptr<const NetworkPicture>> fetchAndDecode(std::string address, PictureBox box) {
  const PictureKey key{address, box};
  const std::string file = imageCacheFile(address);
  std::string bytes = readCacheFile(file);
  const bool cached = !bytes.empty();
  std::shared_ptr<const NetworkPicture> picture;
  try {
    if (!cached) {
      if (fetcher()) {
        bytes = co_await fetcher()(address);
      } else {
        bytes = co_await download(address);
      }
      if (bytes.size() > kMaxPictureBytes) throw std::runtime_error("Picture too large");
    }
    // Cached bytes are not needed again and are moved. Downloaded ones are copied, because
    // keepInCache writes them after the decode has succeeded.
    std::string forDecode = cached ? std::move(bytes) : bytes;
    Task<Glib::RefPtr<Gdk::Pixbuf>> decoding = decodeNetworkPicture(std::move(forDecode), box);
    Glib::RefPtr<Gdk::Pixbuf> pixbuf = co_await std::move(decoding);
    picture = std::make_shared<const NetworkPicture>(NetworkPicture{std::move(pixbuf)});
  } catch (const PictureRefused& e) {
    runningDecodes().erase(key);
    refusedAddresses().emplace(address, e.what());
    if (cached) g_unlink(file.c_str());
    consoleLine("Picture refused (" + address + "): " + e.what());
    throw;
  } catch (const TaskCancelled&) {
    runningDecodes().erase(key);
    throw;
  } catch (const std::exception&) {
    runningDecodes().erase(key);
    // A kept file that no longer decodes is not read again.
    if (cached) g_unlink(file.c_str());
    throw;
  }
  // Reached only after a successful decode, so bytes that do not decode never enter the cache. The
  // map of shown pictures gets a weak reference; the views hold the strong ones.
  runningDecodes().erase(key);
  if (!cached) keepInCache(file, bytes);
  shownPictures()[key] = picture;
  co_return picture;
}

// The picture view: draws the picture, or the placeholder while there is none.
class PictureView : public Gtk::DrawingArea, public LifetimeOwner {
 public:
  // Without a usable height the larger icon is taken; a height of 59 gives 20 pixels, 60 gives 32.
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
  const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return pixbuf_; }
  int iconSize() const { return iconSize_; }

  // The picture of this text; the same text again keeps what is shown.
  void showPicture(const std::optional<std::string>& picture) {
    // This also holds after a failed load: giving the same text again does not retry it.
    if (shown_ && *shown_ == picture) return;
    shown_ = picture;
    // Raised before anything new starts, so a load still waiting for the former text finds another
    // number and drops its result.
    ++generation_;
    network_.reset();
    loadedBox_.reset();
    if (pixbuf_) setPicture({});
    PictureSource source = pictureSource(picture, assetsPath());
    if (source.kind == PictureSource::Kind::Network) {
      address_ = source.location;
      loadForPlace();
    } else if (source.kind == PictureSource::Kind::Asset) {
      address_.clear();
      try {
        setPicture(Gdk::Pixbuf::create_from_file(source.location));
      } catch (const Glib::Error&) {
        // An asset that cannot be read: the placeholder.
      }
    } else {
      address_.clear();
    }
  }

 private:
  // A network picture is decoded for the place the view has, once it has one, and again
  // only when the place grows past what was decoded: a smaller place draws it scaled down.
  void loadForPlace() {
    // GTK reports a size of 1 by 1 before the first allocation; without placed_ a picture would be
    // decoded for that.
    if (address_.empty() || !placed_) return;
    const int scale = std::max(1, get_scale_factor());
    // The box counts device pixels: a place of 100 by 80 at scale factor 2 asks for 200 by 160.
    const PictureBox box{get_allocated_width() * scale, get_allocated_height() * scale, fit_};
    if (box.width <= 0 || box.height <= 0) return;
    // Growth in one direction is enough to load again: after 200 by 160, a box of 150 by 160
    // returns here, while 150 by 180 is loaded.
    if (loadedBox_ && box.width <= loadedBox_->width && box.height <= loadedBox_->height) return;
    // Recorded before the load starts, so further allocations of this size do not start a second
    // one. It stays after a failure too, so only a larger place or another text tries again.
    loadedBox_ = box;
    spawn(load(address_, box, generation_));
  }

  Task<> load(std::string address, PictureBox box, unsigned generation) {
    try {
      Task<std::shared_ptr<const NetworkPicture>> loading = loadNetworkPicture(address, box);
      std::shared_ptr<const NetworkPicture> picture = co_await std::move(loading);
      // Shown meanwhile for another picture, or for a larger place: this one is not wanted.
      if (generation == generation_ && loadedBox_ == box) {
        // This strong reference keeps the entry in shownPictures alive, so other views asking for
        // the same address and box get the same pixbuf.
        network_ = picture;
        setPicture(picture->pixbuf);
      }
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

  // Runs on every allocation, not just the first; loadForPlace decides whether the new size needs
  // another decode.
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::DrawingArea::on_size_allocate(allocation);
    placed_ = true;
    loadForPlace();
  }

  void on_unrealize() override {
    // The kept drawing belongs to the window's display.
    forgetRendering();
    Gtk::DrawingArea::on_unrealize();
  }

 private:
  void forgetRendering() { rendered_.clear(); }

  // Draws the picture or the placeholder into a new surface of w by h. Without a window of its own
  // to match, the surface is modelled on the one being drawn to.
  Cairo::RefPtr<Cairo::Surface> render(const Cairo::RefPtr<Cairo::Context>& target, int w, int h,
                                       bool dark) const {
    GdkWindow* window = gtk_widget_get_window(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    cairo_surface_t* similar =
        window ? gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, w, h)
               : cairo_surface_create_similar(target->get_target()->cobj(), CAIRO_CONTENT_COLOR_ALPHA, w, h);
    // The true hands over the reference that the create call returned; with false the surface
    // would never be freed.
    auto surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(similar, true));
    auto cr = Cairo::Context::create(surface);
    roundedRectPath(cr, 0, 0, w, h, radius_);
    if (pixbuf_) {
      cr->clip();
      // For a 200 by 100 picture in a 100 by 100 place, sx is 0.5 and sy is 1. Contain takes 0.5
      // and leaves 25 pixels free above and below; Cover takes 1 and starts at x = -50, the clip
      // cutting both sides. Any other fit keeps the two factors and stretches.
      double sx = double(w) / pixbuf_->get_width(), sy = double(h) / pixbuf_->get_height();
      if (fit_ == PictureFit::Contain) sx = sy = std::min(sx, sy);
      if (fit_ == PictureFit::Cover) sx = sy = std::max(sx, sy);
      cr->translate((w - pixbuf_->get_width() * sx) / 2, (h - pixbuf_->get_height() * sy) / 2);
      cr->scale(sx, sy);
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
      cr->paint();
      return surface;
    }
    // With a 32 pixel icon and a radius of 8 the place must be at least 48 by 48 for the icon to
    // stay clear of the corners. Below that the shape becomes a clip as well, and clip_preserve
    // keeps the path for the fill that follows.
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
    // The icon is drawn into a group that then serves as a mask: only its alpha counts, and the
    // colour comes from the grey source.
    cr->push_group();
    Gdk::Cairo::set_source_pixbuf(cr, icon, 0, 0);
    cr->paint();
    auto mask = cr->pop_group();
    setSourceColor(cr, Color{0xFF9E9E9E}.withOpacity(0.5));
    cr->mask(mask);
    return surface;
  }

  // The theme at construction, used for drawing only while the view has no parent.
  bool dark_;
  PictureFit fit_;
  double radius_;
  int iconSize_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  Cairo::RefPtr<Cairo::Surface> rendered_;
  int renderedWidth_ = 0;
  int renderedHeight_ = 0;
  bool renderedDark_ = false;
  // The outer optional is empty until the first showPicture, which tells "nothing shown yet" from
  // "shown without a picture text".
  std::optional<std::optional<std::string>> shown_;
  unsigned generation_ = 0;
  std::string address_;  // the network picture's, while one is shown
  bool placed_ = false;
  // The box of the latest load begun, whether or not it has finished.
  std::optional<PictureBox> loadedBox_;
  std::shared_ptr<const NetworkPicture> network_;  // shared with views of the same picture
};

}  // namespace

std::string assetFile(const std::string& relative) { return assetsPath() + "/" + relative; }

PictureSource pictureSource(const std::optional<std::string>& text, const std::string& assetsFolder) {
  if (!text) return {};
  std::string trim = trimmed(*text);
  // Only this test uses the trimmed text; an asset name is looked up exactly as given, blanks
  // included.
  if (asciiLower(trim).rfind("http", 0) == 0) return {PictureSource::Kind::Network, trim};
  if (text->empty()) return {};
  const std::string& relative = *text;
  if (relative.front() == '/' || assetsFolder.empty()) return {};
  std::stringstream parts(relative);
  for (std::string part; std::getline(parts, part, '/');) {
    // Only a whole part counts, so "a..b.png" passes and "images/../x.png" does not.
    if (part == "..") return {};
  }
  // Links inside the folder must not lead out of it either.
  char folder[PATH_MAX], file[PATH_MAX];
  std::string full = assetsFolder + "/" + relative;
  // realpath fails for a path that does not exist, so a missing asset ends as the placeholder
  // here, before any view tries to read it.
  if (!realpath(assetsFolder.c_str(), folder) || !realpath(full.c_str(), file)) return {};
  // The closing slash keeps a neighbour folder out: "/x/assets-old/a.png" begins with "/x/assets"
  // but not with "/x/assets/".
  std::string base = std::string(folder) + "/";
  if (std::string(file).rfind(base, 0) != 0) return {};
  return {PictureSource::Kind::Asset, file};
}

void setPictureCacheFolder(std::string folder) { cacheFolder() = std::move(folder); }

// The hash is 64 hex digits, so an address of any length or characters gives a valid file name.
// The folder is looked up on each call, so setPictureCacheFolder affects later calls only.
std::string imageCacheFile(const std::string& address) {
  gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_SHA256, address.c_str(), -1);
  std::string folder =
      cacheFolder().empty() ? std::string(g_get_user_cache_dir()) + "/corvane-pos/pictures" : cacheFolder();
  std::string name = folder + "/" + hash;
  g_free(hash);
  return name;
}

// An empty function brings the normal download back.
void setPictureFetcher(std::function<Task<std::string>(const std::string&)> fetch) {
  fetcher() = std::move(fetch);
}

Task<std::shared_ptr<const NetworkPicture>> loadNetworkPicture(const std::string& address, PictureBox box) {
  auto refused = refusedAddresses().find(address);
  if (refused != refusedAddresses().end()) {
    Completer<std::shared_ptr<const NetworkPicture>> again;
    again.failWith(PictureRefused(refused->second));
    return again.task();
  }
  auto& shown = shownPictures();
  const PictureKey key{address, box};
  if (auto it = shown.find(key); it != shown.end()) {
    if (auto picture = it->second.lock()) return ready(std::move(picture));
  }
  // Entries whose last view has gone are swept here, on the way to a new decode, which keeps the
  // map from growing with every picture ever shown.
  std::erase_if(shown, [](const auto& entry) { return entry.second.expired(); });
  if (auto it = runningDecodes().find(key); it != runningDecodes().end()) return it->second;
  Task<std::shared_ptr<const NetworkPicture>> decoding = fetchAndDecode(address, box);
  // A task that is already done has run its own erase, so entering it now would leave it in the
  // map for good.
  if (!decoding.done()) runningDecodes().emplace(key, decoding);
  return decoding;
}

Gtk::Widget* ImageView(const Gtk::Widget& context, const std::optional<std::string>& picture,
                       std::optional<double> height, std::optional<double> width, PictureFit fit,
                       double radius) {
  auto positive = [](std::optional<double> v) -> std::optional<double> {
    if (v && std::isfinite(*v) && *v > 0) return v;
    return std::nullopt;
  };
  // Cleaned before the view is built, so that a height of 0 counts as none for the icon size, the
  // size request and the expansion alike.
  height = positive(height);
  width = positive(width);
  auto* view = Gtk::make_managed<PictureView>(isDark(context), height, fit, radius);
  view->set_size_request(width ? static_cast<int>(*width) : -1, height ? static_cast<int>(*height) : -1);
  view->set_hexpand(!width);
  view->set_vexpand(!height);
  // The view has no allocation yet, so a network picture only has its address noted here; loading
  // begins in on_size_allocate.
  view->showPicture(picture);
  view->show();
  return view;
}

void showImageViewPicture(Gtk::Widget& imageView, const std::optional<std::string>& picture) {
  if (auto* view = dynamic_cast<PictureView*>(&imageView)) view->showPicture(picture);
}

Glib::RefPtr<Gdk::Pixbuf> imageViewPicture(Gtk::Widget& imageView) {
  if (auto* view = dynamic_cast<PictureView*>(&imageView)) return view->picture();
  return {};
}

TintedIcon::TintedIcon(const std::string& asset, int width, int height) {
  set_size_request(width, height);
  try {
    // The true keeps the aspect ratio, so the pixbuf can be smaller than the space: a 40 by 20
    // picture asked for at 24 by 24 becomes 24 by 12, and on_draw centres it.
    pixbuf_ = Gdk::Pixbuf::create_from_file(assetFile(asset), width, height, true);
  } catch (const Glib::Error&) {
    // A missing icon leaves the space empty.
  }
}

bool TintedIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!pixbuf_) return true;
  // Read on each draw for the current state, so the icon follows a change of the CSS colour
  // without being loaded again.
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

StretchedPicture::StretchedPicture(Task<Glib::RefPtr<Gdk::Pixbuf>> decoded) {
  // result() is read only from a task that is done and has not failed; all others are awaited in
  // showWhenDecoded.
  if (decoded.done() && !decoded.failed()) {
    pixbuf_ = decoded.result();
  } else {
    spawn(showWhenDecoded(std::move(decoded)));
  }
  set_hexpand(true);
  set_vexpand(true);
}

Task<> StretchedPicture::showWhenDecoded(Task<Glib::RefPtr<Gdk::Pixbuf>> decoded) {
  pixbuf_ = co_await decoded;
  queue_draw();
}

namespace {

Task<Glib::RefPtr<Gdk::Pixbuf>> wrappedOnLoop(Task<std::shared_ptr<GdkPixbuf>> decoding) {
  std::shared_ptr<GdkPixbuf> decoded = co_await std::move(decoding);
  if (!decoded) co_return Glib::RefPtr<Gdk::Pixbuf>();
  // The true makes the wrapper take its own reference, since the shared_ptr gives up the one it
  // holds when this coroutine ends.
  co_return Glib::wrap(decoded.get(), true);
}

}  // namespace

Task<Glib::RefPtr<Gdk::Pixbuf>> decodePictureFile(std::string path) {
  // Only GdkPixbuf's own calls on the worker; the C++ wrapper is made on the loop.
  return wrappedOnLoop(onWorker<std::shared_ptr<GdkPixbuf>>([path = std::move(path)] {
    return std::shared_ptr<GdkPixbuf>(gdk_pixbuf_new_from_file(path.c_str(), nullptr), [](GdkPixbuf* pixbuf) {
      // A shared_ptr made from a null pointer with a deleter still calls that deleter, and a file
      // that does not decode gives null.
      if (pixbuf) g_object_unref(pixbuf);
    });
  }));
}

bool StretchedPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  int w = get_allocated_width(), h = get_allocated_height();
  if (!pixbuf_ || w <= 0 || h <= 0) return true;
  // Each direction has its own factor, so the picture fills the whole allocation.
  cr->scale(static_cast<double>(w) / pixbuf_->get_width(), static_cast<double>(h) / pixbuf_->get_height());
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
  cr->paint();
  return true;
}

}  // namespace till
