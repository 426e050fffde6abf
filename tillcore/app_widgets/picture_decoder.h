#pragma once
// Decoding of pictures that come from the network. Such bytes are the store's (or anyone's
// the store links to): a few hundred bytes can declare a picture of billions of pixels. So the
// format is known from the first bytes and only raster formats whose header gives the size are
// taken (PNG, JPEG, GIF, BMP, WebP when its loader is installed; SVG never), the size is read
// from the header before any pixel is decoded, and the picture is decoded straight to the size
// it is shown at.
//
// A picture decodes on a worker (onWorker, platform/async/worker.h): a PNG of a few kilobytes
// can take seconds to inflate, so no piece of it could be fed to the loader on the loop without
// stalling a frame. The worker gets the bytes and the wanted size and touches nothing else (no
// GTK, no app state); the loop gets the finished pixbuf. Decodes run one at a time, which bounds the memory a
// page full of pictures takes at once.

#include <gdkmm/pixbuf.h>

#include <compare>
#include <stdexcept>
#include <string>

#include "platform/async/task.h"

namespace till {

inline constexpr long long kMaxPicturePixels = 16'000'000;
inline constexpr int kMaxPictureSide = 8192;

enum class PictureFit { Contain, Cover, Fill };

// A picture's place in device pixels and how the picture fills it.
struct PictureBox {
  int width = 0;
  int height = 0;
  PictureFit fit = PictureFit::Contain;
  auto operator<=>(const PictureBox&) const = default;
};

// The bytes are not taken: a format other than the allowed ones, or a header over the limits.
struct PictureRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The size a picture of width x height is decoded at for the box: scaled as the fit draws
// it, never above its own size, at least 1 x 1.
struct PictureSize {
  int width;
  int height;
};
PictureSize decodedSize(int width, int height, const PictureBox& box);

// The GdkPixbuf loader name of the bytes' format, or "" when it is not an allowed one.
std::string networkPictureFormat(const std::string& bytes);

// The picture decoded for the box. Fails with PictureRefused (nothing decoded), or with
// std::runtime_error for bytes that do not decode.
Task<Glib::RefPtr<Gdk::Pixbuf>> decodeNetworkPicture(std::string bytes, PictureBox box);

}  // namespace till
