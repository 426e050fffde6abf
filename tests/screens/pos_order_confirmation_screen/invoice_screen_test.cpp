// The invoice previews under Xvfb: the routes, the drawn pages, the format switch, printing
// through the shell's print operation (exported to a file) and the save-as of the share button.

#include <gtest/gtest.h>
#include <poppler.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "../screens_fixture.h"
#include "AppConstants/route_names.h"
#include "Database/global_data.h"
#include "platform/plugins/engine_binding.h"
#include "platform/ui/app_fonts.h"
#include "plugins/printing_plugin.h"
#include "screens/pos_order_confirmation_screen/print_dispatch.h"
#include "screens/pos_order_confirmation_screen/views/pos_invoice_screen.h"
#include "support/test_env.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

// The shell's printing plug-in with the dialog replaced by an export to a file, or a fixed
// answer when one is set, or no answer until the test gives it.
class ExportingPrinter : public PrintingPlugin {
 public:
  // The file is the target of the export; it is written only when a job is neither held nor given
  // a fixed answer.
  explicit ExportingPrinter(std::string file) : file_(std::move(file)) {}
  // Notes the job first, so a test can count calls whatever becomes of them. After that hold wins
  // over answer, and with neither set the document is really exported.
  void printPdf(std::string pdfBytes, const std::string& jobName, const std::string& outputFolder,
                Done done) override {
    jobs.push_back(jobName);
    folders.push_back(outputFolder);
    if (hold) {
      held = std::move(done);
      return;
    }
    if (answer) {
      PrintOutcome outcome = *answer;
      // The callback and the outcome are copied into the posted function, so a test may change
      // answer before it runs, and done is not called from inside printPdf.
      post([done, outcome] { done(outcome); });
      return;
    }
    // The export action makes GTK write the document to the given file without showing a dialog.
    // The rest of the plug-in's print path runs as it is.
    printing_plugin_run(nullptr, std::move(pdfBytes), jobName, GTK_PRINT_OPERATION_ACTION_EXPORT,
                        file_.c_str(), outputFolder.c_str(), std::move(done));
  }
  // Empty means a real export; a value is reported for each later job until the test changes it.
  std::optional<PrintOutcome> answer;
  // Keeps the job's end for the test to give.
  bool hold = false;
  // Set once a held job has arrived, so a test can wait for it to be non-null and then call it.
  Done held;
  std::vector<std::string> jobs;
  std::vector<std::string> folders;

 private:
  std::string file_;
};

// Zero pages stands for bytes that could not be read as a PDF.
struct PdfInfo {
  int pages = 0;
  double width = 0, height = 0;
  std::string text;
};

// Unreadable bytes give an empty PdfInfo and no failure, so a test can call this again and again
// while a file is still being written. Size and text are those of the first page.
PdfInfo readPdf(const std::string& bytes) {
  PdfInfo info;
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  PopplerDocument* doc = poppler_document_new_from_bytes(data, nullptr, nullptr);
  g_bytes_unref(data);
  if (!doc) return info;
  info.pages = poppler_document_get_n_pages(doc);
  if (PopplerPage* page = poppler_document_get_page(doc, 0)) {
    poppler_page_get_size(page, &info.width, &info.height);
    char* text = poppler_page_get_text(page);
    info.text = text ? text : "";
    g_free(text);
    g_object_unref(page);
  }
  g_object_unref(doc);
  return info;
}

// The figures agree: a subtotal of 25 with no discount, and 30 paid less 5 back.
OrdersData previewOrder() {
  return OrdersData::fromJson(
      Json{{"id", 88},
           {"order_date", "Dec 14 2026"},
           {"email", "ada@example.com"},
           {"payment_mode", "cash"},
           {"order_formatted_total", "₹25.00"},
           {"products",
            Json::array({{{"product_name", "Green Tea"}, {"qty", 2}, {"product_total_price", "₹25.00"}}})},
           {"cart_subtotal", "₹25.00"},
           {"discount", "₹0.00"},
           {"cashPay_html", "₹30.00"},
           {"balance", "₹5.00"}});
}

OfflineOrderModel previewOfflineOrder() {
  Json cart = Json::array({{{"name", "Green Tea"}, {"price", "12.5"}, {"quantity", 2}}});
  return OfflineOrderModel::fromJson(Json{{"offlineOrders",
                                           {{"cart", cart.dump()},
                                            {"currency_code", {{"symbol", "₹"}}},
                                            {"payment_mode", "cash"},
                                            {"tendered", "30.0"},
                                            {"discount", "{\"type\":\"Percent\",\"amount\":\"10\"}"}}},
                                          {"zephId", "zeph_1797292799999"}});
}

