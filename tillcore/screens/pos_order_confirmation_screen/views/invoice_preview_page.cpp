/*
 * Shows an invoice PDF and lets the user print it or save it to a file. Each build runs as a
 * coroutine: rebuild awaits the derived page's makePdf, showBytes loads the result with poppler,
 * and PdfPagesArea measures and draws the pages. The stack shows a spinner, the document or a
 * message. bytes_ holds the PDF on display and is empty when there is none, so printing and saving
 * use what the user sees. A derived constructor must call start() itself, since makePdf is pure
 * virtual here.
 */
#include "screens/pos_order_confirmation_screen/views/invoice_preview_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app_widgets/app_widgets.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/plugins/engine_binding.h"

namespace till {
namespace {

// Between two pages, and around them, in pixels.
constexpr double kPageGap = 12;

// The chosen format is underlined in the theme's colour, in both themes alike.
constexpr const char* kPreviewCss =
    R"css(.invoice-preview-pages { background-color: @pages_background_light; }
.dark .invoice-preview-pages { background-color: @pages_background_dark; }
.invoice-formats button:checked { box-shadow: inset 0 -3px @primary; }
.invoice-formats button:checked label { font-weight: 700; }
)css";

// Writes the bytes to exactly that path (no temporary file beside it).
void writeDocument(const std::string& path, const std::string& bytes) {
  // O_TRUNC empties an existing file on opening, so a shorter document leaves no tail of a longer
  // older one.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(g_strerror(errno));
  std::size_t done = 0;
  // write may take fewer bytes than offered. If 4096 of 10000 bytes are taken, done becomes 4096
  // and the next call offers the remaining 5904.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same part is tried
      // again.
      if (errno == EINTR) continue;
      // Kept before close, which may overwrite errno and so hide the real cause.
      const int error = errno;
      ::close(fd);
      throw std::runtime_error(g_strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a write error only at close, so its result counts as part of the
  // save.
  if (::close(fd) != 0) throw std::runtime_error(g_strerror(errno));
}

Gtk::Button* actionButton(const char* name, const char* icon, const char* tip) {
  auto* button = iconButton(name, icon, tip, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  button->set_tooltip_text(tip);
  return button;
}

}  // namespace

PdfPagesArea::PdfPagesArea() {
  set_name("pdfPages");
  addClass(*this, "invoice-preview-pages");
}

PdfPagesArea::~PdfPagesArea() {
  if (document_) g_object_unref(document_);
}

// Takes over the caller's reference without adding one, so the caller must not release the
// document afterwards. The destructor or the next call here releases it.
void PdfPagesArea::setDocument(PopplerDocument* document) {
  if (document_) g_object_unref(document_);
  document_ = document;
  // The new document may need another height, so the area is measured again; the redraw is asked
  // for separately because the size may also stay the same.
  queue_resize();
  queue_draw();
}

int PdfPagesArea::pageCount() const { return document_ ? poppler_document_get_n_pages(document_) : 0; }

void PdfPagesArea::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The scroller never scrolls sideways, so this minimum also limits how narrow the page can
  // become.
  minimum = 100;
  natural = 600;
}

// Shared by measuring and drawing, so both skip an unloadable page alike and stay in step. Each
// page is released right after its visit, so a visitor must not keep the pointer. The width is
// raised to at least 1 because the visitors divide by it.
void PdfPagesArea::eachPage(const std::function<void(PopplerPage*, double, double)>& visit) const {
  for (int i = 0; i < pageCount(); ++i) {
    PopplerPage* page = poppler_document_get_page(document_, i);
    if (!page) continue;
    double w = 1, h = 1;
    poppler_page_get_size(page, &w, &h);
    visit(page, std::max(1.0, w), h);
    g_object_unref(page);
  }
}

// Adds up the scaled page heights and the gaps. At width 624, inner is 600, so a page of 300 by
// 400 becomes 400 * 600 / 300 = 800 high; two such pages give 12 + 812 + 812 = 1636. Without a
// document the result is one gap, 12.
double PdfPagesArea::heightForWidth(double width) const {
  const double inner = std::max(1.0, width - 2 * kPageGap);
  double height = kPageGap;
  eachPage([&](PopplerPage*, double w, double h) { height += h * inner / w + kPageGap; });
  return height;
}

void PdfPagesArea::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Rounded up so that a fraction of a pixel is not cut off at the bottom.
  minimum = natural = static_cast<int>(std::ceil(heightForWidth(width)));
}

