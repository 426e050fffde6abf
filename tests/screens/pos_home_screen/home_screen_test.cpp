// The "New Sale" page on the dashboard against the loopback store: loading and its loader,
// the cards (list and grid, stock marks, steppers), the bottom bar, the category tab, the
// option and weight dialogs and the bar-code road; screenshots light and dark.

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "app_widgets/bars.h"
#include "app_widgets/list_drop_down.h"
#include "app_widgets/weight_prompt_dialog.h"
#include "helper/alert_message.h"
#include "helper/app_text_field.h"
#include "helper/extensions.h"
#include "platform/json_text.h"
#include "screens/pos_category_screen/views/category_page_view.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "screens/pos_home_screen/views/home_page_view.h"
#include "screens/pos_home_screen/views/picture_panel.h"
#include "screens/pos_home_screen/views/pos_home_screen_view.h"
#include "screens/pos_home_screen/views/product_card.h"
#include "screens/pos_home_screen/views/product_option_dialog.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

class HomeScreenTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    if (IsSkipped()) return;
    markerRoute("/login");
    markerRoute("/posCartScreen");
    signInDirectly();
    useFakeNetwork();
    counterAlertShown() = false;
  }
  void open(int width = 900, int height = 700) {
    start("/posDashboardScreen",
          std::map<std::string, std::any>{{"tabIndex", 0}, {"showCounterAlert", false}}, width, height);
    ASSERT_TRUE(waitFor([&] { return byName("posHomeScreenView") != nullptr; }));
  }
  // `count` copies of the store's first product, ids from 1000, each changed by `vary` (given
  // its index).
  Json productCopies(int count, const std::function<void(Json& product, int index)>& vary) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
      Json p = store->data()["products"][0];
      p["product_id"] = 1000 + i;
      vary(p, i);
      list.push_back(p);
    }
    return list;
  }
  // Copies titled "Bulk <index>".
  Json bulkProducts(int count) {
    return productCopies(count, [](Json& p, int i) { p["title"] = "Bulk " + std::to_string(i); });
  }
  PosHomeScreenView& page() { return *dynamic_cast<PosHomeScreenView*>(byName("posHomeScreenView")); }
  HomeScreenBloc& catalogue() { return appScope->read<HomeScreenBloc>(); }
  // The card showing that product (a tile or a list card), or null.
  Gtk::Widget* card(std::int64_t productId) { return page().productsView().shownCard(productId); }
  // The first load waits, loader shown, until releaseHeld.
  void holdFirstLoad() {
    fake_store::ScriptedAnswer held;
    held.body = R"([{"product_id":101},{"product_id":102},{"product_id":103},{"product_id":104},)"
                R"({"product_id":105},{"product_id":106}])";
    held.hold = true;
    store->scriptNext("get-products-id", held);
  }
  void loaded(std::size_t count = 6) {
    ASSERT_TRUE(waitFor([&] {
      return page().products() && page().products()->size() == count && !catalogue().isFetchingHomeData();
    }));
    settle();
  }
  std::string toastText() {
    Gtk::Widget* toast = ShowToast::current(*host);
    if (!toast) return "";
    std::vector<Gtk::Widget*> labels = findAllLabels(*toast);
    return labels.empty() ? "" : dynamic_cast<Gtk::Label*>(labels[0])->get_text();
  }
  static std::vector<Gtk::Widget*> findAllLabels(Gtk::Widget& w) {
    std::vector<Gtk::Widget*> out;
    if (dynamic_cast<Gtk::Label*>(&w)) out.push_back(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children())
        for (Gtk::Widget* l : findAllLabels(*child)) out.push_back(l);
    return out;
  }
  std::string labelOf(std::string_view name) {
    auto* l = dynamic_cast<Gtk::Label*>(byName(name));
    return l ? std::string(l->get_text()) : std::string();
  }
  void serve(const Json& products) { store->data()["products"] = products; }
  // Opens the page on that catalogue and waits for its first page.
  void openOn(const Json& products) {
    serve(products);
    open(900, 700);
    ASSERT_TRUE(waitFor(
        [&] { return page().products() && !page().products()->empty() && !catalogue().isFetchingHomeData(); },
        std::chrono::seconds(60)));
    settle();
  }
  // Each card built holds the product of its place in the list shown.
  void expectCardsInTheirPlaces() {
    HomePageView& view = page().productsView();
    const ProductList& list = *page().products();
    ASSERT_EQ(list.catalogue(), view.products().catalogue());
    for (std::size_t i = view.firstShown(); i < view.firstShown() + view.builtCount(); ++i) {
      ASSERT_LT(i, list.size());
      ASSERT_EQ(view.cardAt(i)->product()->productId, list[i].productId) << i;
    }
  }
};