// A preview whose document is not a PDF.
class BrokenPreview : public InvoicePreviewPage {
 public:
  // start() is called in this constructor, where the virtual makePdf already leads to the override
  // below; during the base class constructor it would not.
  BrokenPreview() : InvoicePreviewPage("PDF Page", true) { start(); }

 protected:
  Task<std::string> makePdf(bool) override { co_return "not a PDF"; }
};

class InvoiceScreenTest : public ScreensTest {
 public:
  // A skip in the base prepare() only returns from that function, so it has to be asked for here
  // before any fonts are loaded.
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    loadAppFonts(assetsFolder());
  }

  // Needs a page on top that is a preview; for another kind of page the cast throws std::bad_cast.
  InvoicePreviewPage& preview() { return dynamic_cast<InvoicePreviewPage&>(*top()); }
  // Opens the route and waits for its first document.
  InvoicePreviewPage& open(std::string_view route, std::any argument) {
    start(std::string(route), std::move(argument));
    // Asks for top() first, since the route may not have its page yet. The count must be exactly
    // 1, so this suits a page that has just been opened and not one that was built again.
    EXPECT_TRUE(waitFor([&] { return top() && preview().builds() == 1; }));
    settle();
    return preview();
  }
  TempDir dir;
};

// The last two rows open the routes without an order, once with an empty any and once with an
// empty optional. Both must still give a document of one page.
TEST_F(InvoiceScreenTest, BothRoutesShowTheirOnePageDocumentAlsoInLandscape) {
  struct Row {
    std::string_view route;
    std::any argument;
    const char* title;
    bool share;
  } rows[] = {{routes::kPosInvoiceScreen, previewOrder(), "PDF Page", true},
              {routes::kPosOfflineInvoice, previewOfflineOrder(), "Invoice", false},
              {routes::kPosInvoiceScreen, std::any(), "PDF Page", true},
              {routes::kPosOfflineInvoice, std::optional<OfflineOrderModel>(), "Invoice", false}};
  for (Row& row : rows) {
    newRow();
    SCOPED_TRACE(std::string(row.route) + (row.argument.has_value() ? " with its order" : " without one"));
    // Set before the page is opened, because a preview without a printing plug-in has no print
    // button.
    setPlugin(kPrintingPluginName, std::make_shared<ExportingPrinter>(dir.file("unused.pdf")));
    InvoicePreviewPage& page = open(row.route, row.argument);
    EXPECT_NE(findByText(page, row.title), nullptr);
    EXPECT_TRUE(page.showsDocument());
    EXPECT_EQ(page.pageCount(), 1);
    EXPECT_TRUE(isShown(*findByName(page, "pdfPrint")));
    // Only the online preview offers the share button.
    EXPECT_EQ(findByName(page, "pdfShare") != nullptr, row.share);
    // Its icon buttons say what they do.
    EXPECT_EQ(unnamedIconButtons(root()), std::vector<std::string>{});
    // The pages fill the preview's width.
    Gtk::Widget* pages = findByName(page, "pdfPages");
    EXPECT_GT(pages->get_allocated_width(), 800);
    // An A4 page in portrait is taller than it is wide, so pages that fill the width must also be
    // the higher for it.
    EXPECT_GT(pages->get_allocated_height(), pages->get_allocated_width());

    click(*findByName(page, "pdfLandscape"));
    // The switch builds the document anew, so the second build has to finish before the bytes are
    // read.
    ASSERT_TRUE(waitFor([&] { return page.builds() == 2; }));
    EXPECT_TRUE(page.landscape());
    PdfInfo info = readPdf(page.bytes());
    EXPECT_EQ(info.pages, 1);
    // The page keeps its portrait size although landscape is now chosen.
    EXPECT_NEAR(info.width, 595.28, 0.01);
    EXPECT_NEAR(info.height, 841.89, 0.01);
  }
}

TEST_F(InvoiceScreenTest, TheLightAndDarkPreviewsAreDrawn) {
  for (bool dark : {false, true}) {
    newRow();
    // Chosen before the pages open, so they are drawn in this theme from the start.
    setDark(dark);
    open(routes::kPosInvoiceScreen, previewOrder());
    shoot(dark ? "invoice_preview_dark" : "invoice_preview_light");
    open(routes::kPosOfflineInvoice, previewOfflineOrder());
    shoot(dark ? "offline_invoice_preview_dark" : "offline_invoice_preview_light");
  }
}

