#include "app_widgets/title_label.h"

#include <algorithm>

namespace till {
namespace {

// A GtkLabel with its own measure; everything else (drawing, text, style) is the label's.
struct TillTitleLabel {
  GtkLabel parent;
  int ellipsisWidth;
  guint ellipsisSerial;  // of the pango context it was measured with
};

struct TillTitleLabelClass {
  GtkLabelClass parentClass;
};

G_DEFINE_TYPE(TillTitleLabel, till_title_label, GTK_TYPE_LABEL)

int ellipsisWidth(GtkWidget* widget) {
  auto* self = reinterpret_cast<TillTitleLabel*>(widget);
  const guint serial = pango_context_get_serial(gtk_widget_get_pango_context(widget));
  if (serial != self->ellipsisSerial || self->ellipsisWidth < 0) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "\xE2\x80\xA6");
    pango_layout_get_pixel_size(layout, &self->ellipsisWidth, nullptr);
    g_object_unref(layout);
    self->ellipsisSerial = serial;
  }
  return self->ellipsisWidth;
}

// The height of the text wrapped to this width. The label's own layout is used when it is
// already at that width (the usual case: the place keeps its width while the text changes)
// or before the label has a place; other widths are measured on a copy, so what is drawn is
// never left at a width the label was not given.
int heightAt(GtkWidget* widget, int width) {
  PangoLayout* own = gtk_label_get_layout(GTK_LABEL(widget));
  const int pangoWidth = width * PANGO_SCALE;
  int height = 0;
  if (pango_layout_get_width(own) == pangoWidth || gtk_widget_get_allocated_width(widget) <= 1) {
    pango_layout_set_width(own, pangoWidth);
    pango_layout_get_pixel_size(own, nullptr, &height);
  } else {
    PangoLayout* copy = pango_layout_copy(own);
    pango_layout_set_width(copy, pangoWidth);
    pango_layout_get_pixel_size(copy, nullptr, &height);
    g_object_unref(copy);
  }
  return height;
}

GtkSizeRequestMode requestMode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void preferredWidth(GtkWidget* widget, int* minimum, int* natural) {
  *minimum = *natural = ellipsisWidth(widget);
}

void preferredWidthForHeight(GtkWidget* widget, int, int* minimum, int* natural) {
  preferredWidth(widget, minimum, natural);
}

void preferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
  *minimum = *natural = heightAt(widget, std::max(width, ellipsisWidth(widget)));
}

void preferredHeight(GtkWidget* widget, int* minimum, int* natural) {
  preferredHeightForWidth(widget, ellipsisWidth(widget), minimum, natural);
}

void preferredHeightAndBaseline(GtkWidget* widget, int width, int* minimum, int* natural,
                                int* minimumBaseline, int* naturalBaseline) {
  if (width < 0) {
    preferredHeight(widget, minimum, natural);
  } else {
    preferredHeightForWidth(widget, width, minimum, natural);
  }
  if (minimumBaseline) *minimumBaseline = -1;
  if (naturalBaseline) *naturalBaseline = -1;
}

void till_title_label_class_init(TillTitleLabelClass* klass) {
  auto* widget = GTK_WIDGET_CLASS(klass);
  widget->get_request_mode = requestMode;
  widget->get_preferred_width = preferredWidth;
  widget->get_preferred_width_for_height = preferredWidthForHeight;
  widget->get_preferred_height = preferredHeight;
  widget->get_preferred_height_for_width = preferredHeightForWidth;
  widget->get_preferred_height_and_baseline_for_width = preferredHeightAndBaseline;
}

void till_title_label_init(TillTitleLabel* self) {
  self->ellipsisWidth = -1;
  self->ellipsisSerial = 0;
}

}  // namespace

Gtk::Label* wrappedTitleLabel(int lines) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(till_title_label_get_type(), nullptr));
  Gtk::Label* label = Gtk::manage(Glib::wrap(GTK_LABEL(widget)));
  label->set_line_wrap(true);
  label->set_lines(lines);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_xalign(0);
  return label;
}

}  // namespace till
