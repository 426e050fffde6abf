/*
 * Checks how layers lie over a page: which one gets pointer and keys, where it is placed, how it
 * moves, and where the focus goes. A layer exists as long as the handle from addLayer, so the
 * tests remove one by resetting its handle. Input is sent to real widgets and read back from
 * counters and entry texts, and animations advance on the fixture's fake clock, so their progress
 * at a given moment is fixed.
 */
#include <memory>

#include "support/ui_fixture.h"

using namespace till;
using namespace till::test;
using namespace std::chrono_literals;

namespace {

class OverlayHostTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (IsSkipped()) return;
    host = std::make_unique<OverlayHost>(window->window());
    // makePage also sets pageButton and pageEntry, which the tests use directly. The widgets are
    // managed, so their container owns them and those pointers are good only while the host lives.
    host->pages().add(makePage(), "page");
    window->showAndFocus();
  }
  void TearDown() override {
    // The host was built on the window and has to go first; the base TearDown destroys the window.
    host.reset();
    UiTest::TearDown();
  }

  // A full-window layer that blocks input, as the loading layer does.
  std::unique_ptr<OverlayLayer> addLoadingLayer() {
    auto cover = std::make_unique<Gtk::Box>();
    cover->set_name("loadingLayer");
    cover->pack_start(*Gtk::make_managed<Gtk::Spinner>(), true, true);
    LayerOptions options;
    options.z = layer_z::kLoading;
    options.blocksInput = true;
    return host->addLayer(std::move(cover), options);
  }

  std::unique_ptr<OverlayLayer> addBand(const std::string& name, int z, LayerPlacement placement,
                                        int* clicks) {
    auto button = std::make_unique<Gtk::Button>(name);
    button->set_name(name);
    // The handler keeps the address of the test's counter, so the counter has to outlive the
    // layer. The tests declare it before the handle, which is then destroyed first.
    button->signal_clicked().connect([clicks] { ++*clicks; });
    LayerOptions options;
    options.z = z;
    options.placement = placement;
    return host->addLayer(std::move(button), options);
  }

  std::unique_ptr<OverlayHost> host;
};

}  // namespace

TEST_F(OverlayHostTest, TheLoadingLayerStopsPointerAndKeyboardUntilItGoes) {
  // With the focus already in the entry, the keys below would reach it if the layer did not stop
  // them.
  pageEntry->grab_focus();
  settle();
  auto loading = addLoadingLayer();
  settle();
  click(*pageButton);
  pressKey("Return");
  typeText("abc");
  EXPECT_EQ(pageClicks, 0);
  EXPECT_EQ(pageActivations, 0);
  EXPECT_EQ(pageEntry->get_text(), "");
  // The field keeps its focus for when the loading ends.
  EXPECT_TRUE(pageEntry->has_focus());

  loading.reset();
  settle();
  click(*pageButton);
  // The click can move the focus to the button, and Return has to activate the entry, so the entry
  // takes the focus again.
  pageEntry->grab_focus();
  pressKey("Return");
  typeText("ok");
  EXPECT_EQ(pageClicks, 1);
  EXPECT_EQ(pageActivations, 1);
  EXPECT_EQ(pageEntry->get_text(), "ok");
}