TEST_F(InvoiceScreenTest, ADocumentThatDoesNotLoadShowsTheMessageAndNoPrint) {
  setPlugin(kPrintingPluginName, std::make_shared<ExportingPrinter>(dir.file("unused.pdf")));
  // Puts the broken page in place of the real one under the same route. open() still returns,
  // because a document that cannot be shown counts as a build too.
  overrideRoute(std::string(routes::kPosInvoiceScreen),
                RoutePage{{}, [](RouteContext&) { return std::make_unique<BrokenPreview>(); }});
  InvoicePreviewPage& page = open(routes::kPosInvoiceScreen, previewOrder());
  EXPECT_FALSE(page.showsDocument());
  Gtk::Widget* message = findByText(page, "Unable to display the document");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(isShown(*message));
  // The button is still there but cannot be pressed, as there is nothing to print.
  EXPECT_FALSE(findByName(page, "pdfPrint")->get_sensitive());
}

TEST_F(InvoiceScreenTest, PrintingExportsTheDocumentAndReportsOnlyAFailure) {
  auto printer = std::make_shared<ExportingPrinter>(dir.file("printed.pdf"));
  setPlugin(kPrintingPluginName, printer);
  InvoicePreviewPage& page = open(routes::kPosInvoiceScreen, previewOrder());
  click(*findByName(page, "pdfPrint"));
  ASSERT_TRUE(
      waitFor([&] { return std::filesystem::exists(dir.file("printed.pdf")) && printer->jobs.size() == 1; }));
  // The file can exist before all of it is written, so the test waits until it reads as a whole
  // PDF.
  ASSERT_TRUE(waitFor([&] { return readPdf(readFile(dir.file("printed.pdf"))).pages == 1; }));
  EXPECT_EQ(printer->jobs.front(), "Document");
  // A print to a file goes to the documents folder, not the program's.
  EXPECT_EQ(printer->folders.front(), documentsFolder());
  // Gives a late notice the time to appear; without it the empty list would prove nothing.
  settle();
  EXPECT_TRUE(notices().empty());

  // A cancelled print is the cashier's own choice and must stay as silent as a successful one.
  printer->answer = PrintOutcome{PrintOutcome::Kind::Cancelled, ""};
  click(*findByName(page, "pdfPrint"));
  ASSERT_TRUE(waitFor([&] { return printer->jobs.size() == 2; }));
  settle();
  EXPECT_TRUE(notices().empty());

  // Only this outcome is shown, with the printer's message word for word.
  printer->answer = PrintOutcome{PrintOutcome::Kind::Failed, "The printer is out of paper"};
  click(*findByName(page, "pdfPrint"));
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"The printer is out of paper"});
}

TEST_F(InvoiceScreenTest, WithoutAPrinterThereIsNoPrintButton) {
  // No plug-in is set in this test. The preview itself must work all the same.
  InvoicePreviewPage& page = open(routes::kPosOfflineInvoice, previewOfflineOrder());
  EXPECT_EQ(findByName(page, "pdfPrint"), nullptr);
  EXPECT_TRUE(page.showsDocument());
}

TEST_F(InvoiceScreenTest, ShareSavesTheSameBytesWhereTheCashierChose) {
  InvoicePreviewPage& page = open(routes::kPosInvoiceScreen, previewOrder());
  const std::string saved = dir.file("copy.pdf");
  // Queues one answer for the save dialog. The later click without a queued answer counts as
  // cancelled.
  fileChooser().answers.push_back(saved);
  click(*findByName(page, "pdfShare"));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(saved); }));
  ASSERT_EQ(fileChooser().askedToSave.size(), 1u);
  EXPECT_EQ(fileChooser().askedToSave[0].suggestedName, "document.pdf");
  EXPECT_EQ(fileChooser().askedToSave[0].currentFolder, documentsFolder());
  // Waits for the full length first, because the file exists before its content is complete; then
  // the bytes are compared.
  ASSERT_TRUE(waitFor([&] { return readFile(saved).size() == page.bytes().size(); }));
  EXPECT_EQ(readFile(saved), page.bytes());
  settle();
  EXPECT_TRUE(notices().empty());
  // Only the chosen file was written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Cancelled: nothing written.
  std::filesystem::remove(saved);
  click(*findByName(page, "pdfShare"));
  ASSERT_TRUE(waitFor([&] { return fileChooser().askedToSave.size() == 2; }));
  // Lets a write that should not happen come to light before the folder is checked.
  settle();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_TRUE(notices().empty());

  // A folder that cannot be written: an error notice.
  fileChooser().answers.push_back(dir.file("missing/folder/document.pdf"));
  click(*findByName(page, "pdfShare"));
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  // rfind from position 0 returns 0 only when the notice begins with this text. What follows it is
  // left open.
  EXPECT_EQ(notices().front().rfind("The document could not be saved: ", 0), 0u) << notices().front();
}

