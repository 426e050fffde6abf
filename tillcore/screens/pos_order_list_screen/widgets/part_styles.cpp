#include "screens/pos_order_list_screen/widgets/part_styles.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/ui/destroy_widget.h"

namespace till {
namespace {

constexpr std::size_t kKeptShapes = 512;

void addClasses(Gtk::Widget& widget, const std::string& classes) {
  std::istringstream words(classes);
  std::string word;
  auto style = widget.get_style_context();
  while (words >> word) style->add_class(word);
}

Gtk::Widget* standIn(PartStyles::Kind kind) {
  switch (kind) {
    case PartStyles::Kind::label:
      return Gtk::make_managed<Gtk::Label>();
    case PartStyles::Kind::image:
      return Gtk::make_managed<Gtk::Image>();
    case PartStyles::Kind::box:
      return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    case PartStyles::Kind::separator:
      return Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  }
  return nullptr;
}

}  // namespace

PartStyles::PartStyles(Gtk::Container& rows, const std::string& rowClasses) {
  row_ = Gtk::make_managed<Gtk::EventBox>();
  row_->set_no_show_all(true);
  addClasses(*row_, rowClasses);
  rowBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  rowBox_->show();
  row_->add(*rowBox_);
  if (auto* layout = dynamic_cast<Gtk::Layout*>(&rows)) {
    layout->put(*row_, 0, 0);
  } else {
    rows.add(*row_);
  }
  // A theme or a dark-mode change restyles the container first, before anything is drawn.
  changed_ = rows.signal_style_updated().connect([this] { forget(); });
}

PartStyles::~PartStyles() {
  changed_.disconnect();
  destroyWidget(*row_);
}

// Icons are dropped as well because symbolic ones are coloured from the style. References returned
// by font() end here, while a shape still held through its shared_ptr lives on.
void PartStyles::forget() {
  ++generation_;
  fonts_.clear();
  shapes_.clear();
  ellipsisWidths_.clear();
  icons_.clear();
}

Gtk::Widget& PartStyles::part(const std::vector<Level>& place) {
  std::string key;
  Gtk::Box* parent = rowBox_;
  Gtk::Widget* found = nullptr;
  for (const Level& level : place) {
    key += std::to_string(static_cast<int>(level.kind)) + '.' + level.classes + '/';
    auto it = parts_.find(key);
    if (it == parts_.end()) {
      Gtk::Widget* made = standIn(level.kind);
      addClasses(*made, level.classes);
      // Shown in the hidden row: measured as a shown part is, never drawn.
      made->show();
      parent->pack_start(*made, false, false);
      it = parts_.emplace(key, made).first;
    }
    found = it->second;
    parent = dynamic_cast<Gtk::Box*>(found);
    // The addresses are compared because two levels of a place may be equal in value. A label,
    // image or separator can only come last.
    if (!parent && &level != &place.back()) throw std::logic_error("Only a box part holds other parts");
  }
  if (!found) throw std::logic_error("A part has a place");
  return *found;
}

const Pango::FontDescription& PartStyles::font(Gtk::Widget& labelPart) {
  auto it = fonts_.find(&labelPart);
  if (it == fonts_.end()) it = fonts_.emplace(&labelPart, labelPart.get_style_context()->get_font()).first;
  return it->second;
}

std::shared_ptr<const PartStyles::Shape> PartStyles::shape(Gtk::Widget& labelPart, const std::string& text) {
  auto& shapes = shapes_[&labelPart];
  if (auto it = shapes.find(text); it != shapes.end()) return it->second;
  // Texts once shown are kept while the part has few; a part with many (titles, customers)
  // starts again, and the rows keep what they show.
  if (shapes.size() >= kKeptShapes) shapes.clear();
  // No width is set here, so the extents are those of the whole line, its natural size; the
  // ellipsis only takes effect once a layout has a width. Single paragraph mode keeps a line break
  // in the text from starting a second line.
  auto shape = std::make_shared<Shape>();
  shape->layout = labelPart.create_pango_layout(text);
  shape->layout->set_font_description(font(labelPart));
  shape->layout->set_single_paragraph_mode(true);
  shape->layout->set_ellipsize(Pango::ELLIPSIZE_END);
  Pango::Rectangle ink;
  shape->layout->get_pixel_extents(ink, shape->logical);
  return shapes.emplace(text, std::move(shape)).first->second;
}

// The least useful width of a text in this part: a card uses it as the minimum when it shares out
// a line's room.
int PartStyles::ellipsisWidth(Gtk::Widget& labelPart) {
  auto it = ellipsisWidths_.find(&labelPart);
  if (it == ellipsisWidths_.end()) {
    Glib::RefPtr<Pango::Layout> ellipsis = labelPart.create_pango_layout("\u2026");
    ellipsis->set_font_description(font(labelPart));
    int width = 0, height = 0;
    ellipsis->get_pixel_size(width, height);
    it = ellipsisWidths_.emplace(&labelPart, width).first;
  }
  return it->second;
}

PartStyles::Icon& PartStyles::iconEntry(Gtk::Widget& imagePart, const std::string& name, int size,
                                        Gtk::Widget& shownOn) {
  const int scale = shownOn.get_scale_factor();
  const bool rtl = shownOn.get_direction() == Gtk::TEXT_DIR_RTL;
  IconKey key{&imagePart, name, size, scale, rtl};
  if (auto it = icons_.find(key); it != icons_.end()) return it->second;
  // As an image of that pixel size looks it up.
  GtkIconTheme* theme = gtk_icon_theme_get_for_screen(shownOn.get_screen()->gobj());
  const auto flags =
      static_cast<GtkIconLookupFlags>(GTK_ICON_LOOKUP_USE_BUILTIN | GTK_ICON_LOOKUP_FORCE_SIZE |
                                      (rtl ? GTK_ICON_LOOKUP_DIR_RTL : GTK_ICON_LOOKUP_DIR_LTR));
  GtkIconInfo* info = gtk_icon_theme_lookup_icon_for_scale(theme, name.c_str(), size, scale, flags);
  if (!info) info = gtk_icon_theme_lookup_icon_for_scale(theme, "image-missing", size, scale, flags);
  // If neither the icon nor its replacement loads, the empty entry is cached all the same, and the
  // lookup is not repeated until forget().
  Icon icon;
  if (info) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf =
        gtk_icon_info_load_symbolic_for_context(info, imagePart.get_style_context()->gobj(), nullptr, &error);
    g_clear_error(&error);
    g_object_unref(info);
    if (pixbuf) {
      Glib::RefPtr<Gdk::Window> window = shownOn.get_window();
      // The true hands the new surface's reference to the wrapper without adding one. At scale 2
      // an icon of size 24 has 48 pixels but still draws 24 units wide.
      icon.image = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
          gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, window ? window->gobj() : nullptr), true));
      g_object_unref(pixbuf);
    }
  }
  return icons_.emplace(std::move(key), std::move(icon)).first->second;
}