// Walks the pages with the same arithmetic as heightForWidth. The two must change together, or the
// last page is cut off or followed by empty space.
bool PdfPagesArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  get_style_context()->render_background(cr, 0, 0, width, get_allocated_height());
  const double inner = std::max(1.0, width - 2 * kPageGap);
  double y = kPageGap;
  eachPage([&](PopplerPage* page, double w, double h) {
    const double scale = inner / w;
    // save and restore keep one page's shift and scale from adding to the next one's.
    cr->save();
    cr->translate(kPageGap, y);
    cr->rectangle(0, 0, inner, h * scale);
    // Poppler draws only the page's content, so the white paper is painted first; otherwise the
    // area's background would show through.
    cr->set_source_rgb(1, 1, 1);
    cr->fill();
    cr->scale(scale, scale);
    poppler_page_render(page, cr->cobj());
    cr->restore();
    y += h * scale + kPageGap;
  });
  return true;
}

InvoicePreviewPage::InvoicePreviewPage(const std::string& title, bool share)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  addClass(*this, "till-page");
  addScreenCss("invoicePreview", kPreviewCss);
  std::vector<Gtk::Widget*> actions;
  // Shown only where the shell registered the plug-in that does the work.
  if (printingPlugin()) {
    print_ = actionButton("pdfPrint", "document-print-symbolic", "Print");
    print_->signal_clicked().connect([this] { safeCall("Print invoice", [this] { print(); }); });
    actions.push_back(print_);
  }
  if (share && fileChooserPlugin()) {
    share_ = actionButton("pdfShare", "document-save-as-symbolic", "Share");
    // The explicit this-> is needed because the constructor's parameter share hides the method.
    share_->signal_clicked().connect([this] { safeCall("Share invoice", [this] { this->share(); }); });
    actions.push_back(share_);
  }
  // Nothing can be printed or shared until showBytes has loaded a document.
  for (Gtk::Widget* b : actions) b->set_sensitive(false);
  pack_start(*commonAppBar(title, *this, actions), false, false);

  // Portrait or landscape: the same A4 portrait document either way.
  auto* formats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  formats->set_name("pdfOrientation");
  formats->get_style_context()->add_class("linked");
  addClass(*formats, "invoice-formats");
  formats->set_halign(Gtk::ALIGN_CENTER);
  formats->set_margin_top(6);
  formats->set_margin_bottom(6);
  // One group makes the buttons exclusive. Its first button, portrait, starts active, which
  // matches landscape_ being false.
  Gtk::RadioButton::Group group = portrait_.get_group();
  landscapeButton_.set_group(group);
  portrait_.set_label("Portrait");
  landscapeButton_.set_label("Landscape");
  portrait_.set_name("pdfPortrait");
  landscapeButton_.set_name("pdfLandscape");
  for (Gtk::RadioButton* b : {&portrait_, &landscapeButton_}) {
    // Draws the radio button as an ordinary toggle button, without the round mark.
    b->set_mode(false);
    formats->pack_start(*b, false, false);
  }
  // Watching one button is enough: a switch in either direction toggles this one too, and a second
  // handler would only repeat the call.
  landscapeButton_.signal_toggled().connect(
      [this] { safeCall("Page format", [this] { setLandscape(landscapeButton_.get_active()); }); });
  pack_start(*formats, false, false);

  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(pages_);
  unable_.set_text(kUnableText);
  unable_.set_name("pdfUnable");
  unable_.set_line_wrap(true);
  spinner_.set_name("pdfBuilding");
  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  stack_.add(spinner_, "building");
  stack_.add(scroll_, "document");
  stack_.add(unable_, "unable");
  pack_start(stack_, true, true);
  show_all_children();
  // A stack can only switch to a child that is itself visible, so this follows show_all_children.
  stack_.set_visible_child("building");
  spinner_.start();
}

void InvoicePreviewPage::start() { spawn(rebuild()); }

bool InvoicePreviewPage::showsDocument() const { return stack_.get_visible_child_name() == "document"; }