// The print dispatch's preview targets open these routes with the order as the argument.
TEST_F(InvoiceScreenTest, ThePrintDispatchOpensThePreviewOfTheOrderItIsGiven) {
  // The offline preview is on top first, so the online one below can only come from the dispatch.
  open(routes::kPosOfflineInvoice, previewOfflineOrder());
  const PrintTargets targets = PrintTargets::product(*navigator);
  targets.onlinePreview(previewOrder());
  // The name is checked along with the count, because the page already open has one build too and
  // would satisfy the count alone.
  ASSERT_TRUE(waitFor([&] { return topName() == routes::kPosInvoiceScreen && preview().builds() == 1; }));
  EXPECT_NE(dynamic_cast<PosInvoiceScreen*>(top()), nullptr);
  // A PDF carries this mark at its beginning, so finding it shows that a real document was made.
  EXPECT_NE(preview().bytes().find("%PDF"), std::string::npos);
  targets.offlinePreview(previewOfflineOrder());
  ASSERT_TRUE(waitFor([&] { return topName() == routes::kPosOfflineInvoice && preview().builds() == 1; }));
  EXPECT_NE(dynamic_cast<PosOfflineInvoiceScreen*>(top()), nullptr);
}

// The offline invoice reads only the order: the sale in progress (its coupon and discount)
// changes nothing, and a cart or discount it cannot read is said on the console.
TEST_F(InvoiceScreenTest, TheOfflineInvoiceReadsOnlyItsOwnOrder) {
  auto& page =
      dynamic_cast<PosOfflineInvoiceScreen&>(open(routes::kPosOfflineInvoice, previewOfflineOrder()));
  // Builds the document directly from the page, so the text can be compared before and after the
  // sale changes.
  const std::string before = readPdf(await(page.makePdf(false))).text;
  EXPECT_NE(before.find("₹25.00"), std::string::npos) << before;
  // Were the sale in progress read, this 3 or the coupon's 2 would change the figures and the
  // comparison below would fail.
  GlobalData::data().currentDiscount() = Json{{"type", "Fixed"}, {"amount", "3"}};
  GlobalData::data().couponData() = Json{{"coupon", {{"discount_type", "fixed_cart"}, {"price", "2"}}}};
  EXPECT_EQ(readPdf(await(page.makePdf(false))).text, before);

  OfflineOrderModel broken = previewOfflineOrder();
  // Both texts break off in the middle, so each fails to decode. The document must still be shown,
  // with one message for each on the console.
  broken.offlineOrders->cart = "[{";
  broken.offlineOrders->discount = "{";
  open(routes::kPosOfflineInvoice, broken);
  EXPECT_TRUE(preview().showsDocument());
  EXPECT_TRUE(consoleHas("Error parsing offline cart: "));
  EXPECT_TRUE(consoleHas("Error parsing offline discount: "));
}

// A page closed while its print still runs hears nothing of its end.
TEST_F(InvoiceScreenTest, AClosedPreviewIgnoresTheEndOfItsPrint) {
  auto printer = std::make_shared<ExportingPrinter>(dir.file("unused.pdf"));
  // Keeps the print running until the test ends it by hand.
  printer->hold = true;
  setPlugin(kPrintingPluginName, printer);
  // Lies below the online preview, so that closing the latter leaves a page on which a wrong
  // notice could appear.
  open(routes::kPosOfflineInvoice, previewOfflineOrder());
  spawn(navigator->push(std::string(routes::kPosInvoiceScreen), previewOrder()));
  ASSERT_TRUE(waitFor([&] { return topName() == routes::kPosInvoiceScreen && preview().builds() == 1; }));
  click(*findByName(preview(), "pdfPrint"));
  // The print has reached the plug-in once it holds the callback. Only then may the page be
  // closed, or there would be no running job to test.
  ASSERT_TRUE(waitFor([&] { return printer->held != nullptr; }));
  ASSERT_TRUE(navigator->pop());
  settle();
  // A failure is used because it is the outcome that an open page reports, so silence here comes
  // from the page being closed.
  printer->held(PrintOutcome{PrintOutcome::Kind::Failed, "The printer is out of paper"});
  settle();
  EXPECT_EQ(topName(), routes::kPosOfflineInvoice);
  EXPECT_TRUE(notices().empty()) << ::testing::PrintToString(notices());
}

}  // namespace