TEST(PicturePanel, MarksStandInTheirCornersAndOnlyShownOnesAreOnScreen) {
  if (!initGtk()) GTEST_SKIP() << "no display";
  TestWindow t(400, 300);
  Gtk::Box holder;
  PicturePanel panel;
  Gtk::DrawingArea picture;
  picture.set_size_request(120, 80);
  Gtk::Label start("Low stock"), end("Weight"), wide("A mark far wider than the picture it stands on");
  panel.setPicture(picture);
  panel.addMark(start, MarkPlace::topStart);
  panel.addMark(end, MarkPlace::topEnd);
  panel.addMark(wide, MarkPlace::topStart);
  holder.pack_start(panel, false, false);
  holder.set_valign(Gtk::ALIGN_START);
  holder.set_halign(Gtk::ALIGN_START);
  t.window().add(holder);
  holder.show_all();
  t.showAndFocus();
  settle();
  const Gtk::Allocation area = panel.get_allocation();
  EXPECT_EQ(area.get_width(), 120);
  EXPECT_EQ(area.get_height(), 80);
  EXPECT_EQ(picture.get_allocated_width(), 120);
  for (Gtk::Widget* mark : {&start, &end, &wide}) EXPECT_FALSE(isShown(*mark));

  panel.showMark(start, true);
  panel.showMark(end, true);
  settle();
  EXPECT_TRUE(isShown(start));
  EXPECT_TRUE(isShown(end));
  EXPECT_EQ(start.get_allocation().get_x(), area.get_x());
  EXPECT_EQ(start.get_allocation().get_y(), area.get_y());
  EXPECT_EQ(end.get_allocation().get_x() + end.get_allocated_width(), area.get_x() + area.get_width());
  EXPECT_EQ(end.get_allocation().get_y(), area.get_y());

  // Placed while the page waits, then shown: in its corner, no wider than the picture.
  panel.showMark(start, false);
  panel.placeHiddenMarks();
  panel.showMark(wide, true);
  settle();
  EXPECT_FALSE(isShown(start));
  EXPECT_TRUE(isShown(wide));
  EXPECT_EQ(wide.get_allocation().get_x(), area.get_x());
  EXPECT_LE(wide.get_allocated_width(), area.get_width());
  // Nothing around the panel moved or grew.
  EXPECT_EQ(panel.get_allocated_width(), 120);
  EXPECT_EQ(panel.get_allocated_height(), 80);
}

TEST_F(HomeScreenTest, LoadsWithItsLoaderShowsTheGridAndAddsToTheCart) {
  holdFirstLoad();
  open();
  // Online, first opening: the loader covers the page body until the catalogue is there,
  // and the body takes no input meanwhile.
  ASSERT_TRUE(waitFor([&] { return store->heldCount() == 1; }));
  settle();
  EXPECT_TRUE(page().loaderShown());
  // A real click on the search field lands on the loader; keys typed with the focus in the
  // field (where it was before the load, say) do not reach it.
  auto* field = dynamic_cast<AppTextField*>(byName("homeSearch"));
  ASSERT_NE(field, nullptr);
  click(*field->entry());
  field->entry()->grab_focus();
  typeText("mug");
  settle();
  EXPECT_EQ(field->entry()->get_text(), "");
  shoot("home-loading-light");
  store->releaseHeld();
  loaded();
  EXPECT_FALSE(page().loaderShown());
  // The loader gone, the same keys reach the field.
  typeText("mug");
  ASSERT_TRUE(waitFor([&] { return field->entry()->get_text() == "mug"; }));
  field->entry()->set_text("");
  settle();
  EXPECT_TRUE(page().productsView().gridShown());
  EXPECT_EQ(requestsTo("get-products").size(), 1u);  // the second load of the first build is dropped
  // Stock marks: the mug (3 with a threshold of 5) is low; nothing on the others in stock.
  auto* mug = card(103);
  ASSERT_TRUE(mug);
  auto* mark = dynamic_cast<Gtk::Label*>(findShownByName(*mug, "stockMark"));
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->get_text(), "Low stock");
  EXPECT_EQ(findShownByName(*card(101), "stockMark"), nullptr);
  EXPECT_NE(findShownByName(*card(104), "optionsMark"), nullptr);
  EXPECT_NE(findShownByName(*card(105), "weightMark"), nullptr);
  // Once the page has waited, each tile holds every part a later product may need, and still
  // shows just the one action of its own product.
  ASSERT_TRUE(waitFor([&] {
    page().queue_draw();  // the page prepares after a frame
    for (std::int64_t id = 101; id <= 106; ++id)
      if (!page().productsView().shownCard(id)->prepared()) return false;
    return true;
  }));
  settle();
  for (std::int64_t id = 101; id <= 106; ++id) {
    SCOPED_TRACE(id);
    int actions = 0;
    for (const char* name : {"addButton", "stepper", "unavailableButton"})
      for (Gtk::Widget* w : findAllByName(*card(id), name)) actions += isShown(*w);
    EXPECT_EQ(actions, 1);
  }

  click(*findShownByName(*card(101), "addButton"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  settle();
  EXPECT_EQ(labelOf("cartSubtotal"), "SUBTOTAL : $9.50");
  EXPECT_EQ(labelOf("cartLineCount"), "1");
  shoot("home-light");
  setDark(true);
  shoot("home-dark");
  setDark(false);
  click(*byName("bottomTotalView"));
  ASSERT_TRUE(waitFor([&] { return topName() == "/posCartScreen"; }));
  // The cart page raises the quantity (it posts no notice); back on the page, bar and card
  // show the stored cart.
  std::vector<CartModel> lines = await(readCartLines());
  ASSERT_EQ(lines.size(), 1u);
  lines[0].quantity = 3;
  await(replaceStoredCart(lines));
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return labelOf("cartSubtotal") == "SUBTOTAL : $28.50"; }));
  auto* stepper = findShownByName(*card(101), "quantity");
  ASSERT_TRUE(stepper);
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(stepper)->get_text(), "3");
}

