#include "app_widgets/picture_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "platform/async/safe_call.h"
#include "platform/async/serial_queue.h"

namespace till {
namespace {

// Until the header is read the loader gets small pieces, so a refused picture is stopped
// within a kilobyte of its size field.
constexpr std::size_t kHeaderPiece = 1024;
constexpr std::size_t kPiece = 64 * 1024;

// Everything the worker reads and writes; the GTask owns it.
struct DecodeJob {
  std::string bytes;
  std::string format;
  PictureBox box;
  int width = 0;
  int height = 0;
  bool sized = false;
  bool refused = false;
  std::string error;
  GdkPixbuf* pixbuf = nullptr;

  ~DecodeJob() {
    if (pixbuf) g_object_unref(pixbuf);
  }
};

bool overLimits(int width, int height) {
  return width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
         static_cast<long long>(width) * height > kMaxPicturePixels;
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* job = static_cast<DecodeJob*>(data);
  job->sized = true;
  job->width = width;
  job->height = height;
  if (overLimits(width, height)) {
    job->refused = true;
    // A size of 0 x 0 tells the module to allocate nothing and stop.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const PictureSize size = decodedSize(width, height, job->box);
  if (size.width != width || size.height != height)
    gdk_pixbuf_loader_set_size(loader, size.width, size.height);
}

// On the worker: plain C calls on the job's own loader, nothing that throws.
void decodeOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<DecodeJob*>(data);
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(job->format.c_str(), &error);
  if (!loader) {
    job->error = error ? error->message : "no loader";
    g_clear_error(&error);
    g_task_return_boolean(task, TRUE);
    return;
  }
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), job);
  const auto* bytes = reinterpret_cast<const guchar*>(job->bytes.data());
  bool written = true;
  for (std::size_t at = 0; written && !job->refused && at < job->bytes.size();) {
    const std::size_t n = std::min(job->sized ? kPiece : kHeaderPiece, job->bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader, bytes + at, n, &error);
    at += n;
  }
  // A refused picture's loader complains about being closed early: that is expected.
  const bool closed = gdk_pixbuf_loader_close(loader, written && !job->refused ? &error : nullptr);
  if (!job->refused) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (written && closed && pixbuf) {
      job->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
    } else {
      job->error = error ? error->message : "no picture in the bytes";
    }
  }
  g_clear_error(&error);
  g_object_unref(loader);
  g_task_return_boolean(task, TRUE);
}

using Done = Completer<Glib::RefPtr<Gdk::Pixbuf>>;

void onDecoded(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  auto* job = static_cast<DecodeJob*>(g_task_get_task_data(G_TASK(result)));
  safeCall("Picture", [&] {
    if (job->refused) {
      done->failWith(PictureRefused("a picture of " + std::to_string(job->width) + " x " +
                                    std::to_string(job->height) + " pixels is too large"));
    } else if (job->pixbuf) {
      done->complete(Glib::wrap(std::exchange(job->pixbuf, nullptr)));
    } else {
      done->failWith(std::runtime_error("Not a picture: " + job->error));
    }
  });
}

Task<Glib::RefPtr<Gdk::Pixbuf>> decodeOnce(std::string bytes, std::string format, PictureBox box) {
  auto* job = new DecodeJob;
  job->bytes = std::move(bytes);
  job->format = std::move(format);
  job->box = box;
  auto* done = new Done;
  Task<Glib::RefPtr<Gdk::Pixbuf>> decoded = done->task();
  GTask* task = g_task_new(nullptr, nullptr, onDecoded, done);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<DecodeJob*>(data); });
  g_task_run_in_thread(task, decodeOnWorker);
  g_object_unref(task);
  return decoded;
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
    Done refused;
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