// Called by code and by the button's handler. landscape_ is set before the button, so the toggled
// signal that set_active raises comes back here, finds no difference and returns; each switch thus
// starts one build. Going back to portrait activates the other button, because a radio group is
// changed by choosing another member.
void InvoicePreviewPage::setLandscape(bool landscape) {
  if (landscape == landscape_) return;
  landscape_ = landscape;
  if (landscapeButton_.get_active() != landscape) (landscape ? landscapeButton_ : portrait_).set_active(true);
  spawn(rebuild());
}

Task<> InvoicePreviewPage::rebuild() {
  // Each build remembers its own number. If the user switches while build 1 is pending, build 2
  // raises generation_ to 2; when build 1 resumes, 1 differs from 2 and its result is dropped,
  // whichever finishes first.
  const int generation = ++generation_;
  std::string bytes;
  try {
    bytes = co_await makePdf(landscape_);
  } catch (const std::exception& e) {
    consoleLine(std::string("The invoice could not be built: ") + e.what());
  }
  // A later switch has started a newer build: only that one is shown.
  if (generation != generation_) co_return;
  // Failed builds count too: they arrive with empty bytes, which showBytes turns into the message.
  // Overtaken builds do not count.
  ++builds_;
  showBytes(std::move(bytes));
}

void InvoicePreviewPage::showBytes(std::string bytes) {
  // The spinner serves only the first build; during later ones the earlier document or message
  // stays in view.
  spinner_.stop();
  PopplerDocument* document = nullptr;
  if (!bytes.empty()) {
    // The document keeps its own copy of the bytes.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    document = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    if (error) consoleLine(std::string("The invoice cannot be shown: ") + error->message);
    g_clear_error(&error);
  }
  // Reached with null both for empty bytes and for bytes poppler could not load.
  if (document == nullptr) {
    showUnable();
    return;
  }
  // Stored only once the document has loaded, so bytes_ never holds a PDF that failed to open.
  bytes_ = std::move(bytes);
  pages_.setDocument(document);
  stack_.set_visible_child("document");
  if (print_) print_->set_sensitive(true);
  if (share_) share_->set_sensitive(true);
}

// Drops the previous document as well, so a failed rebuild cannot leave the old invoice available
// to print or share.
void InvoicePreviewPage::showUnable() {
  pages_.setDocument(nullptr);
  bytes_.clear();
  stack_.set_visible_child("unable");
  if (print_) print_->set_sensitive(false);
  if (share_) share_->set_sensitive(false);
}

void InvoicePreviewPage::print() {
  // The task gets its own copy, since a rebuild may replace bytes_ while printing is still under
  // way. share() does the same.
  if (!bytes_.empty()) spawn(printDocument(bytes_));
}

void InvoicePreviewPage::share() {
  if (!bytes_.empty()) spawn(saveDocument(bytes_));
}

Task<> InvoicePreviewPage::printDocument(std::string bytes) {
  PrintOutcome outcome;
  try {
    // A print to a file lands beside the till's other files, not in the program's folder.
    outcome = co_await printPdf(std::move(bytes), kPrintJobName, documentsDirectory());
  } catch (const std::exception& e) {
    // Turns an exception into the same outcome as a reported failure, so both reach the user
    // through the one message below. Other outcomes stay silent.
    outcome = PrintOutcome{PrintOutcome::Kind::Failed, e.what()};
  }
  if (outcome.kind == PrintOutcome::Kind::Failed) {
    AlertMessage::showError(outcome.message.empty() ? "Printing failed" : outcome.message);
  }
}

Task<> InvoicePreviewPage::saveDocument(std::string bytes) {
  std::optional<std::string> path;
  try {
    SaveFileOptions options;
    options.title = "Share the invoice";
    options.acceptLabel = "_Save";
    options.suggestedName = kShareFileName;
    options.filters.push_back(FileFilter{"PDF documents", {"*.pdf"}, {"application/pdf"}});
    options.currentFolder = documentsDirectory();
    path = co_await chooseSaveFile(std::move(options));
  } catch (const std::exception& e) {
    AlertMessage::showUntilClosed(NoticeKind::Error,
                                  std::string("The document could not be saved: ") + e.what());
    co_return;
  }
  // No path means no file was chosen, so nothing is written or reported.
  if (!path) co_return;
  try {
    writeDocument(*path, bytes);
  } catch (const std::exception& e) {
    AlertMessage::showUntilClosed(NoticeKind::Error,
                                  "The document could not be saved: " + std::string(e.what()));
  }
}

}  // namespace till