TEST_F(HomeScreenTest, AListBelow600PixelsAGridFrom600) {
  for (int width : {599, 600}) {
    newRow();
    SCOPED_TRACE(width);
    // The page's width is the window's.
    open(width, 700);
    loaded();
    ASSERT_TRUE(waitFor([&] { return page().productsView().get_allocated_width() == width; }));
    settle();
    EXPECT_EQ(page().productsView().gridShown(), width >= 600);
    ASSERT_NE(card(101), nullptr);
    EXPECT_EQ(card(101)->get_name(), width >= 600 ? "productTile" : "productCard");
    if (width < 600) shoot("home-list-light");
  }
}

TEST_F(HomeScreenTest, TheFormNotShownDuringTheFirstLoadTakesInputWhenItComes) {
  // The first load makes the page body insensitive; the form not shown meanwhile (the list,
  // as the window is wide) must not keep that state when a narrower window brings it back.
  holdFirstLoad();
  open(900, 700);
  ASSERT_TRUE(waitFor([&] { return store->heldCount() == 1; }));
  settle();
  store->releaseHeld();
  loaded();
  ASSERT_TRUE(page().productsView().gridShown());
  window->window().resize(500, 700);
  ASSERT_TRUE(waitFor([&] { return !page().productsView().gridShown() && card(101); }));
  settle();
  EXPECT_TRUE(card(101)->is_sensitive());
  click(*findShownByName(*card(101), "addButton"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
}

TEST_F(HomeScreenTest, MinusAtOneLeavesTheListCartAndEmptiesTheGridOne) {
  for (int width : {500, 900}) {
    newRow();
    SCOPED_TRACE(width);
    open(width, 700);
    loaded();
    waitFor([&] { return page().productsView().gridShown() == (width >= 600); });
    settle();
    const std::int64_t product = 101;
    click(*findShownByName(*card(product), "addButton"));
    ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
    settle();
    if (width < 600) {
      // The list's minus does nothing at 1; "Remove" removes.
      Gtk::Widget* stepper = findShownByName(*card(product), "stepper");
      ASSERT_TRUE(stepper);
      clickAt(*stepper, 8, stepper->get_allocated_height() / 2);
      settle();
      advance(Millis(100));
      EXPECT_EQ(page().cartLines()->size(), 1u);
      click(*findShownByName(*card(product), "removeButton"));
    } else {
      click(*findShownByName(*card(product), "deleteButton"));
    }
    EXPECT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->empty(); }));
    EXPECT_EQ(byName("bottomTotalView"), nullptr);
  }
}

