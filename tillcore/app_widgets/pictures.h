#pragma once
// Pictures: the assets folder, the picture view with its placeholder and disk-cached network
// pictures, a one-colour icon painted in the CSS colour, and a picture stretched over its
// place. Each view is a managed widget built from its arguments; a picture view can be given
// another picture later (cards reused for another product).

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app_widgets/picture_decoder.h"
#include "platform/async/lifetime.h"
#include "platform/async/task.h"

namespace till {

// The full path of an asset ("assets/images/logo.png").
std::string assetFile(const std::string& relative);

// Where a picture text leads: a network address, an asset inside the bundle's assets folder,
// or nothing (the placeholder).
struct PictureSource {
  enum class Kind { Network, Asset, Placeholder } kind = Kind::Placeholder;
  std::string location;  // the trimmed address, or the asset's full path
};
// Texts beginning with "http" (any letter case, blanks around ignored) are network pictures;
// any other text names an asset, found only inside the assets folder: absolute paths and ".."
// lead to the placeholder, since such texts come with the server's data.
PictureSource pictureSource(const std::optional<std::string>& text, const std::string& assetsFolder);

// The cache file of an address: a hash of the address, never the address itself.
std::string imageCacheFile(const std::string& address);
// The folder of the cache files (XDG cache folder/corvane-pos/pictures unless set; tests).
void setPictureCacheFolder(std::string folder);

// A network picture decoded for one place; the views that show one address at one size
// share it, and it is let go when the last of them is.
struct NetworkPicture {
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
};

// Network pictures: the disk cache first, else an HTTP(S) download of at most 10 MB that is
// kept in the cache once it decodes; decoded off the loop for the box (picture_decoder.h).
// One decode runs per address and box at a time, however many views ask. A refused picture
// (its format or its size) is neither kept nor asked for again during the run, with one
// console line. Fails when the picture cannot be had.
Task<std::shared_ptr<const NetworkPicture>> loadNetworkPicture(const std::string& address, PictureBox box);
// Replaces the downloader (tests): address → bytes.
void setPictureFetcher(std::function<Task<std::string>(const std::string&)> fetch);

// The picture view: height or width not above zero count as none. Rounded corners of 8.
Gtk::Widget* ImageView(const Gtk::Widget& context, const std::optional<std::string>& picture,
                       std::optional<double> height, std::optional<double> width, PictureFit fit,
                       double radius = 8);
// Shows another picture in a view ImageView made (the placeholder until it is there); a
// download still under way for the former picture is dropped. Nothing for other widgets.
void showImageViewPicture(Gtk::Widget& imageView, const std::optional<std::string>& picture);
// The picture a view ImageView made shows now; null for the placeholder (and other widgets).
Glib::RefPtr<Gdk::Pixbuf> imageViewPicture(Gtk::Widget& imageView);

// An asset picture (a path inside the assets folder) of width x height, drawn centred in the
// widget's CSS "color" (its alpha kept as a mask). A missing file leaves the place empty.
class TintedIcon : public Gtk::DrawingArea {
 public:
  TintedIcon(const std::string& asset, int width, int height);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

// A picture scaled to its whole allocation; the aspect ratio is not kept.
// A picture file decoded on a worker, so that it can be begun before the page that shows it
// is built; a null pixbuf when the file does not decode.
Task<Glib::RefPtr<Gdk::Pixbuf>> decodePictureFile(std::string path);

class StretchedPicture : public Gtk::DrawingArea, public LifetimeOwner {
 public:
  explicit StretchedPicture(const std::string& file);
  // Drawn from its first frame when the picture is decoded by then, else from the frame after.
  explicit StretchedPicture(Task<Glib::RefPtr<Gdk::Pixbuf>> decoded);
  bool loaded() const { return static_cast<bool>(pixbuf_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Task<> showWhenDecoded(Task<Glib::RefPtr<Gdk::Pixbuf>> decoded);
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

}  // namespace till
