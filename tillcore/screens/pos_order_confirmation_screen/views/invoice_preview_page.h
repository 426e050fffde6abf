#pragma once
// The print preview of an invoice: a page with an app bar (print, and share where the page
// offers it), a portrait/landscape switch, and the document's pages drawn by poppler to the
// width of the page. Every switch asks the page's makePdf again. A document that does not
// load shows "Unable to display the document".

#include <gtkmm.h>
#include <poppler.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/async/lifetime.h"
#include "platform/async/task.h"

namespace till {

// The pages of a PDF one under the other, scaled to the area's width.
class PdfPagesArea : public Gtk::DrawingArea {
 public:
  PdfPagesArea();
  ~PdfPagesArea() override;
  // Takes the document (null: none).
  void setDocument(PopplerDocument* document);
  int pageCount() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // Each page with its size in points.
  void eachPage(const std::function<void(PopplerPage*, double width, double height)>& visit) const;
  double heightForWidth(double width) const;
  PopplerDocument* document_ = nullptr;
};

class InvoicePreviewPage : public Gtk::Box, public LifetimeOwner {
 public:
  static constexpr const char* kUnableText = "Unable to display the document";
  static constexpr const char* kPrintJobName = "Document";
  static constexpr const char* kShareFileName = "document.pdf";

  bool landscape() const { return landscape_; }
  void setLandscape(bool landscape);
  // The bytes of the document shown now ("" before the first build ends).
  const std::string& bytes() const { return bytes_; }
  bool showsDocument() const;
  int pageCount() const { return pages_.pageCount(); }
  // Builds done so far (each switch starts one).
  int builds() const { return builds_; }
  void print();
  void share();

 protected:
  // share: the page has a share button (when a file chooser is registered).
  InvoicePreviewPage(const std::string& title, bool share);
  // The document as the page builds it; `landscape` is the format the preview asks for.
  virtual Task<std::string> makePdf(bool landscape) = 0;
  // Starts the first build; called by the page at the end of its constructor.
  void start();

 private:
  Task<> rebuild();
  Task<> printDocument(std::string bytes);
  Task<> saveDocument(std::string bytes);
  void showBytes(std::string bytes);
  void showUnable();

  bool landscape_ = false;
  int builds_ = 0;
  int generation_ = 0;
  std::string bytes_;
  Gtk::Button* print_ = nullptr;
  Gtk::Button* share_ = nullptr;
  Gtk::RadioButton portrait_;
  Gtk::RadioButton landscapeButton_;
  Gtk::Stack stack_;
  Gtk::ScrolledWindow scroll_;
  PdfPagesArea pages_;
  Gtk::Label unable_;
  Gtk::Spinner spinner_;
};

}  // namespace till