TEST_F(HomeScreenTest, TheOtherFormsCardsAreBuiltWhileThePageWaits) {
  // A switch of form then shows cards built ahead, each showing its own product.
  open(900, 700);
  loaded();
  HomePageView& view = page().productsView();
  const std::size_t made = view.cardsMade();
  for (int width : {500, 900}) {
    SCOPED_TRACE(width);
    window->window().resize(width, 700);
    ASSERT_TRUE(waitFor([&] { return view.gridShown() == (width >= 600) && view.builtCount() == 6; }));
    settle();
    EXPECT_EQ(view.cardsMade(), made);
    for (std::int64_t id = 101; id <= 106; ++id) {
      ASSERT_NE(card(id), nullptr) << id;
      EXPECT_EQ(card(id)->get_name(), width >= 600 ? "productTile" : "productCard");
      EXPECT_TRUE(card(id)->get_mapped()) << id;
    }
  }
  click(*findShownByName(*card(101), "addButton"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  EXPECT_EQ(page().cartLines()->front().productId, std::optional<std::int64_t>(101));
}

TEST_F(HomeScreenTest, EachListShowsOnlyItsOwnProductsMarksAndCartQuantities) {
  open();
  loaded();
  click(*findShownByName(*card(101), "addButton"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  settle();
  struct Row {
    std::string query;
    std::int64_t id;
    std::size_t count;
    bool lowStock, special, weight, stepper;
  };
  // One search after another: the marks, prices and buttons are those of the product now
  // shown, whatever the same place showed before.
  const Row rows[] = {
      {"mug", 103, 1, true, false, false, false},    {"tea", 102, 1, false, true, false, false},
      {"apples", 105, 1, false, false, true, false}, {"espresso", 101, 1, false, false, false, true},
      {"", 103, 6, true, false, false, false},       {"", 101, 6, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query + " " + std::to_string(r.id));
    catalogue().add(SearchProductsEvent{r.query, false});
    ASSERT_TRUE(waitFor([&] {
      return page().products()->size() == r.count && page().productsView().builtCount() == r.count;
    }));
    settle();
    Gtk::Widget* tile = card(r.id);
    ASSERT_TRUE(tile);
    EXPECT_EQ(findShownByName(*tile, "stockMark") != nullptr, r.lowStock);
    EXPECT_EQ(findShownByName(*tile, "specialPrice") != nullptr, r.special);
    EXPECT_EQ(findShownByName(*tile, "oldPrice") != nullptr, r.special);
    EXPECT_EQ(findShownByName(*tile, "weightLine") != nullptr, r.weight);
    EXPECT_EQ(findShownByName(*tile, "weightMark") != nullptr, r.weight);
    EXPECT_EQ(findShownByName(*tile, "stepper") != nullptr, r.stepper);
    EXPECT_EQ(findShownByName(*tile, "addButton") == nullptr, r.stepper);
    if (r.stepper) {
      EXPECT_EQ(textOf(*findShownByName(*tile, "quantity")), "1");
    }
    // Exactly the list's products are on the page.
    std::size_t tiles = 0;
    for (int id = 101; id <= 106; ++id) tiles += card(id) != nullptr;
    EXPECT_EQ(tiles, r.count);
  }
}

TEST_F(HomeScreenTest, CardsAnEarlierListLeftBelowShowTheNewListInOrder) {
  // Many cards built for one list; the next lists use them again, longer and shorter.
  Json list = productCopies(
      90, [](Json& p, int i) { p["title"] = std::string(i < 60 ? "Apple " : "Pear ") + std::to_string(i); });
  serve(list);
  open(900, 700);
  loaded(30);
  HomePageView& view = page().productsView();
  // Scrolled from the top to the end a page at a time: the product each place of the list
  // showed, in order (0: a place shown by no card, or by one showing none).
  auto shownTiles = [&] {
    auto adj = view.scroller().get_vadjustment();
    adj->set_value(0);
    settle();
    std::vector<std::int64_t> ids(view.products().size(), 0);
    while (true) {
      for (std::size_t i = view.firstShown(); i < view.firstShown() + view.builtCount(); ++i) {
        ProductCard* tile = view.cardAt(i);
        if (!isShown(*tile)) continue;
        ids[i] = tile->product() ? tile->product()->productId.value_or(0) : 0;
      }
      if (adj->get_value() + adj->get_page_size() >= adj->get_upper()) break;
      adj->set_value(adj->get_value() + adj->get_page_size());
      settle();
    }
    return ids;
  };
  auto expected = [&](int from, std::size_t count) {
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back(1000 + from + static_cast<std::int64_t>(i));
    return ids;
  };
  struct Step {
    const char* query;
    int first;
    std::size_t count;
  };
  for (const Step& step :
       {Step{"apple", 0, 60}, Step{"pear", 60, 30}, Step{"apple", 0, 60}, Step{"pear 8", 80, 10}}) {
    SCOPED_TRACE(step.query);
    catalogue().add(SearchProductsEvent{step.query, false});
    ASSERT_TRUE(waitFor([&] { return page().products()->size() == step.count; }));
    settle();
    // Every place of the list shows its product, in the list's order.
    EXPECT_EQ(shownTiles(), expected(step.first, step.count));
  }
}

TEST_F(HomeScreenTest, ADeepScrollASearchAndASwitchKeepOnlyTheCardsInView) {
  const Json generated = fake_store::FakeStore::generatedCatalogue(50000)["products"];
  ASSERT_NO_FATAL_FAILURE(openOn(generated));
  HomePageView& view = page().productsView();
  auto adj = view.scroller().get_vadjustment();
  // The cards alive: what the view shows, a row more on each side, and a fixed margin.
  auto withinView = [&] {
    const std::size_t rows = static_cast<std::size_t>(adj->get_page_size() / view.rowPitch()) + 2;
    const std::size_t shown = (rows + 2) * static_cast<std::size_t>(view.columns());
    EXPECT_LE(view.builtCount(), shown);
    EXPECT_LE(view.cardsAlive(), shown + 30);
  };
  auto rightProducts = [&] { expectCardsInTheirPlaces(); };
  ASSERT_TRUE(view.gridShown());
  // The scroll bar stands for every product, though the first page alone came.
  EXPECT_EQ(view.rowCount(), (generated.size() + view.columns() - 1) / view.columns());
  EXPECT_GE(adj->get_upper(), double(view.rowCount()) * view.rowPitch());

  // The bar's thumb dragged from the top to the bottom end by the pointer, as a cashier drags
  // it: the pages come as they show, and only what is in view holds cards at every step.
  // A classic bar, as on a desktop without overlay scroll bars: the pointer takes it at once.
  view.scroller().set_overlay_scrolling(false);
  settle();
  Gtk::Scrollbar& bar = *view.scroller().get_vscrollbar();
  int thumbStart = 0, thumbEnd = 0;
  bar.get_slider_range(thumbStart, thumbEnd);
  const int x = bar.get_allocated_width() / 2;
  drag(bar, x, (thumbStart + thumbEnd) / 2, x, bar.get_allocated_height() + 20, 30, [&] {
    settle();
    withinView();
  });
  ASSERT_GT(adj->get_value(), 0);
  EXPECT_EQ(adj->get_value(), adj->get_upper() - adj->get_page_size());
  const std::int64_t lastId = generated.back()["product_id"].get<std::int64_t>();
  ASSERT_TRUE(waitFor([&] {
    ProductCard* last = view.cardAt(generated.size() - 1);
    return last && last->product() && last->product()->productId == lastId && isShown(*last);
  }));
  rightProducts();
  shoot("home-deep-scroll-light");

  // A narrowing search after the deep scroll: its first matches, from the top.
  catalogue().add(SearchProductsEvent{"blue", false});
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SearchResponseState>(catalogue().state()); }));
  settle();
  ASSERT_LT(page().products()->size(), generated.size());
  EXPECT_EQ(adj->get_value(), 0);
  EXPECT_EQ(view.firstShown(), 0u);
  rightProducts();
  withinView();

  // Deep into the matches, then to the list form and back to the grid.
  adj->set_value(adj->get_upper() / 2);
  settle();
  for (bool grid : {false, true}) {
    SCOPED_TRACE(grid);
    window->window().resize(grid ? 900 : 500, 700);
    ASSERT_TRUE(waitFor([&] { return view.gridShown() == grid && view.builtCount() > 0; }));
    settle();
    EXPECT_EQ(view.cardAt(view.firstShown())->get_name(), grid ? "productTile" : "productCard");
    rightProducts();
    withinView();
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
    rightProducts();
    withinView();
    shoot(grid ? "home-deep-grid-light" : "home-deep-list-light");
  }
}

TEST_F(HomeScreenTest, ACatalogueThatCannotBeLoadedSaysWhy) {
  fake_store::ScriptedAnswer refused;
  refused.status = 500;
  refused.body = "{}";
  store->scriptNext("get-products", refused);
  open();
  ASSERT_TRUE(waitFor([&] { return page().products() && !catalogue().isFetchingHomeData(); }));
  settle();
  auto* said = dynamic_cast<Gtk::Label*>(byName("catalogueFailure"));
  ASSERT_TRUE(said);
  EXPECT_TRUE(isShown(*said));
  const std::string text = said->get_text();
  const std::string opening = "The catalogue could not be loaded: ";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  EXPECT_GT(text.size(), opening.size());
  shoot("home-catalogue-failed-light");
  // The next load brings it: the page shows the products instead.
  catalogue().add(FetchHomePageDataEvent{});
  loaded();
  EXPECT_FALSE(isShown(*said));
  EXPECT_NE(card(101), nullptr);
}

TEST_F(HomeScreenTest, TheBarShowsForLinesThatTotalZero) {
  await(QuarnManager::db().addBox(
      QuarnValue(
          std::string(R"([{"product_id":7,"id":7,"name":"Free","price":"0","quantity":1,"type":"custom"}])")),
      std::string(QuarnConstants::customProductsKey)));
  open();
  loaded();
  advance(kHomeCartLoadDelay);
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  settle();
  ASSERT_NE(byName("bottomTotalView"), nullptr);
  EXPECT_EQ(labelOf("cartSubtotal"), "SUBTOTAL : $0.00");
}

TEST_F(HomeScreenTest, SearchResultsNeverPageAndTheTabsResetTheSearch) {
  Json list = bulkProducts(75);
  serve(list);
  open(500, 700);
  loaded(30);
  // Type a search that matches everything, then scroll to the end: no next page.
  page().onCode("", CodeMode::searchBySku);  // nothing found, nothing changes
  catalogue().add(SearchProductsEvent{"bulk", false});
  ASSERT_TRUE(waitFor([&] { return page().products()->size() == 75; }));
  HomePageView& view = page().productsView();
  for (int i = 0; i < 3; ++i) {
    auto adj = view.scroller().get_vadjustment();
    adj->set_value(adj->get_upper());
    settle();
  }
  ASSERT_NE(view.cardAt(74), nullptr);
  EXPECT_EQ(view.cardAt(74)->product()->productId, 1074);
  EXPECT_EQ(catalogue().currentPage(), 1);
  // The tab bar counts the matches, relabelled in place.
  Gtk::Widget* tabs = byName("homeTabs");
  catalogue().add(SearchProductsEvent{"bulk 7", false});
  ASSERT_TRUE(waitFor([&] { return page().products()->size() == 6; }));
  settle();
  auto tabTitles = [&] {
    std::vector<std::string> titles;
    for (Gtk::Widget* l : findAllLabels(*byName("homeTabs")))
      titles.push_back(dynamic_cast<Gtk::Label*>(l)->get_text());
    return titles;
  };
  EXPECT_EQ(tabTitles(), (std::vector<std::string>{"Products (6)", "Categories (3)"}));
  EXPECT_EQ(byName("homeTabs"), tabs);
  // Categories: the product list goes back to the whole catalogue, the search field empties.
  page().selectTab(1);
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SearchResponseState>(catalogue().state()); }));
  settle();
  EXPECT_EQ(tabTitles(), (std::vector<std::string>{"Products (75)", "Categories (3)"}));
  EXPECT_EQ(dynamic_cast<CustomTabBar*>(byName("homeTabs"))->selected(), 1);
}

