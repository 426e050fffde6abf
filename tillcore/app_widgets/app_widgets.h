#pragma once
// The shared views: the empty-list picture, the shimmering placeholder cards, the picture
// view with its placeholder and disk-cached network pictures, the app bars, the pill tab bar
// and the divider. Each builds a managed widget anew from its arguments.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/custom_model/custom_model.h"
#include "platform/async/task.h"

namespace till {

// "No Data Found!!" under the empty-list picture (the dark one in the dark theme).
Gtk::Box* EmptyWidgets(const Gtk::Widget& context);

// Six white cards under a shimmer that sweeps left to right every 1500 ms.
Gtk::Widget* shimmerLoading();

// ---- Pictures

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

// Network pictures: the disk cache first, else an HTTP(S) download of at most 10 MB that is
// kept in the cache once it decodes. Fails when the picture cannot be had.
Task<std::string> loadNetworkPicture(const std::string& address);
// Replaces the downloader (tests): address → bytes.
void setPictureFetcher(std::function<Task<std::string>(const std::string&)> fetch);

enum class PictureFit { Contain, Cover, Fill };

// The picture view: height or width not above zero count as none. Rounded corners of 8.
Gtk::Widget* ImageView(const Gtk::Widget& context, const std::optional<std::string>& picture,
                       std::optional<double> height, std::optional<double> width, PictureFit fit,
                       double radius = 8);

// ---- Bars

// 66 high: back arrow (or 56 px of space), the centred one-line title, the actions (or 56 px).
Gtk::Box* commonAppBar(const std::string& title, Gtk::Widget& context, std::vector<Gtk::Widget*> actions = {},
                       bool elevation = false, bool isLeading = true);

// 70 high: the logo in a circle, the product search field, then the actions.
Gtk::Box* homeAppBar(Gtk::Widget& context, std::vector<Gtk::Widget*> actions,
                     Glib::RefPtr<Gtk::EntryBuffer> search, std::function<void(const std::string&)> onSearch);

// Pill tabs, one per entry (its title, and its icon path: a one-colour asset picture; the
// subtitle is not shown); onSelect gets the chosen index.
class CustomTabBar : public Gtk::Box {
 public:
  CustomTabBar(const std::vector<CustomModel>& entries, int selected, std::function<void(int)> onSelect);
  void select(int index);
  int selected() const { return selected_; }

 private:
  std::vector<Gtk::ToggleButton*> tabs_;
  std::function<void(int)> onSelect_;
  int selected_ = 0;
  bool updating_ = false;
};
Gtk::Widget* getTabIcon(const CustomModel& entry);

// A line 1 px thick in the theme's container colour, taking the height given.
Gtk::Widget* appDivider(const Gtk::Widget& context, double height);

}  // namespace till