TEST_F(OverlayHostTest, LayersStackByZThenByAgeAndTheTopOneGetsTheClick) {
  int noticeClicks = 0, modalClicks = 0, olderNoticeClicks = 0;
  // Added in the wrong order on purpose: the notice still lies above the modal layer.
  auto notice = addBand("notice", layer_z::kNotice, LayerPlacement::Top, &noticeClicks);
  auto modal = addBand("modal", layer_z::kModal, LayerPlacement::Fill, &modalClicks);
  ASSERT_EQ(host->layers().size(), 2u);
  settle();
  // A Top layer keeps to a strip: in an overlay 400 high it must be less than 100 high.
  EXPECT_LT(notice->widget().get_allocated_height(), host->overlay().get_allocated_height() / 4);
  // layers() runs from the bottom up, so the modal comes first though it was added second, and
  // back() is the layer on top.
  EXPECT_EQ(host->layers()[0], modal.get());
  EXPECT_EQ(host->layers()[1], notice.get());

  click(notice->widget());
  EXPECT_EQ(noticeClicks, 1);
  EXPECT_EQ(modalClicks, 0);
  EXPECT_EQ(pageClicks, 0);

  // A newer notice of the same z lies above the older one; raise() puts the older back on top.
  auto newer = addBand("newer", layer_z::kNotice, LayerPlacement::Top, &olderNoticeClicks);
  EXPECT_EQ(host->layers().back(), newer.get());
  notice->raise();
  EXPECT_EQ(host->layers().back(), notice.get());
  click(notice->widget());
  EXPECT_EQ(noticeClicks, 2);
  // This counter belongs to the newer notice, which the raised one now covers.
  EXPECT_EQ(olderNoticeClicks, 0);
}

TEST_F(OverlayHostTest, ABlockingLayerLetsKeysReachItsOwnFieldsOnly) {
  pageEntry->grab_focus();
  auto field = std::make_unique<Gtk::Entry>();
  field->set_name("dialogField");
  field->set_halign(Gtk::ALIGN_CENTER);
  field->set_valign(Gtk::ALIGN_CENTER);
  // Taken before the field is moved into the host. It stays good until the layer is reset and must
  // not be used after that.
  Gtk::Entry* dialogField = field.get();
  LayerOptions options;
  options.z = layer_z::kModal;
  options.blocksInput = true;
  options.takeFocus = true;
  int escapes = 0;
  options.onEscape = [&] { ++escapes; };
  auto layer = host->addLayer(std::move(field), options);
  settle();
  EXPECT_TRUE(dialogField->has_focus());
  typeText("hi");
  pressKey("Escape");
  EXPECT_EQ(dialogField->get_text(), "hi");
  EXPECT_EQ(pageEntry->get_text(), "");
  EXPECT_EQ(escapes, 1);

  // Focus moved back to the page by code is still held off while the layer stands.
  pageEntry->grab_focus();
  typeText("x");
  pressKey("Return");
  EXPECT_EQ(pageEntry->get_text(), "");
  EXPECT_EQ(pageActivations, 0);

  // When the layer goes the focus returns where it was before the layer came.
  dialogField->grab_focus();
  // The focus goes to pageEntry because it had it when the layer was added, not because of the
  // grab made while the layer stood.
  layer.reset();
  settle();
  EXPECT_TRUE(pageEntry->has_focus());
}

TEST_F(OverlayHostTest, ATopBandSlidesInOnTheClockAndLeavesTheRestOfThePageUsable) {
  int clicks = 0;
  auto band = std::make_unique<Gtk::Label>("Saved");
  band->set_name("band");
  // -1 leaves the width to the layout; the fixed height of 40 makes the hidden position known in
  // advance.
  band->set_size_request(-1, 40);
  LayerOptions options;
  options.z = layer_z::kNotice;
  options.placement = LayerPlacement::Top;
  options.progress = 0;
  auto layer = host->addLayer(std::move(band), options);
  settle();
  // Overlay layers have windows of their own: their place is read against the overlay.
  auto y = [&] {
    settle();
    int x = 0, top = 0;
    layer->widget().translate_coordinates(host->overlay(), 0, 0, x, top);
    return top;
  };
  // At progress 0 the band lies just above the top edge, its full height of 40 outside; at
  // progress 1 its top is at 0.
  EXPECT_EQ(y(), -40);

  Task<> in = layer->animateTo(1.0, 300ms);
  // Only advance() moves the animation on, so the settling inside y() costs it no time. Half of
  // the 300 ms gives a progress between 0.4 and 0.6 and a top strictly between -40 and 0.
  fake->advance(150ms);
  EXPECT_NEAR(layer->progress(), 0.5, 0.1);
  EXPECT_GT(y(), -40);
  EXPECT_LT(y(), 0);
  fake->advance(150ms);
  EXPECT_TRUE(in.done());
  EXPECT_DOUBLE_EQ(layer->progress(), 1.0);
  EXPECT_EQ(y(), 0);

  // The band covers only its own strip: the entry below it still takes clicks and keys.
  pageEntry->set_text("");
  click(*pageEntry);
  typeText("z");
  EXPECT_EQ(pageEntry->get_text(), "z");
  (void)clicks;

  // A newer animation takes over; the older one ends without fighting it.
  Task<> out = layer->animateTo(0.0, 300ms);
  fake->advance(100ms);
  Task<> back = layer->animateTo(1.0, 100ms);
  // The return started at 100 ms and ends at 200, while the first animation would have run to 300.
  // Had it kept moving the layer, the progress would end at 0 and not at 1.
  fake->advance(300ms);
  EXPECT_TRUE(out.done());
  EXPECT_TRUE(back.done());
  EXPECT_DOUBLE_EQ(layer->progress(), 1.0);
}