TEST_F(HomeScreenTest, ACatalogueSyncWhileScrolledDeepSwitchesInOneStep) {
  // Deep in a long catalogue, the store's catalogue changes and the page syncs: until the new
  // one is in, the page shows the old one whole; then every card shows the new list's product
  // of its place, and the view stays within the new list, shorter or longer.
  ASSERT_NO_FATAL_FAILURE(openOn(fake_store::FakeStore::generatedCatalogue(20000)["products"]));
  HomePageView& view = page().productsView();
  auto adj = view.scroller().get_vadjustment();
  auto rightProducts = [&] {
    ASSERT_GT(view.builtCount(), 0u);
    expectCardsInTheirPlaces();
    if (HasFatalFailure()) return;
    const ProductList& list = *page().products();
    EXPECT_LE(adj->get_value(), adj->get_upper() - adj->get_page_size());
    const std::size_t all = list.catalogue()->size();
    EXPECT_EQ(view.rowCount(), (all + view.columns() - 1) / view.columns());
  };
  struct Step {
    const char* name;
    int count;
    long long idsFrom;  // unlike the catalogue before, place by place
  };
  for (const Step& step : {Step{"shorter", 300, 1000000}, Step{"longer", 30000, 2000000}}) {
    SCOPED_TRACE(step.name);
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
    rightProducts();
    Json next = fake_store::FakeStore::generatedCatalogue(step.count)["products"];
    for (std::size_t i = 0; i < next.size(); ++i)
      next[i]["product_id"] = step.idsFrom + static_cast<long long>(i);
    serve(next);
    int loads = 0;
    Subscription states = catalogue().listen([&](const HomeScreenStates& state) {
      if (std::holds_alternative<HomeScreenSuccessState>(state)) ++loads;
    });
    catalogue().add(FetchHomePageDataEvent{});
    // While the answer is read and stored off the loop, the old catalogue stays whole.
    while (loads == 0 && catalogue().isFetchingHomeData()) {
      rightProducts();
      if (HasFatalFailure()) return;
      Glib::MainContext::get_default()->iteration(false);
      g_usleep(2000);
    }
    // The new catalogue's first page, then the pages up to where the view stands.
    ASSERT_TRUE(
        waitFor([&] { return loads >= 1 && !catalogue().isFetchingHomeData(); }, std::chrono::seconds(60)));
    settle();
    ASSERT_EQ(page().products()->catalogue()->size(), next.size());
    rightProducts();
    EXPECT_EQ(view.cardAt(view.firstShown())->product()->productId,
              next[view.firstShown()]["product_id"].get<std::int64_t>());
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
    rightProducts();
    const std::int64_t lastId = next.back()["product_id"].get<std::int64_t>();
    ASSERT_TRUE(waitFor([&] {
      ProductCard* last = view.cardAt(next.size() - 1);
      return last && last->product() && last->product()->productId == lastId && isShown(*last);
    }));
  }
}

