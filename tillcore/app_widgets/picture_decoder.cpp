#include "app_widgets/picture_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/async/serial_queue.h"
#include "platform/async/worker.h"

namespace till {
namespace {

// Until the header is read the loader gets small pieces, so a refused picture is stopped
// within a kilobyte of its size field.
constexpr std::size_t kHeaderPiece = 1024;
constexpr std::size_t kPiece = 64 * 1024;

// What the worker makes of the bytes: the picture, or why there is none. Only GdkPixbuf's own
// object: its C++ wrapper is made on the loop.
struct Decoded {
  std::shared_ptr<GdkPixbuf> pixbuf;
  bool refused = false;
  int width = 0;  // the header's size
  int height = 0;
  std::string error;
};

// The loader's state while it reads the header.
struct Reading {
  PictureBox box;
  bool sized = false;
  Decoded out;
};

bool overLimits(int width, int height) {
  return width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
         static_cast<long long>(width) * height > kMaxPicturePixels;
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  reading->sized = true;
  reading->out.width = width;
  reading->out.height = height;
  if (overLimits(width, height)) {
    reading->out.refused = true;
    // A size of 0 x 0 tells the module to allocate nothing and stop.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const PictureSize size = decodedSize(width, height, reading->box);
  if (size.width != width || size.height != height)
    gdk_pixbuf_loader_set_size(loader, size.width, size.height);
}

// On the worker: plain C calls on a loader of its own.
Decoded decodeBytes(const std::string& bytes, const std::string& format, PictureBox box) {
  Reading reading{box, false, {}};
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format.c_str(), &error);
  if (!loader) {
    reading.out.error = error ? error->message : "no loader";
    g_clear_error(&error);
    return std::move(reading.out);
  }
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &reading);
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  bool written = true;
  for (std::size_t at = 0; written && !reading.out.refused && at < bytes.size();) {
    const std::size_t n = std::min(reading.sized ? kPiece : kHeaderPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader, data + at, n, &error);
    at += n;
  }
  // A refused picture's loader complains about being closed early: that is expected.
  const bool closed = gdk_pixbuf_loader_close(loader, written && !reading.out.refused ? &error : nullptr);
  if (!reading.out.refused) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (written && closed && pixbuf) {
      reading.out.pixbuf.reset(GDK_PIXBUF(g_object_ref(pixbuf)), g_object_unref);
    } else {
      reading.out.error = error ? error->message : "no picture in the bytes";
    }
  }
  g_clear_error(&error);
  g_object_unref(loader);
  return std::move(reading.out);
}

Task<Glib::RefPtr<Gdk::Pixbuf>> decodeOnce(std::string bytes, std::string format, PictureBox box) {
  // Named first: GCC 12 destroys a braced temporary around a co_await twice.
  Task<Decoded> decoding = onWorker<Decoded>([bytes = std::move(bytes), format = std::move(format), box] {
    return decodeBytes(bytes, format, box);
  });
  Decoded decoded = co_await std::move(decoding);
  if (decoded.refused)
    throw PictureRefused("a picture of " + std::to_string(decoded.width) + " x " +
                         std::to_string(decoded.height) + " pixels is too large");
  if (!decoded.pixbuf) throw std::runtime_error("Not a picture: " + decoded.error);
  co_return Glib::wrap(GDK_PIXBUF(g_object_ref(decoded.pixbuf.get())));
}

}  // namespace

PictureSize decodedSize(int width, int height, const PictureBox& box) {
  if (box.width <= 0 || box.height <= 0) return {width, height};
  double sx = static_cast<double>(box.width) / width;
  double sy = static_cast<double>(box.height) / height;
  if (box.fit == PictureFit::Contain) sx = sy = std::min(sx, sy);
  if (box.fit == PictureFit::Cover) sx = sy = std::max(sx, sy);
  sx = std::min(sx, 1.0);
  sy = std::min(sy, 1.0);
  auto side = [](int natural, double scale) {
    return static_cast<int>(std::max<long>(1, std::lround(natural * scale)));
  };
  return {side(width, sx), side(height, sy)};
}

std::string networkPictureFormat(const std::string& bytes) {
  auto has = [&](std::string_view signature, std::size_t at = 0) {
    return bytes.size() >= at + signature.size() &&
           std::string_view(bytes).substr(at, signature.size()) == signature;
  };
  if (has("\x89PNG\r\n\x1A\n")) return "png";
  if (has("\xFF\xD8\xFF")) return "jpeg";
  if (has("GIF87a") || has("GIF89a")) return "gif";
  if (has("BM")) return "bmp";
  if (has("RIFF") && has("WEBP", 8)) return "webp";
  return "";
}

Task<Glib::RefPtr<Gdk::Pixbuf>> decodeNetworkPicture(std::string bytes, PictureBox box) {
  std::string format = networkPictureFormat(bytes);
  if (format.empty()) {
    Completer<Glib::RefPtr<Gdk::Pixbuf>> refused;
    refused.failWith(PictureRefused("not a PNG, JPEG, GIF, BMP or WebP picture"));
    return refused.task();
  }
  static SerialQueue decodes;
  auto step = [bytes = std::move(bytes), format = std::move(format), box]() mutable {
    return decodeOnce(std::move(bytes), std::move(format), box);
  };
  return decodes.run(std::move(step));
}

}  // namespace till