TEST_F(OverlayHostTest, FillLayersFadeAndBottomLayersSitOnTheBottomEdge) {
  int clicks = 0;
  auto toast = addBand("toast", layer_z::kToast, LayerPlacement::Bottom, &clicks);
  settle();
  int x = 0, y = 0;
  toast->widget().translate_coordinates(host->overlay(), 0, 0, x, y);
  int natural = 0, minimum = 0;
  toast->widget().get_preferred_height(minimum, natural);
  EXPECT_EQ(toast->widget().get_allocated_height(), natural);
  // The top is measured against the overlay, so adding the natural height must give exactly the
  // overlay's bottom edge.
  EXPECT_EQ(y + natural, host->overlay().get_allocated_height());
  EXPECT_EQ(toast->widget().get_allocated_width(), host->overlay().get_allocated_width());

  LayerOptions options;
  options.progress = 0;
  // No placement is set, and for such a layer progress drives the opacity instead of the position.
  auto fade = host->addLayer(std::make_unique<Gtk::Label>("fade"), options);
  EXPECT_DOUBLE_EQ(fade->widget().get_opacity(), 0.0);
  spawn(fade->animateTo(1.0, 200ms));
  fake->advance(200ms);
  EXPECT_DOUBLE_EQ(fade->widget().get_opacity(), 1.0);
  EXPECT_EQ(OverlayHost::of(fade->widget()), host.get());
}

TEST_F(OverlayHostTest, ScreenshotOfAWindowWithLayers) {
  auto loading = addLoadingLayer();
  TempDir dir;
  screenshot(window->window(), dir.file("shot.png"));
  // Loading throws if the file is missing or is no picture, so this also checks that the
  // screenshot was written.
  auto picture = Gdk::Pixbuf::create_from_file(dir.file("shot.png"));
  EXPECT_EQ(picture->get_width(), window->window().get_width());
}

TEST_F(OverlayHostTest, TabGoesRoundInsideTheTopBlockingLayer) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* first = Gtk::make_managed<Gtk::Entry>();
  auto* second = Gtk::make_managed<Gtk::Entry>();
  box->pack_start(*first);
  box->pack_start(*second);
  box->show_all_children();
  LayerOptions options;
  options.z = layer_z::kModal;
  options.blocksInput = true;
  options.takeFocus = true;
  auto layer = host->addLayer(std::move(box), options);
  settle();
  // takeFocus puts the focus in the layer's first field without a grab by the test.
  EXPECT_TRUE(first->has_focus());
  pressKey("Tab");
  EXPECT_TRUE(second->has_focus());
  // From the last field Tab wraps to the first and does not go on to the page's button or entry.
  pressKey("Tab");
  EXPECT_TRUE(first->has_focus());
  // Shift+Tab arrives in GTK as this key; going backwards from the first field wraps to the last.
  pressKey("ISO_Left_Tab");
  EXPECT_TRUE(second->has_focus());
  EXPECT_FALSE(pageEntry->has_focus());
  EXPECT_FALSE(pageButton->has_focus());
}