TEST_F(HomeScreenTest, AReloadKeepsTheListTheSearchFieldAsksFor) {
  Json list = bulkProducts(12);
  serve(list);
  open();
  loaded(12);
  auto* field = dynamic_cast<AppTextField*>(byName("homeSearch"));
  ASSERT_NE(field, nullptr);
  field->entry()->set_text("bulk 1");
  ASSERT_TRUE(waitFor([&] { return page().products()->size() == 3; }));  // 1, 10, 11
  // "New Sale" again (the dashboard reloads the catalogue): the whole list comes, then the
  // matches of what the field still says.
  int loads = 0;
  Subscription states = catalogue().listen([&](const HomeScreenStates& state) {
    if (std::holds_alternative<HomeScreenSuccessState>(state)) ++loads;
  });
  catalogue().add(FetchHomePageDataEvent{});
  ASSERT_TRUE(waitFor([&] { return loads == 1 && !catalogue().isFetchingHomeData(); }));
  ASSERT_TRUE(waitFor([&] { return page().products()->size() == 3; }));
  settle();
  EXPECT_EQ(field->entry()->get_text(), "bulk 1");
  EXPECT_EQ(page().productsView().builtCount(), 3u);
}

TEST_F(HomeScreenTest, ACategoryTapShowsItsProductsAndClearsTheLoader) {
  open();
  loaded();
  page().selectTab(1);
  ASSERT_TRUE(waitFor([&] { return byName("categoryTile Clothing") != nullptr; }));
  settle();
  click(*byName("categoryTile Clothing"));
  ASSERT_TRUE(
      waitFor([&] { return std::holds_alternative<SortCategoryProductsState>(catalogue().state()); }));
  settle();
  EXPECT_FALSE(page().loaderShown());
  EXPECT_EQ(GlobalData::data().selectedCategoryName, "Clothing");
  EXPECT_EQ(labelOf("categoryName"), "Clothing");
  shoot("category-products-light");
  click(*byName("categoryBack"));
  ASSERT_TRUE(waitFor([&] { return GlobalData::data().selectedCategoryName.empty(); }));
  settle();
  EXPECT_FALSE(page().loaderShown());
  shoot("categories-light");
  setDark(true);
  shoot("categories-dark");
}

