// Every frame screen, light and dark, read off the screen: for each label, field and icon (and
// each text and icon a widget draws itself) the pixels inside its own place are split into the background
// (the commonest colour) and the ink (the pixel that stands out most), and their contrast must reach 4.5:1
// for text and 3:1 for icons and large text. A new screen is checked by adding a row to
// kScreens.

#include <gtkmm.h>

#include <map>
#include <optional>
#include <sstream>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "app_widgets/app_widgets.h"
#include "helper/ZelmarTheme.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "platform/kvstore/kv_store.h"
#include "printer_pages.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_home_screen/views/home_page_view.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"
#include "screens/pos_order_confirmation_screen/views/pos_invoice_screen.h"
#include "screens/pos_order_list_screen/widgets/drawn_text.h"
#include "screens_fixture.h"
#include "support/sale_inputs.h"

using namespace till;
using namespace till::test;

namespace {

// Declared ahead because the function in Screen takes the fixture by reference.
class FrameContrastTest;

// One row of kScreens. The name, with the theme added, labels the failures and the saved
// screenshot.
struct Screen {
  const char* name;
  int width;
  int height;
  // Brings the screen up (start() and whatever the cashier does to reach it).
  std::function<void(FrameContrastTest&)> open;
};

class FrameContrastTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    // The flag lives outside the fixture, so it is put back here; a prompt shown earlier must not
    // keep the opening-cash row from showing its own.
    counterAlertShown() = false;
  }
  void finish() override {
    // The loader was built on the page on top, so it goes before the base class takes the pages
    // down.
    loader.reset();
    ScreensTest::finish();
    // Work queued by the closing pages runs now, before the fake printers it may still use are
    // replaced.
    runPendingWork();
    printers = FakePrinterPages{};
    // Payment details are global: a total set for one screen would otherwise still be there for
    // the next.
    GlobalData::data().clearPaymentData();
  }
  // Empty except in the "account loading" row, which puts a loader over the page and leaves it
  // there to be read.
  std::optional<ShowLoader> loader;
  // The printer pages over a fake Bluetooth central (no BlueZ here).
  FakePrinterPages printers;

  // The measured contrast of one readable beside the least it must reach.
  struct Finding {
    std::string what;
    double ratio;
    double needed;
  };

  // A widget to read, or one part of a widget that draws its parts itself.
  struct Readable {
    // Borrowed from the page, so it is good only while the screen is up; read() uses it right
    // after collecting.
    Gtk::Widget* widget;
    // Set when the widget draws its parts itself; the part's area counts from the widget's corner.
    std::optional<DrawnPart> part;
  };

  // What to read: shown labels with text, one-line fields, and icons, and the drawn parts with a
  // text or an icon; inside the topmost blocking layer when one is up (what lies under a modal
  // barrier is meant to be dimmed).
  void collect(Gtk::Widget& widget, std::vector<Readable>& out) {
    // Leaves out the whole subtree. The child-visible check matters for panels that a container
    // keeps off the screen while their own visible flag is still on.
    if (!widget.get_visible() || !widget.get_mapped() || !widget.get_child_visible()) return;
    if (widget.get_opacity() < 1.0) return;  // a notice or layer still sliding in or fading
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
      if (!label->get_text().empty()) out.push_back({label, {}});
      return;
    }
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) {
      // A field showing only its placeholder is read as well, so placeholder text is held to the
      // same limit as typed text.
      if (!entry->get_text().empty() || !entry->get_placeholder_text().empty()) out.push_back({entry, {}});
      return;
    }
    if (auto* image = dynamic_cast<Gtk::Image*>(&widget)) {
      // Only icons given by name are read; an image filled from a picture has no single ink colour
      // to measure.
      if (image->get_storage_type() == Gtk::IMAGE_ICON_NAME) out.push_back({image, {}});
      return;
    }
    if (dynamic_cast<TintedIcon*>(&widget)) {
      out.push_back({&widget, {}});
      return;
    }
    // Tested before the container branch and left with a return, so children of a widget that
    // reports drawn parts are not visited.
    if (auto* drawn = dynamic_cast<DrawnParts*>(&widget)) {
      for (DrawnPart& part : drawn->drawnParts())
        if (!part.text.empty() || !part.icon.empty()) out.push_back({&widget, part});
      return;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) collect(*child, out);
    }
  }

  // Decides which limit a text gets. Sizes that are not absolute are points and are turned into
  // pixels at 96 per inch: 18 points give 24.0 and are large, and 14 points give 18.67, which is
  // large only in bold.
  static bool largeText(const Pango::FontDescription& font) {
    double px = font.get_size() / double(PANGO_SCALE);
    if (!font.get_size_is_absolute()) px = px * 96.0 / 72.0;
    return px >= 24.0 || (px >= 18.66 && font.get_weight() >= Pango::WEIGHT_BOLD);
  }

  // Words for a failure message: the text or "icon", followed by the nearest name in the widget
  // tree, so the place can be found on the screen.
  static std::string describe(const Readable& readable) {
    Gtk::Widget& widget = *readable.widget;
    std::string text;
    if (readable.part)
      text = (readable.part->text.empty() ? "icon" : "text \"" + readable.part->text + "\"") + " (" +
             readable.part->name + ")";
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) text = "label \"" + label->get_text() + "\"";
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget))
      text =
          "field \"" + (entry->get_text().empty() ? entry->get_placeholder_text() : entry->get_text()) + "\"";
    if (text.empty()) text = "icon";
    for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
      // A widget without a name of its own reports its type's name, such as "GtkLabel", or one
      // starting with "gtkmm__". Those say nothing about the place, so the walk goes on to the
      // parent.
      if (!w->get_name().empty() && w->get_name().rfind("gtkmm__", 0) != 0 &&
          w->get_name().rfind("Gtk", 0) != 0) {
        text += " in " + w->get_name();
        break;
      }
    }
    return text;
  }

  // Takes one picture of the window, collects what is readable, and measures each item inside its
  // own rectangle of that picture. The saved file holds the same pixels that are measured, so a
  // failing ratio can be checked by eye.
  std::vector<Finding> read(const std::string& shot) {
    settle();
    Gtk::Window& win = window->window();
    auto gdkWindow = win.get_window();
    auto pixbuf = Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height());
    pixbuf->save(shot, "png");
    // The stride is the length of a row in bytes and may be more than width times channels, so
    // rows are found with it.
    const int W = pixbuf->get_width(), H = pixbuf->get_height(), stride = pixbuf->get_rowstride();
    const int channels = pixbuf->get_n_channels();
    const guint8* pixels = pixbuf->get_pixels();

    Gtk::Widget* scope = &root();
    // With a blocking layer up, only that layer is searched; the dimmed page beneath it would fail
    // without being at fault.
    if (OverlayLayer* top = host->topBlockingLayer()) scope = &top->widget();
    std::vector<Readable> widgets;
    collect(*scope, widgets);
    // The notices lie above every barrier.
    if (scope != &root()) {
      for (OverlayLayer* layer : host->layers())
        if (layer->z() >= layer_z::kNotice) collect(layer->widget(), widgets);
    }

    std::vector<Finding> findings;
    for (const Readable& readable : widgets) {
      Gtk::Widget* widget = readable.widget;
      int x = 0, y = 0;
      // Turns the widget's corner into window coordinates, which are those of the picture. It
      // fails when the two have no common place to measure from, and the widget is then passed
      // over.
      if (!widget->translate_coordinates(win, 0, 0, x, y)) continue;
      int w = widget->get_allocated_width(), h = widget->get_allocated_height();
      if (readable.part) {
        // The part's area is relative to the widget, so it is added to the corner just found and
        // replaces the widget's size.
        x += readable.part->area.get_x();
        y += readable.part->area.get_y();
        w = readable.part->area.get_width();
        h = readable.part->area.get_height();
      }
      // Cut to the picture: a widget at x = -10 that is 50 wide is read from 0 to 40.
      int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(W, x + w), y1 = std::min(H, y + h);
      // Less than two pixels in either direction means the widget lies outside the window or
      // nearly so, with nothing to split into ink and background. An area wholly outside gives a
      // negative size and is caught here too.
      if (x1 - x0 < 2 || y1 - y0 < 2) continue;
      std::map<std::uint32_t, int> counts;
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
          const guint8* p = pixels + py * stride + px * channels;
          // Packs the colour as alpha, red, green, blue with full alpha, so pure red counts under
          // 0xFFFF0000. A fourth channel in the picture is ignored.
          ++counts[0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]];
        }
      // Relies on the ink covering fewer pixels than what lies behind it. When two colours are
      // equally common, the one with the lower packed value is taken, since the map is ordered by
      // it.
      Color background{std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                         return a.second < b.second;
                       })->first};
      // 1.0 is the contrast of a colour with itself. An area of a single colour stays there and
      // misses both limits, so a text that was not drawn or cannot be told from its background
      // fails.
      double best = 1.0;
      for (auto& [argb, n] : counts) best = std::max(best, contrastRatio(Color{argb}, background));
      // A drawn part that has both an icon and a text counts as an icon and gets the lower limit.
      bool icon = readable.part ? !readable.part->icon.empty()
                                : dynamic_cast<Gtk::Image*>(widget) || dynamic_cast<TintedIcon*>(widget);
      const Pango::FontDescription font =
          readable.part ? readable.part->font : widget->get_style_context()->get_font();
      double needed = icon || largeText(font) ? kIconContrast : kTextContrast;
      findings.push_back({describe(readable), best, needed});
    }
    return findings;
  }
};

