/*
 * Checks in which frame and how often LayoutOnce runs its callback. The fixture shows a label
 * inside a column; one test schedules the work from a size-allocate handler and compares the frame
 * counter at the work with the counter at the next draw. The others count runs on a label without
 * a window and destroy the object while its work is pending.
 */
#include "platform/ui/layout_once.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/ui_fixture.h"

using namespace till;
using namespace till::test;

namespace {

gint64 frameOf(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  // With -1 for a missing clock, the check that workFrame is at least 0 fails both when the work
  // never ran and when the column had no clock.
  return clock ? gdk_frame_clock_get_frame_counter(clock) : -1;
}

class LayoutOnceTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A skip in the base SetUp returns only from that function, and window is still null then.
    if (IsSkipped()) return;
    // At its natural width, which follows its text.
    label.set_halign(Gtk::ALIGN_START);
    column.pack_start(label, false, false);
    window->window().add(column);
    window->showAndFocus();
    settle();
  }

  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label label{"short"};
};

TEST_F(LayoutOnceTest, WorkAskedInAnAllocationIsLaidOutAndDrawnInThatFrame) {
  gint64 workFrame = -1;
  LayoutOnce work(column, "longer text", [&] {
    workFrame = frameOf(column);
    label.set_text("a text much longer than the one before it");
  });
  int width = column.get_allocated_width();
  sigc::connection allocated = column.signal_size_allocate().connect([&](Gtk::Allocation& a) {
    // The new text can bring another allocation. At an unchanged width it stops here, so the work
    // does not schedule itself again without end.
    if (a.get_width() == width) return;
    width = a.get_width();
    work.schedule();
    work.schedule();
  });
  // The first frame drawn after the work: the label at the size of its new text.
  gint64 drawnFrame = -1;
  int drawnLabelWidth = 0;
  sigc::connection drawn = window->window().signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        if (workFrame >= 0 && drawnFrame < 0) {
          drawnFrame = frameOf(column);
          drawnLabelWidth = label.get_allocated_width();
        }
        // False lets the window's own draw handler run after this one.
        return false;
      },
      false);
  window->window().resize(500, 300);
  settle();
  drawn.disconnect();
  allocated.disconnect();
  ASSERT_GE(workFrame, 0);
  EXPECT_EQ(drawnFrame, workFrame);
  int minimum = 0, natural = 0;
  label.get_preferred_width(minimum, natural);
  EXPECT_EQ(drawnLabelWidth, natural);
  EXPECT_EQ(label.get_text(), "a text much longer than the one before it");
}

TEST_F(LayoutOnceTest, WithoutAFrameClockItRunsOnceOnTheNextIdleTurn) {
  Gtk::Label alone("not in a window");
  int runs = 0;
  LayoutOnce work(alone, "count", [&] { ++runs; });
  work.schedule();
  work.schedule();
  EXPECT_EQ(runs, 0);  // never at once: the caller may be inside an allocation
  runPendingWork();
  EXPECT_EQ(runs, 1);
  work.schedule();
  runPendingWork();
  EXPECT_EQ(runs, 2);
}

TEST_F(LayoutOnceTest, NothingRunsOnceItIsGone) {
  for (bool inWindow : {true, false}) {
    SCOPED_TRACE(inWindow);
    Gtk::Label alone("not in a window");
    int runs = 0;
    auto work = std::make_unique<LayoutOnce>(inWindow ? static_cast<Gtk::Widget&>(label) : alone, "gone",
                                             [&] { ++runs; });
    work->schedule();
    work.reset();
    // Gives the label in the window a new layout, in which work that outlived its owner would show
    // up as a run.
    label.queue_resize();
    settle();
    EXPECT_EQ(runs, 0);
  }
}

}  // namespace