Cairo::RefPtr<Cairo::Surface> PartStyles::icon(Gtk::Widget& imagePart, const std::string& name, int size,
                                               Gtk::Widget& shownOn) {
  return iconEntry(imagePart, name, size, shownOn).image;
}

namespace {

// The image copied to a surface like `target` (one on its X display), or null when the image
// cannot be copied as it is (another scale).
Cairo::RefPtr<Cairo::Surface> heldCopy(cairo_surface_t* image, cairo_surface_t* target) {
  if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return {};
  double imageX = 1, imageY = 1, targetX = 1, targetY = 1;
  cairo_surface_get_device_scale(image, &imageX, &imageY);
  cairo_surface_get_device_scale(target, &targetX, &targetY);
  // With unequal scales the copy would be resampled, so the caller draws the image itself.
  if (imageX != targetX || imageY != targetY || imageX <= 0 || imageY <= 0) return {};
  // Pixels are turned into the surface's own units: 48 pixels at scale 2 make 24, rounded up so
  // that no edge is cut off.
  const int width = static_cast<int>(std::ceil(cairo_image_surface_get_width(image) / imageX));
  const int height = static_cast<int>(std::ceil(cairo_image_surface_get_height(image) / imageY));
  cairo_surface_t* held = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, width, height);
  if (cairo_surface_status(held) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(held);
    return {};
  }
  cairo_t* copy = cairo_create(held);
  // Replaces the target's pixels, transparency included, instead of blending with them.
  cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(copy, image, 0, 0);
  cairo_paint(copy);
  cairo_destroy(copy);
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(held, true));
}

}  // namespace

void PartStyles::drawIcon(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& imagePart,
                          const std::string& name, int size, Gtk::Widget& shownOn,
                          const Gdk::Rectangle& box) {
  Icon& icon = iconEntry(imagePart, name, size, shownOn);
  if (!icon.image) return;
  cairo_surface_t* drawn = icon.image->cobj();
  cairo_surface_t* target = cairo_get_group_target(cr->cobj());
  // An X server would otherwise be sent the image's pixels again at each draw. The copy is kept in
  // the cache entry and made anew when the target belongs to another device; without a copy the
  // image is drawn directly.
  if (target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_XLIB) {
    if (!icon.held || cairo_surface_get_device(icon.held->cobj()) != cairo_surface_get_device(target))
      icon.held = heldCopy(icon.image->cobj(), target);
    if (icon.held) drawn = icon.held->cobj();
  }
  // Centred as an image centres its icon.
  const int x = box.get_x() + (box.get_width() - size) / 2;
  // A 14 pixel icon in a box 20 high starts 3 pixels down. Size is in the row's units, not in
  // device pixels, so the scale plays no part here.
  const int y = box.get_y() + (box.get_height() - size) / 2;
  gtk_render_icon_surface(imagePart.get_style_context()->gobj(), cr->cobj(), drawn, x, y);
}

}  // namespace till