void signedIn(FrameContrastTest& t) { t.signInDirectly(); }

// A sale of two lines for the walk-in customer, offline, nothing tendered.
void checkoutSale(FrameContrastTest& t) {
  // Signs in first, then fills the box the checkout pages read: the customer, the cart lines and
  // an empty list of custom products. These must be in place before a page starts.
  signedIn(t);
  GlobalData::internetAvailable = false;
  GlobalData::data().clearPaymentData();
  // Waits for each write, so the page that opens next finds the value in the box.
  auto put = [](std::string_view key, const nlohmann::ordered_json& value) {
    await(QuarnManager::db().addBox(QuarnValue(toJsonText(value)), std::string(key)));
  };
  // A copy, so giving it the id 201 leaves the store's own first customer as it was.
  nlohmann::ordered_json customer = t.store->data()["customers"][0];
  customer["id"] = 201;
  put(QuarnConstants::defaultCustomerKey, customer);
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (auto [id, name, price] :
       {std::tuple{101, "Espresso Beans", "9.50"}, std::tuple{103, "White Mug", "4.45"}}) {
    lines.push_back({{"id", id},
                     {"product_id", id},
                     {"name", name},
                     {"price", price},
                     {"quantity", 1},
                     {"type", "simple"}});
  }
  put(QuarnConstants::cartBoxKey, lines);
  put(QuarnConstants::customProductsKey, nlohmann::ordered_json::array());
}