TEST_F(HomeScreenTest, TheOptionDialogStepsFromTheTypedQuantity) {
  open(900, 1000);
  loaded();
  click(*findShownByName(*card(104), "addButton"));
  ASSERT_TRUE(waitFor([&] { return byName("posConfigurableProductView") != nullptr; }));
  settle();
  auto& dialog = *dynamic_cast<PosConfigurableProductView*>(byName("posConfigurableProductView"));
  shoot("option-dialog-light");
  dialog.addToCart();  // nothing chosen: nothing happens
  EXPECT_NE(byName("posConfigurableProductView"), nullptr);
  dialog.quantityField().set_text("5");
  settle();
  click(*byName("optionPlus"));
  settle();
  EXPECT_EQ(dialog.quantityField().get_text(), "6");
  dialog.quantityField().set_text("0");
  dialog.choose("PA_SIZE", "M");  // capitals match "m"
  ASSERT_TRUE(dialog.selectedVariation());
  dialog.addToCart();  // 0 is refused
  EXPECT_NE(byName("posConfigurableProductView"), nullptr);
  dialog.quantityField().set_text("2");
  click(*byName("optionAddToCart"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  EXPECT_EQ(byName("posConfigurableProductView"), nullptr);
  const CartModel& line = page().cartLines()->at(0);
  EXPECT_EQ(line.quantity, 2);
  EXPECT_EQ(line.name, "Logo T-Shirt - M, ");
}

TEST_F(HomeScreenTest, TheWeightDialogsChecks) {
  struct Row {
    std::string text, weight, unit;
    std::optional<std::string> message;
  };
  const Row rows[] = {
      {"", "5", "kg", "Required"},
      {"0", "5", "kg", "Please enter the valid Amount!!"},
      {"0.0", "5", "kg", "Please enter the valid Amount!!"},
      {".", "5", "kg", "Please enter the valid Amount!!"},
      {"5", "5", "kg", std::nullopt},
      {"5.5", "5", "kg", "Weight cannot exceed 5.0 kg"},
      {"1.5", "1", "kg", "Weight cannot exceed 1.0 kg"},
      {"3", "2.5", "kg", "Weight cannot exceed 2.5 kg"},
      {"99", "", "kg", std::nullopt},
      {"99", "0", "kg", std::nullopt},
      {"99", "abc", "kg", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text + " / " + r.weight);
    EXPECT_EQ(validateWeight(r.text, r.weight, r.unit), r.message);
  }
  EXPECT_EQ(filterWeightText("1.2.3"), "1.2");
  EXPECT_EQ(filterWeightText("ab1"), "");
  EXPECT_EQ(filterWeightText("1,5"), "1");  // "," groups in a "." store
  {
    // A "," store: its mark and the keypad's point are decimal marks, read as the point.
    setCurrencyFormatSource([] { return CurrencyFormat{"&euro;", "%v %s", "2", ".", ","}; });
    const std::tuple<const char*, const char*, std::optional<double>> typed[] = {
        {"1,5", "1,5", 1.5}, {"0,333", "0,333", 0.333}, {"1.5", "1.5", 1.5}, {"1,2,3", "1,2", 1.2}};
    for (const auto& [text, kept, value] : typed) {
      EXPECT_EQ(filterWeightText(text), kept);
      EXPECT_EQ(typedWeight(kept), value);
    }
    EXPECT_EQ(validateWeight("1,5", "20", "kg"), std::nullopt);
    EXPECT_EQ(validateWeight("20,5", "20", "kg"), "Weight cannot exceed 20,0 kg");
    setCurrencyFormatSource({});
  }

  open(900, 1000);
  loaded();
  click(*findShownByName(*card(105), "addButton"));
  ASSERT_TRUE(waitFor([&] { return byName("weightPromptDialog") != nullptr; }));
  settle();
  auto& dialog = *dynamic_cast<WeightPromptDialog*>(byName("weightPromptDialog"));
  EXPECT_EQ(labelOf("weightProductWeight"), "Product Weight: 1 kg");
  dialog.field().set_text("1.2.3");
  EXPECT_EQ(dialog.field().get_text(), "1.2");
  dialog.submit();
  settle();
  EXPECT_EQ(labelOf("weightError"), "Weight cannot exceed 1.0 kg");
  shoot("weight-dialog-light");
  dialog.field().set_text("0.75");
  dialog.submit();
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  EXPECT_EQ(page().cartLines()->at(0).boughtWeight, 0.75);
  EXPECT_EQ(page().cartLines()->at(0).quantity, 1);
}

TEST_F(HomeScreenTest, BarCodesFindTheWholeCatalogue) {
  Json list = productCopies(40, [](Json& p, int i) { p["sku"] = "BULK-" + std::to_string(i); });
  Json far = store->data()["products"][2];  // the mug, beyond the first page
  far["product_id"] = 123;
  far["sku"] = "slid-01";
  list.push_back(far);
  list.push_back(store->data()["products"][3]);  // the shirt, 104
  serve(list);
  open();
  loaded(30);

  page().onCode("id123", CodeMode::searchById);
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  EXPECT_EQ(page().cartLines()->at(0).productId, 123);
  page().onCode("id123", CodeMode::searchById);  // the stored quantity + 1
  ASSERT_TRUE(waitFor([&] { return page().cartLines()->at(0).quantity == 2; }));

  page().onCode("id104", CodeMode::searchById);
  ASSERT_TRUE(waitFor([&] { return toastText() == "Configurable products can not added!!!"; }));
  EXPECT_EQ(page().cartLines()->size(), 1u);

  page().onCode("nothing", CodeMode::searchBySku);
  ASSERT_TRUE(waitFor([&] { return toastText() == "No Product Found !!!"; }));

  // "slid-01" holds "id": not an id, found by its SKU, confirmed in the sheet.
  page().onCode("slid-01", CodeMode::searchById);
  ASSERT_TRUE(waitFor([&] { return byName("scannedProductView") != nullptr; }));
  settle();
  EXPECT_EQ(labelOf("scannedPrice"), "Price : $7.00");
  shoot("scanned-sheet-light");
  click(*byName("scannedConfirm"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines()->at(0).quantity == 3; }));
}

TEST_F(HomeScreenTest, StockMarksCoverTheListPictureAndTheTileMarksCarryTheirIcons) {
  Json products = store->data()["products"];
  products[1]["stock"] = "outofstock";  // the tea
  serve(products);
  open(500, 700);
  loaded();
  ASSERT_FALSE(page().productsView().gridShown());
  struct Row {
    std::int64_t id;
    const char* text;
    Gdk::RGBA background;
  };
  for (const Row& r : {Row{103, "Low stock", Gdk::RGBA("rgba(0,0,0,0.5)")},
                       Row{102, "Out of stock", Gdk::RGBA("rgba(187,33,36,0.8)")}}) {
    SCOPED_TRACE(r.text);
    auto* mark = dynamic_cast<Gtk::Label*>(findShownByName(*card(r.id), "stockMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->get_text(), r.text);
    // Over the whole picture, not in a corner of it.
    Gtk::Widget* panel = mark->get_parent();
    EXPECT_EQ(mark->get_allocated_width(), panel->get_allocated_width());
    EXPECT_EQ(mark->get_allocated_height(), panel->get_allocated_height());
    EXPECT_EQ(mark->get_allocated_width(), 72);
    auto style = mark->get_style_context();
    GdkRGBA* background = nullptr;
    gtk_style_context_get(style->gobj(), static_cast<GtkStateFlags>(style->get_state()), "background-color",
                          &background, nullptr);
    ASSERT_NE(background, nullptr);
    EXPECT_NEAR(background->red, r.background.get_red(), 0.01);
    EXPECT_NEAR(background->alpha, r.background.get_alpha(), 0.01);
    gdk_rgba_free(background);
    EXPECT_EQ(style->get_color(style->get_state()), Gdk::RGBA("#FFFFFF"));
    EXPECT_EQ(Pango::FontDescription(style->get_font(style->get_state())).get_weight(), Pango::WEIGHT_BOLD);
  }
  shoot("home-list-marks-light");
  setDark(true);
  shoot("home-list-marks-dark");
  setDark(false);

  // The tile: the weight mark with its scale, the options mark with its icon.
  newRow();
  open(900, 700);
  loaded();
  Gtk::Widget* weight = findShownByName(*card(105), "weightMark");
  ASSERT_NE(weight, nullptr);
  Gtk::Widget* scale = findShownByName(*weight, "scaleIcon");
  ASSERT_NE(scale, nullptr);
  EXPECT_GE(scale->get_allocated_width(), 12);
  EXPECT_NE(findShownByName(*card(104), "optionsMark"), nullptr);
}

TEST_F(HomeScreenTest, AnEmptyCategoryShowsThePictureAloneAndAWholeGroupTileOpensIt) {
  store->data()["categories"].push_back(
      Json{{"cat_id", 9}, {"name", "Gift cards"}, {"child", Json::array()}});
  open();
  loaded();
  page().selectTab(1);
  ASSERT_TRUE(waitFor([&] { return byName("categoryGroupHeader Drinks") != nullptr; }));
  settle();
  // A click at the far end of the closed tile, away from its name, opens it.
  Gtk::Widget& drinks = *byName("categoryGroupHeader Drinks");
  auto* children = dynamic_cast<Gtk::Revealer*>(byName("categoryChildren Drinks"));
  ASSERT_NE(children, nullptr);
  EXPECT_FALSE(children->get_child_revealed());
  clickAt(drinks, drinks.get_allocated_width() - 6, drinks.get_allocated_height() - 4);
  ASSERT_TRUE(waitFor([&] { return children->get_child_revealed(); }));
  settle();
  ASSERT_NE(findShownByName(root(), "categoryTile Coffee"), nullptr);
  shoot("categories-open-light");
  clickAt(drinks, 4, 4);
  ASSERT_TRUE(waitFor([&] { return !children->get_reveal_child(); }));

  click(*byName("categoryTile Gift cards"));
  ASSERT_TRUE(
      waitFor([&] { return std::holds_alternative<SortCategoryProductsState>(catalogue().state()); }));
  settle();
  Gtk::Widget* empty = findShownByName(root(), "categoryEmpty");
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(findShownByName(*empty, "emptyPicture"), nullptr);
  EXPECT_EQ(findByText(root(), "No Data Found!!"), nullptr);
  shoot("category-empty-light");
}

TEST_F(HomeScreenTest, TheOptionListStaysWithin200AndItsRowsChoose) {
  Json products = store->data()["products"];
  for (int i = 1; i <= 30; ++i)
    products[3]["variations"]["pa_size"]["options"]["x" + std::to_string(i)] = "X" + std::to_string(i);
  serve(products);
  open(900, 900);
  loaded();
  click(*findShownByName(*card(104), "addButton"));
  ASSERT_TRUE(waitFor([&] { return byName("posConfigurableProductView") != nullptr; }));
  settle();
  auto& dialog = *dynamic_cast<PosConfigurableProductView*>(byName("posConfigurableProductView"));
  auto* size = dynamic_cast<ListDropDown*>(findByName(dialog, "attribute pa_size"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->optionCount(), 33u);
  click(*size);
  ASSERT_TRUE(waitFor([&] { return size->list().get_mapped(); }));
  settle();
  EXPECT_LE(size->listScroller().get_allocated_height(), 200);
  shoot("option-list-light");
  auto* rows = dynamic_cast<Gtk::ListBox*>(findByName(size->list(), "listDropDownRows"));
  click(*rows->get_row_at_index(1));  // "M"
  settle();
  ASSERT_TRUE(dialog.selectedVariation());
  EXPECT_EQ(dialog.selectedVariation()->json()["var_sku"], "SHIRT-M");
}

TEST_F(HomeScreenTest, TheCartBarStandsBelowTheListsAndIconButtonsAreNamed) {
  open(900, 700);
  loaded();
  click(*findShownByName(*card(101), "addButton"));
  ASSERT_TRUE(waitFor([&] { return page().cartLines() && page().cartLines()->size() == 1; }));
  for (bool grid : {true, false}) {
    SCOPED_TRACE(grid);
    if (!grid) {
      window->window().resize(500, 700);
      ASSERT_TRUE(waitFor([&] { return !page().productsView().gridShown(); }));
    }
    ASSERT_TRUE(waitFor([&] { return byName("bottomTotalView") && isShown(*byName("bottomTotalView")); }));
    settle();
    // Whatever the scroll, no card's button is under the bar: the list ends above it.
    Gtk::ScrolledWindow& list = page().productsView().scroller();
    Gtk::Widget& bar = *byName("bottomTotalView");
    int x = 0, listBottom = 0, barTop = 0;
    list.translate_coordinates(root(), 0, list.get_allocated_height(), x, listBottom);
    bar.translate_coordinates(root(), 0, 0, x, barTop);
    EXPECT_LE(listBottom, barTop);
    auto adjustment = list.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    settle();
    shoot(std::string("home-bar-room-") + (grid ? "grid" : "list"));
    // The steppers, the bin, the bar code: each button says what it does.
    EXPECT_EQ(unnamedIconButtons(page()), std::vector<std::string>{});
  }
}

}  // namespace
