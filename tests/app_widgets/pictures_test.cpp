// Network pictures: what is refused before any pixel is decoded, the size a picture is
// decoded at, the cache, and the sharing between views of one address. A picture file decoded
// ahead of the stretched picture that shows it.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app_widgets/app_widgets.h"
#include "support/console_capture.h"
#include "support/ui_harness.h"

using namespace till;

namespace {

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG that declares width x height and holds a few compressed rows: all a picture bomb needs.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  std::string ihdr = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
  std::string zeros = std::string("\x78\x9C", 2) + std::string(4096, '\0');  // not inflated anyway
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zeros) + chunk("IEND", "");
}

std::string realPng(int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x3366CCFF);
  gchar* buffer;
  gsize size;
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class NetworkPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::initGtk()) GTEST_SKIP() << "no display";
    setPictureCacheFolder(cache.file("pictures"));
    setPictureFetcher([this](const std::string& address) -> Task<std::string> {
      ++fetches[address];
      return ready(served.at(address));
    });
  }
  void TearDown() override {
    setPictureFetcher({});
    setPictureCacheFolder("");
  }

  // The failure of loading the address, or "" when it loads.
  std::string failureOf(const std::string& address, PictureBox box) {
    try {
      test::await(loadNetworkPicture(address, box));
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  int linesAbout(const std::string& address) {
    int n = 0;
    for (const std::string& line : console.lines()) n += line.find(address) != std::string::npos;
    return n;
  }

  test::TempDir cache;
  std::map<std::string, std::string> served;
  std::map<std::string, int> fetches;
  test::ConsoleCapture console;
};

TEST_F(NetworkPictureTest, TooLargeOrNotARasterPictureIsRefusedBeforeDecoding) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"bomb.png", pngHeader(30000, 30000), "a picture of 30000 x 30000 pixels is too large"},
      {"wide.png", pngHeader(8193, 10), "a picture of 8193 x 10 pixels is too large"},
      {"many.png", pngHeader(4000, 4001), "a picture of 4000 x 4001 pixels is too large"},
      {"huge.svg",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000"><rect width="30000" height="30000"/></svg>)",
       "not a PNG, JPEG, GIF, BMP or WebP picture"},
      {"page.html", "<html>Not found</html>", "not a PNG, JPEG, GIF, BMP or WebP picture"},
  };
  const long before = peakKilobytes();
  for (const Case& c : cases) {
    const std::string address = "https://shop.example/" + c.name;
    served[address] = c.bytes;
    EXPECT_EQ(failureOf(address, {300, 300, PictureFit::Cover}), c.failure) << c.name;
    // Told once, kept nowhere, and not fetched or decoded again in this run.
    EXPECT_EQ(linesAbout(address), 1) << c.name;
    EXPECT_FALSE(Glib::file_test(imageCacheFile(address), Glib::FILE_TEST_EXISTS)) << c.name;
    EXPECT_EQ(failureOf(address, {100, 100, PictureFit::Contain}), c.failure) << c.name;
    EXPECT_EQ(fetches[address], 1) << c.name;
    EXPECT_EQ(linesAbout(address), 1) << c.name;
  }
  // Decoding the first would have taken 3.6 GB.
  EXPECT_LT(peakKilobytes() - before, 64 * 1024);
}

TEST_F(NetworkPictureTest, APictureIsDecodedAtTheSizeItIsShownNeverLarger) {
  const std::string address = "https://shop.example/tea.png";
  served[address] = realPng(400, 300);
  struct Case {
    PictureBox box;
    int width, height;
  };
  const Case cases[] = {
      {{100, 100, PictureFit::Contain}, 100, 75}, {{100, 100, PictureFit::Cover}, 133, 100},
      {{100, 50, PictureFit::Fill}, 100, 50},     {{800, 800, PictureFit::Contain}, 400, 300},
      {{0, 0, PictureFit::Contain}, 400, 300},
  };
  for (const Case& c : cases) {
    auto picture = test::await(loadNetworkPicture(address, c.box));
    ASSERT_TRUE(picture && picture->pixbuf);
    EXPECT_EQ(picture->pixbuf->get_width(), c.width) << c.box.width << "x" << c.box.height;
    EXPECT_EQ(picture->pixbuf->get_height(), c.height) << c.box.width << "x" << c.box.height;
  }
  // Fetched once, then read from the cache.
  EXPECT_EQ(fetches[address], 1);
  EXPECT_TRUE(Glib::file_test(imageCacheFile(address), Glib::FILE_TEST_IS_REGULAR));
}