void openPayment(FrameContrastTest& t, int width) {
  checkoutSale(t);
  t.start("/posPaymentScreen", {}, width, 800);
  t.advance(Millis(1000));
  t.waitFor([&] { return t.byName("cashTile") != nullptr; }, std::chrono::seconds(3));
  // Opens the list of order items, so its lines are on the screen to be read too.
  click(*t.byName("orderItemsToggle"));
  t.advance(Millis(400));
}

void openTendering(FrameContrastTest& t, std::vector<PaymentData> methods, int width) {
  checkoutSale(t);
  // Must follow checkoutSale(), which clears the payment data. The amount is the sum of the two
  // cart lines: 9.50 + 4.45 = 13.95.
  GlobalData::data().setPaymentDetails("Total", "13.95");
  t.start("/posTransactionScreen", std::move(methods), width, 900);
  t.waitFor([&] { return t.byName("chipExact") != nullptr && t.byName("selectedCustomerTile"); },
            std::chrono::seconds(3));
  t.advance(Millis(400));
}

// Cached orders of every status colour, and two orders waiting offline.
void orderHistory(FrameContrastTest& t) {
  signedIn(t);
  nlohmann::ordered_json orders = nlohmann::ordered_json::array();
  int id = 40;
  // The ids run down from 40 to 35, and order_from alternates between its two values as they do.
  for (const char* status : {"completed", "on-hold", "cancelled", "refunded", "pending", "failed"}) {
    orders.push_back(
        {{"id", id--},
         {"order_number", std::to_string(id)},
         {"order_status", status},
         {"order_date", "Dec 14, 2026"},
         {"order_from", id % 2 ? "zq" : "pos"},
         {"order_formatted_total", "$12.50"},
         {"billing", {{"fname", "Ana"}, {"lname", "Lee"}}},
         {"products", nlohmann::ordered_json::array(
                          {{{"product_name", "Beans"}, {"qty", 2}, {"product_total_price", "$12.50"}}})}});
  }
  await(QuarnManager::db().addBox(QuarnValue(orders.dump()), "/order_list_key"));
  fake_store::ScriptedAnswer page;
  page.body = orders.dump();
  // The list put in the box is also the answer to the next get-orders request, so the page shows
  // the same orders whether it reads the box or the server.
  t.store->scriptNext("get-orders", page);
  for (const char* note : {"one", "two"}) {
    CreateOrderInputModel in;
    in.cart = R"([{"product_id":1,"name":"Beans","price":"12.50","quantity":1,"tax":1}])";
    in.currencyCode = CurrencyCode{"$", "USD"};
    in.orderNote = note;
    in.sourceType = CreateOrderInputModel::kSourceType;
    in.tendered = "12.5";
    in.discount = R"({"type":"Percent","amount":"10"})";
    await(OfflineOrderQueue::shared().append(in, std::nullopt));
  }
}

