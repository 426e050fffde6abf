/*
 * Turns an image file into the 1-bit picture a receipt prints: decode, scale to a square, then
 * threshold each pixel into a dot. A failed decode or scale ends with a console line and no
 * picture.
 */
#include "screens/pos_printer_screen/service/receipt_logo.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "platform/console.h"

namespace till {
namespace {

constexpr int kSide = 150;
// 7 bands of 24 dots make 168, which leaves 18 blank rows under the 150 of the picture.
constexpr int kPaddedRows = 168;

struct Unref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

}  // namespace

std::optional<ReceiptPicture> loadReceiptLogo(const std::string& path) {
  GError* error = nullptr;
  Pixbuf source(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!source) {
    consoleLine(std::string("Error loading logo: ") + (error ? error->message : "cannot be decoded"));
    if (error) g_error_free(error);
    return std::nullopt;
  }
  Pixbuf scaled(gdk_pixbuf_scale_simple(source.get(), kSide, kSide, GDK_INTERP_NEAREST));
  if (!scaled) {
    consoleLine("Error loading logo: it cannot be scaled");
    return std::nullopt;
  }
  const int channels = gdk_pixbuf_get_n_channels(scaled.get());
  const bool alpha = gdk_pixbuf_get_has_alpha(scaled.get());
  const int stride = gdk_pixbuf_get_rowstride(scaled.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(scaled.get());

  // The dots start out false, so the rows the loop never reaches stay blank.
  ReceiptPicture picture{kSide, kPaddedRows,
                         std::vector<bool>(static_cast<std::size_t>(kSide) * kPaddedRows)};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Rows are stepped by the stride because a pixbuf may pad each row beyond width × channels.
      const guchar* p = pixels + y * stride + x * channels;
      // Laid on white, in whole numbers (scaled by 255 × 1000) so that grey 128 is exact.
      const int a = alpha ? p[3] : 255;
      // A fully transparent pixel (a = 0) gives 255 × 255, plain white, whatever its colour, so it
      // prints no dot.
      auto onWhite = [&](guchar c) { return c * a + 255 * (255 - a); };
      const long grey = 299L * onWhite(p[0]) + 587L * onWhite(p[1]) + 114L * onWhite(p[2]);
      picture.dots[static_cast<std::size_t>(y) * kSide + x] = grey < 128L * 255 * 1000;
    }
  }
  return picture;
}

}  // namespace till