TEST_F(NetworkPictureTest, ViewsOfOneAddressAndSizeShareOneDecode) {
  const std::string address = "https://shop.example/shared.png";
  served[address] = realPng(64, 64);
  const PictureBox box{32, 32, PictureFit::Contain};
  std::shared_ptr<const NetworkPicture> a, b;
  {
    // Asked twice before the first decode ends: one decode for both.
    Task<std::shared_ptr<const NetworkPicture>> first = loadNetworkPicture(address, box);
    Task<std::shared_ptr<const NetworkPicture>> second = loadNetworkPicture(address, box);
    a = test::await(first);
    b = test::await(second);
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, test::await(loadNetworkPicture(address, box)));
  EXPECT_NE(a, test::await(loadNetworkPicture(address, {16, 16, PictureFit::Contain})));
  EXPECT_EQ(fetches[address], 1);
  // Let go with the last holder.
  std::weak_ptr<const NetworkPicture> weak = a;
  a.reset();
  b.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(test::await(loadNetworkPicture(address, box))->pixbuf->get_width(), 32);
}

TEST_F(NetworkPictureTest, ACachedFileThatNoLongerDecodesIsDropped) {
  const std::string address = "https://shop.example/broken.png";
  served[address] = realPng(8, 8);
  test::await(loadNetworkPicture(address, {8, 8, PictureFit::Contain}));
  const std::string file = imageCacheFile(address);
  ASSERT_TRUE(Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR));
  std::string bytes = served[address];
  test::writeFile(file, bytes.substr(0, bytes.size() / 2));
  EXPECT_NE(failureOf(address, {4, 4, PictureFit::Contain}), "");
  EXPECT_FALSE(Glib::file_test(file, Glib::FILE_TEST_EXISTS));
  // The next view fetches it afresh.
  EXPECT_EQ(failureOf(address, {2, 2, PictureFit::Contain}), "");
  EXPECT_EQ(fetches[address], 2);
}

// A view decodes for the place it is given, once it has one.
TEST_F(NetworkPictureTest, AViewShowsThePictureDecodedForItsPlace) {
  const std::string address = "https://shop.example/card.png";
  served[address] = realPng(400, 400);
  test::TestWindow window(300, 300);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Widget* one = ImageView(box, address, 50.0, 50.0, PictureFit::Cover);
  Gtk::Widget* two = ImageView(box, address, 50.0, 50.0, PictureFit::Cover);
  for (Gtk::Widget* view : {one, two}) {
    view->set_halign(Gtk::ALIGN_START);
    box.pack_start(*view, false, false);
  }
  window.window().add(box);
  window.showAndFocus();
  ASSERT_TRUE(test::runUntil([&] { return imageViewPicture(*one) && imageViewPicture(*two); }));
  // 50 x 50 at the window's scale, one pixbuf for both.
  const int side = 50 * one->get_scale_factor();
  EXPECT_EQ(imageViewPicture(*one)->get_width(), side);
  EXPECT_EQ(imageViewPicture(*one), imageViewPicture(*two));
  EXPECT_EQ(fetches[address], 1);
}

}  // namespace

namespace {

// A stretched picture given a decode: drawn from its first frame when the decode is done by
// then, from the frame after it ends when it is not, and never for a file that does not decode.
TEST(StretchedPictureTest, AFileDecodedAheadIsShownWhenTheDecodeEnds) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TempDir dir;
  const std::string png = dir.file("picture.png");
  const std::string broken = dir.file("broken.png");
  Glib::file_set_contents(png, realPng(120, 90));
  Glib::file_set_contents(broken, std::string("\x89PNG\r\n\x1A\n", 8) + "not a picture");

  Task<Glib::RefPtr<Gdk::Pixbuf>> ahead = decodePictureFile(png);
  Glib::RefPtr<Gdk::Pixbuf> decoded = test::await(ahead);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->get_width(), 120);
  EXPECT_EQ(decoded->get_height(), 90);
  StretchedPicture done(ahead);
  EXPECT_TRUE(done.loaded());  // in the constructor: its first frame shows it

  StretchedPicture pending(decodePictureFile(png));
  EXPECT_FALSE(pending.loaded());
  EXPECT_TRUE(test::runUntil([&] { return pending.loaded(); }));

  EXPECT_FALSE(test::await(decodePictureFile(broken)));
  EXPECT_FALSE(test::await(decodePictureFile(dir.file("missing.png"))));
  Task<Glib::RefPtr<Gdk::Pixbuf>> failing = decodePictureFile(broken);
  StretchedPicture none(failing);
  test::await(failing);  // the picture heard the end first
  EXPECT_FALSE(none.loaded());
}

}  // namespace