// Tall enough that every row is in view (rows scrolled away are not on the screen to read).
void openOrders(FrameContrastTest& t, int width, int height, int tab) {
  orderHistory(t);
  t.start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 2}, {"showCounterAlert", false}}, width, height);
  t.waitFor([&] { return t.byName("orderTile 3") != nullptr; }, std::chrono::seconds(3));
  // Tab 1 holds the orders waiting offline; with 0 the tab that opens first is kept.
  if (tab == 1) {
    click(*t.byName("orderTab 1"));
    t.waitFor([&] { return t.byName("offlineOrderTile 1") != nullptr; }, std::chrono::seconds(3));
  }
  t.advance(Millis(600));
}

// The card of a product on the "New Sale" page, or null.
Gtk::Widget* productCard(FrameContrastTest& t, std::int64_t productId) {
  // Gives null while the page is not up, so waitFor() can poll it from the start. Look the card up
  // again after a change of the page instead of keeping the pointer.
  auto* page = dynamic_cast<PosHomeScreenView*>(t.byName("posHomeScreenView"));
  return page ? page->productsView().shownCard(productId) : nullptr;
}

// The "New Sale" page with its catalogue loaded, at a width.
void openNewSale(FrameContrastTest& t, int width) {
  signedIn(t);
  // This flag is global and the checkout screens set it to false, so it is set here, not taken for
  // granted.
  GlobalData::internetAvailable = true;
  t.start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 0}, {"showCounterAlert", false}}, width, 1000);
  t.waitFor([&] { return productCard(t, 101) != nullptr; });
  t.advance(Millis(600));
}

void openMore(FrameContrastTest& t) {
  signedIn(t);
  t.start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 3}, {"showCounterAlert", false}});
}

// A row waits for a widget that proves its screen is up where one is needed, and then lets time
// pass for what slides or fades in, because collect() skips anything not fully opaque.
const Screen kScreens[] = {
    {"sign-in wide", 1000, 700, [](FrameContrastTest& t) { t.start("/login", {}, 1000, 700); }},
    {"sign-in narrow", 600, 700, [](FrameContrastTest& t) { t.start("/login", {}, 600, 700); }},
    {"sign-in error notice", 1000, 700,
     [](FrameContrastTest& t) {
       t.start("/login", {}, 1000, 700);
       AlertMessage::showError("Invalid username or password.");
       // Without this time the notice would still be sliding in and would be left out of the
       // reading.
       t.advance(Millis(400));
     }},
    {"second sign-in page", 900, 700, [](FrameContrastTest& t) { t.start("/posLoginPage", {}, 900, 700); }},
    {"more", 900, 700, openMore},
    {"logout confirmation", 900, 700,
     [](FrameContrastTest& t) {
       openMore(t);
       click(*t.byName("moreEntry Log Out"));
       t.waitFor([&] { return t.byName("logoutOkay") != nullptr; });
       t.advance(Millis(400));
     }},
    {"account", 900, 700,
     [](FrameContrastTest& t) {
       signedIn(t);
       t.start("/posAccountDetailsScreen", {}, 900, 700);
       // Also waits until no notice is left over the page.
       t.waitFor([&] { return t.byName("account First Name") && !t.notices().size(); });
     }},
    {"account loading", 900, 700,
     [](FrameContrastTest& t) {
       signedIn(t);
       t.start("/posAccountDetailsScreen", {}, 900, 700);
       t.waitFor([&] { return t.byName("account First Name") && !t.notices().size(); });
       t.loader.emplace(*t.top());
     }},
    {"opening-cash prompt", 900, 700,
     [](FrameContrastTest& t) {
       signedIn(t);
       // Written before the start, so the dashboard finds the setting on and asks for the opening
       // cash.
       KvStore::shared().container("customerStorage").write("openingDrawerEnable", std::string("enabled"));
       t.start("/posDashboardScreen", std::map<std::string, std::any>{{"showCounterAlert", true}}, 900, 700);
       t.waitFor([&] { return t.byName("counterDrawerAlert") != nullptr; });
       t.advance(Millis(400));
     }},
    {"counter", 900, 700,
     [](FrameContrastTest& t) {
       signedIn(t);
       t.start("/posCounterScreen", {}, 900, 700);
       t.advance(Millis(600));
     }},
    {"customer list", 900, 700,
     [](FrameContrastTest& t) {
       signedIn(t);
       t.start("/posCustomerScreen", {}, 900, 700);
       t.waitFor([&] { return t.byName("deleteCustomer 1") != nullptr; }, std::chrono::seconds(3));
       t.advance(Millis(600));
     }},
    {"order list wide", 1000, 700, [](FrameContrastTest& t) { openOrders(t, 1000, 700, 0); }},
    {"order list narrow", 600, 1000, [](FrameContrastTest& t) { openOrders(t, 600, 1000, 0); }},
    {"offline order list", 1000, 700, [](FrameContrastTest& t) { openOrders(t, 1000, 700, 1); }},
    {"order details", 900, 900,
     [](FrameContrastTest& t) {
       orderHistory(t);
       // These labels are stored before the page opens, under keys with "wc-" in front, while the
       // orders carry the bare status.
       TextMap statuses;
       statuses.set("wc-completed", "Completed");
       statuses.set("wc-on-hold", "On hold");
       appStoragePref().setOrderStatuses(statuses);
       // orderHistory() has just filled the box, so the list has a first order to open.
       auto cached = await(QuarnManager::db().getOrderList());
       t.start("/posOrderDetailsScreen", cached.front(), 900, 900);
       t.advance(Millis(600));
     }},
    {"offline order details", 900, 900,
     [](FrameContrastTest& t) {
       orderHistory(t);
       // Two orders were queued by orderHistory(), so the first one exists.
       auto waiting = await(OfflineOrderQueue::shared().orders());
       t.start("/posOfflineOrderDetailsScreen", waiting.front(), 900, 900);
       t.advance(Millis(600));
     }},
    {"new sale grid", 900, 1000, [](FrameContrastTest& t) { openNewSale(t, 900); }},
    {"new sale list", 560, 1000,
     [](FrameContrastTest& t) {
       openNewSale(t, 560);
       t.waitFor([&] { return productCard(t, 101) != nullptr; });
       // The button is looked for inside the card, because the name "addButton" is shared between
       // cards. Adding a product brings up the total at the bottom, which is to be read as well.
       click(*findShownByName(*productCard(t, 101), "addButton"));
       t.waitFor([&] { return t.byName("bottomTotalView") != nullptr; });
       t.advance(Millis(100));
     }},
    {"categories", 900, 1000,
     [](FrameContrastTest& t) {
       openNewSale(t, 900);
       dynamic_cast<PosHomeScreenView*>(t.byName("posHomeScreenView"))->selectTab(1);
       t.waitFor([&] { return t.byName("categoryTile Clothing") != nullptr; });
       t.advance(Millis(100));
     }},
    {"weight dialog", 900, 1000,
     [](FrameContrastTest& t) {
       openNewSale(t, 900);
       dynamic_cast<PosHomeScreenView*>(t.byName("posHomeScreenView"))
           ->onCode("APPLES", CodeMode::searchBySku);
       t.waitFor([&] { return t.byName("weightPromptDialog") != nullptr; });
       t.advance(Millis(400));
     }},
    {"option dialog", 900, 1000,
     [](FrameContrastTest& t) {
       openNewSale(t, 900);
       // Product 104 needs a choice, so its button opens the option dialog.
       click(*findShownByName(*productCard(t, 104), "addButton"));
       t.waitFor([&] { return t.byName("posConfigurableProductView") != nullptr; });
       t.advance(Millis(400));
     }},
    {"scanned product sheet", 900, 1000,
     [](FrameContrastTest& t) {
       openNewSale(t, 900);
       dynamic_cast<PosHomeScreenView*>(t.byName("posHomeScreenView"))
           ->onCode("COFFEE-250", CodeMode::searchBySku);
       t.waitFor([&] { return t.byName("scannedProductView") != nullptr; });
       t.advance(Millis(400));
     }},
    {"customer form", 900, 700,
     [](FrameContrastTest& t) {
       signedIn(t);
       t.start("/posAddEditCustomerScreen", {}, 900, 700);
       t.advance(Millis(600));
     }},
    {"print format with its Bluetooth box", 900, 700,
     [](FrameContrastTest& t) {
       // The fakes are installed before the page starts, so that it meets them and not a real
       // Bluetooth service.
       t.printers.install(t);
       appStoragePref().setPrintFormat("Bluetooth Printer");
       t.start("/posPrinterScreen", {}, 900, 700);
     }},
    {"Bluetooth printer settings", 900, 700,
     [](FrameContrastTest& t) {
       t.printers.install(t);
       t.printers.holdPrinter("AA:00:00:00:00:01", "PT-210");
       t.printers.central->addPrinter("AA:00:00:00:00:02", "Kitchen printer", {}, -62);
       // Published after both printers are set up, so the page opens with the two of them known.
       t.printers.central->publish();
       t.start("/bluetoothPrinterSettings", {}, 900, 700);
       t.waitFor([&] { return t.byName("printerConnect") != nullptr; });
     }},
    {"payment wide", 1000, 800, [](FrameContrastTest& t) { openPayment(t, 1000); }},
    {"payment narrow", 700, 800, [](FrameContrastTest& t) { openPayment(t, 700); }},
    {"cash tendering", 700, 900,
     [](FrameContrastTest& t) { openTendering(t, {paymentMethod("0", "cash", "Cash Payment")}, 700); }},
    {"other tendering wide", 1000, 900,
     [](FrameContrastTest& t) {
       openTendering(t,
                     {paymentMethod("-1", "card", "Card Payment"), paymentMethod("7", "paypal", "PayPal"),
                      paymentMethod("8", "upi_pay", "UPI")},
                     1000);
       // Picks one of the methods, so the chosen look is read beside the unchosen one.
       click(*t.byName("gateway upi_pay"));
       t.advance(Millis(400));
     }},
    {"order confirmation", 700, 800,
     [](FrameContrastTest& t) {
       // The figures agree with each other: 50 in cash for a total of 40 leaves 10 in change.
       GlobalData::data().setPaymentDetails("Total", "40");
       GlobalData::data().setPaymentDetails("Pay By Cash", "50");
       GlobalData::data().setPaymentDetails("Change", "10.0");
       OrdersData order;
       order.id = 9001;
       t.start("/PosOrderConfirmationPage",
               std::map<std::string, std::any>{{"orderModel", order}, {"offlineOrderModel", std::any()}}, 700,
               800);
       t.advance(Millis(400));
     }},
    {"invoice preview", 900, 700,
     [](FrameContrastTest& t) {
       t.start("/posInvoiceScreen", OrdersData{}, 900, 700);
       // Waits for the first build of the invoice. The cast is to a reference, so a different page
       // on top throws instead of giving null.
       t.waitFor([&] { return dynamic_cast<InvoicePreviewPage&>(*t.top()).builds() == 1; });
     }},
    {"offline invoice preview", 900, 700,
     [](FrameContrastTest& t) {
       t.start("/posOfflineInvoice", OfflineOrderModel{}, 900, 700);
       t.waitFor([&] { return dynamic_cast<InvoicePreviewPage&>(*t.top()).builds() == 1; });
     }},
};

// Opens every row of kScreens twice, light and then dark. Expectations, not assertions, are used,
// so one run reports the failures of all the screens.
TEST_F(FrameContrastTest, EveryTextAndIconReadsInBothThemes) {
  for (const Screen& screen : kScreens) {
    for (bool dark : {false, true}) {
      newRow();
      std::string row = std::string(screen.name) + (dark ? " dark" : " light");
      SCOPED_TRACE(row);
      // The theme is set before the screen opens, so the page is built in it.
      setDark(dark);
      screen.open(*this);
      std::vector<Finding> findings = read(screenshotPath("contrast " + row));
      // Without this check a screen that never came up would pass, having no ratios to compare.
      EXPECT_FALSE(findings.empty()) << "nothing to read";
      for (const Finding& f : findings) EXPECT_GE(f.ratio, f.needed) << f.what << ": " << f.ratio << ":1";
    }
  }
}

}  // namespace
