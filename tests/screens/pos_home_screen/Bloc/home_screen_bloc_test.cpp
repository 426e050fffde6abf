// The catalogue repository and controller against the loopback store and a real box, and the
// selling rules (stock marks, bar codes, the option dialog's match and product).

#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"

#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "helper/extensions.h"
#include "platform/json_text.h"
#include "screens/bloc_store_fixture.h"
#include "support/answer_log.h"
#include "support/scripted_answers.h"
#include "support/state_recorder.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;
using fake_store::ScriptedAnswer;

namespace {

// Builds a product in the shape the store sends: the price and stock are text, and false stands
// where a simple product has no variations or options. An empty title becomes "Product " and the
// id, so product(312) is called "Product 312" and no record from here has an empty title.
Json product(std::int64_t id, const std::string& title = "", const std::string& sku = "",
             const std::string& slug = "") {
  Json p = Json::object();
  p["product_id"] = id;
  p["sku"] = sku;
  p["slug"] = slug;
  p["title"] = title.empty() ? "Product " + std::to_string(id) : title;
  p["price"] = "2.00";
  p["special"] = "";
  p["stock"] = "10";
  p["categories"] = Json::array({1});
  p["type"] = "simple";
  p["variations"] = false;
  p["options"] = false;
  return p;
}

// The ids run on without gaps, so the record at position i has the id firstId + i. The paging
// tests rely on this: with 30 to a page, page 3 has to begin with id 61. products(2, 900) gives
// 900 and 901.
Json products(int count, std::int64_t firstId = 1) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(product(firstId + i));
  return list;
}

// The tests write under this key what the repository reads back, so its "1" has to agree with the
// key the repository builds for itself.
std::string homeKey() { return QuarnConstants::keys().getHomeProductsKey("1"); }

// Reads a stored catalogue text back record by record, through the general JSON parser and
// HomeData::fromJson, so that a test can compare the result with the records of the shared
// catalogue.
std::vector<HomeData> generalRecords(const std::string& text) {
  std::vector<HomeData> out;
  for (const Json& element : parseJsonText(text)) out.push_back(HomeData::fromJson(element));
  return out;
}

// The catalogue lives in two places, and a test has to choose the right one: storeCatalogue()
// writes the copy in the local box and leaves the server alone, while serveCatalogue() changes
// what the loopback store answers and leaves the box alone until a load fetches it.
class CatalogueTest : public BlocFixture {
 protected:
  void storeCatalogue(const Json& list) { store(homeKey(), toJsonText(list)); }
  void serveCatalogue(Json list) { server->data()["products"] = std::move(list); }
  // A record without an id is listed as -1 and not skipped, so the result keeps the length and
  // order of the list and a missing id shows up in the comparison.
  std::vector<std::int64_t> ids(const ProductList& list) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list[i].productId.value_or(-1));
    return out;
  }
  HomeScreenRepoMain repo;
};

TEST_F(CatalogueTest, ChunksOfTheStoredCatalogue) {
  struct Row {
    // The size is the number of products to a page. For a page without products, first is -1 as a
    // filler and is not compared.
    int stored, page, size;
    std::int64_t first;
    std::size_t count;
    bool end;
  };
  // With 75 stored and 30 to a page, page 3 starts after 60 products, so it begins with id 61 and
  // holds the last 15. The end is reported together with the last product: 60 stored are used up
  // by page 2, and no further, empty page is needed to find that out.
  const Row rows[] = {
      {75, 1, 30, 1, 30, false}, {75, 2, 30, 31, 30, false}, {75, 3, 30, 61, 15, true},
      {75, 4, 30, -1, 0, true},  {75, 1, 90, 1, 75, true},   {30, 1, 30, 1, 30, true},
      {60, 2, 30, 31, 30, true}, {0, 1, 30, -1, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.stored) + " stored, page " + std::to_string(r.page));
    if (r.stored > 0) {
      storeCatalogue(products(r.stored));
    } else {
      // The empty case has to overwrite the box, because the catalogue of the row before is still
      // in it.
      store(homeKey(), "null");
    }
    ProductList chunk = await(repo.getProductsChunk(r.page, r.size));
    EXPECT_EQ(chunk.size(), r.count);
    // An empty chunk has no first element to read, so the id is compared just for chunks that hold
    // something.
    if (r.count > 0) {
      EXPECT_EQ(chunk[0].productId, r.first);
    }
    // The flag describes the chunk read last, so it is asked for after that read and before the
    // next row.
    EXPECT_EQ(repo.hasReachedEnd(), r.end);
  }
}

TEST_F(CatalogueTest, SearchMatchesTitleSkuSlugAndIdInAnyCase) {
  // The text "abc" sits in a different field of the first three products: in the title of 1, in
  // the SKU of 2 and in the slug of 3. Product 312 has no "12" in its title, so that query can
  // reach it by its id alone.
  Json list = Json::array({product(1, "xabcx"), product(2, "Other", "abc-1"), product(3, "Third", "", "ABC"),
                           product(312, "Fourth"), product(5, "ÄPFEL grün")});
  storeCatalogue(list);
  ProductList all = await(repo.getHomeCacheData());
  struct Row {
    std::string query;
    std::vector<std::int64_t> found;
  };
  // The query "1" shows the fields working together: it finds product 1 by its id, product 2 by
  // the SKU "abc-1" and product 312 by its id again. The two queries with umlauts need case
  // folding beyond ASCII, as "äpfel" has to find "ÄPFEL".
  const Row rows[] = {
      {"ABC", {1, 2, 3}},      {"12", {312}}, {"äpfel", {5}},     {"GRÜN", {5}},
      {"", {1, 2, 3, 312, 5}}, {"zzz", {}},   {" abc", {}},        // the query is not trimmed
      {"1", {1, 2, 312}},      {"x", {1}},    {"otherabc-1", {}},  // a title and a SKU side by side are two
                                                                   // texts
  };
  // The whole catalogue is searched in one block; a list of picked products one by one.
  std::vector<std::uint32_t> everyPosition(all.size());
  for (std::uint32_t i = 0; i < everyPosition.size(); ++i) everyPosition[i] = i;
  const ProductList picked(all.catalogue(), everyPosition);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.query);
    EXPECT_EQ(ids(repo.fetchSearchList(all, r.query)), r.found);
    EXPECT_EQ(ids(repo.fetchSearchList(picked, r.query)), r.found);
  }
}

TEST_F(CatalogueTest, CategoriesFilterTheTopLevelOnlyAndKeepChildren) {
  store(QuarnConstants::keys().getCategoryProductsKey("1"),
        R"([{"cat_id":1,"name":"Shoes","child":[{"cat_id":11,"name":"Boots","child":[]}]},)"
        R"({"cat_id":2,"name":"Men","child":[{"cat_id":21,"name":"Shoes","child":[]}]}])");
  std::vector<CategoryData> found = await(repo.getFilteredCategory("Shoe"));
  // "Men" is left out although its child is called "Shoes", and "Boots" stays below "Shoes"
  // although its own name does not match.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Shoes");
  ASSERT_TRUE(found[0].child);
  EXPECT_EQ(found[0].child->size(), 1u);
  EXPECT_EQ(await(repo.getFilteredCategory("")).size(), 2u);
  // product() puts its records into category 1, so that category brings both of them and category
  // 7 brings none.
  storeCatalogue(Json::array({product(1), product(2)}));
  EXPECT_EQ(ids(await(repo.sortProductsForCategory(1))), (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(await(repo.sortProductsForCategory(7)).empty());
}

TEST_F(CatalogueTest, AnErrorObjectForTheIdsUsesTheStoredIds) {
  // Stored ids stand in; the products come for them.
  await(QuarnManager::db().addBox(QuarnValue(QuarnValue::List{QuarnValue(QuarnMap{{"product_id", 102}})}),
                                  QuarnConstants::keys().getProductIdKey("1")));
  // The status is 200, so the body's shape is what gives the failure away: an object arrives where
  // a list of ids is expected.
  server->scriptNext("get-products-id", test::answer(200, R"({"code":"rest_error"})"));
  ProductList fetched = await(repo.fetchAndCacheAllProducts());
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].productId, 102);
  auto bodies = bodiesTo("get-products");
  ASSERT_EQ(bodies.size(), 1u);
  // The stored id is the number 102, but it goes out as the text "102", inside a JSON list that is
  // itself sent as one string.
  EXPECT_EQ(bodies[0]["raw_data"], R"([{"product_id":"102"}])");

  // No stored ids: nothing is asked for.
  store(QuarnConstants::keys().getProductIdKey("1"), "null");
  // A scripted answer serves a single request, so the error has to be scripted again for the
  // second fetch.
  server->scriptNext("get-products-id", test::answer(200, R"({"code":"rest_error"})"));
  EXPECT_TRUE(await(repo.fetchAndCacheAllProducts()).empty());
  // Still the one request of the first half: without ids the second fetch ended before asking for
  // products.
  EXPECT_EQ(bodiesTo("get-products").size(), 1u);
}

TEST_F(CatalogueTest, AnEmptyIdListAsksWithEmptyRawDataAndKeepsTheStoredCatalogue) {
  storeCatalogue(products(3));
  server->scriptNext("get-products-id", test::answer(200, "[]"));
  // The result is what the server brought, not the stored copy, so it is empty even though three
  // products are in the box.
  EXPECT_TRUE(await(repo.fetchAndCacheAllProducts()).empty());
  auto bodies = bodiesTo("get-products");
  ASSERT_EQ(bodies.size(), 1u);
  // An empty list is a valid answer, unlike the error object in the test above, so the products
  // request still goes out, with no ids in it.
  EXPECT_EQ(bodies[0]["raw_data"], "[]");
  EXPECT_EQ(await(repo.getHomeCacheData()).size(), 3u);
}

TEST_F(CatalogueTest, TheFetchStoresTheCatalogueAndTheCacheSeesIt) {
  // With nothing stored yet the catalogue is an empty object and not a null pointer, so it can be
  // used without a check.
  std::shared_ptr<const StoredCatalogue> before = await(QuarnManager::db().getHomeCatalogue());
  EXPECT_TRUE(before->size() == 0);
  ProductList fetched = await(repo.fetchAndCacheAllProducts());
  EXPECT_EQ(fetched.size(), 6u);  // the demo catalogue
  std::shared_ptr<const StoredCatalogue> first = await(QuarnManager::db().getHomeCatalogue());
  EXPECT_EQ(first->size(), 6u);
  // The fetched records are the shared copy, and the stored text reads back as them.
  EXPECT_EQ(fetched.catalogue(), first);
  EXPECT_EQ(generalRecords(stored(homeKey())), first->products());
  // Decoded once per stored value, shared until the value changes.
  EXPECT_EQ(await(QuarnManager::db().getHomeCatalogue()), first);
  storeCatalogue(products(2, 900));
  std::shared_ptr<const StoredCatalogue> second = await(QuarnManager::db().getHomeCatalogue());
  // The pointers are compared, not the contents. The first catalogue is still held here, so its
  // address cannot have been reused, and a different pointer does mean a new object.
  EXPECT_NE(second, first);
  EXPECT_EQ(ids(await(repo.getHomeCacheData())), (std::vector<std::int64_t>{900, 901}));
  // The id list is kept as a list value.
  EXPECT_FALSE(await(QuarnManager::db().getProductIds()).empty());
}

TEST_F(CatalogueTest, TheConfigurationOnceUnlessForcedWithTheFixedPaymentMethods) {
  await(repo.fetchAppConfiguration(false));
  await(repo.fetchAppConfiguration(false));
  // The second plain call finds the configuration already fetched and sends nothing. The forced
  // call below asks again regardless.
  EXPECT_EQ(bodiesTo("get-config").size(), 1u);
  await(repo.fetchAppConfiguration(true));
  EXPECT_EQ(bodiesTo("get-config").size(), 2u);
  EXPECT_TRUE(appStoragePref().isOpeningDrawerEnabled());
  std::vector<PaymentData> methods = await(QuarnManager::db().getPaymentMethods());
  ASSERT_GE(methods.size(), 2u);
  // The two fixed methods stand behind those of the store, cash before card, so they are looked up
  // from the end of the list.
  EXPECT_EQ(methods[methods.size() - 2].paymentSlug, "cash");
  EXPECT_EQ(methods.back().id, "-1");

  // An answer without payment options stores exactly the two fixed methods, cash first.
  Json answer = server->data()["config"];
  // These edits go to a copy of the store's configuration, so just the one scripted answer lacks
  // the payment options and the loopback store keeps its own data.
  answer["success"] = true;
  answer["apif_script"]["logged_in"] = Json{{"user_id", 1}};
  server->scriptNext("get-config", test::answer(200, answer.dump()));
  await(repo.fetchAppConfiguration(true));
  methods = await(QuarnManager::db().getPaymentMethods());
  // The two console checks tell the ways to this result apart: the methods have to come from the
  // regular handling of the answer and not from a fetch that broke off with an error.
  EXPECT_FALSE(consoleHas("fetchAppConfiguration error"));
  EXPECT_TRUE(consoleHas("injected"));
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0].paymentName, "Cash Payment");
  EXPECT_EQ(methods[1].paymentName, "Card Payment");
}

// ---- The controller on the loopback store.

class HomeBlocTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // The controller gets a repository of its own. The fixture's repo member is a separate object,
    // so its page state does not follow the controller's.
    bloc = std::make_unique<HomeScreenBloc>(std::make_shared<HomeScreenRepoMain>());
    log = std::make_unique<StateRecorder<HomeScreenBloc>>(*bloc);
  }
  void TearDown() override {
    // A test may end while a load is running or an answer is held back. The loop runs on, for five
    // seconds at most, so that such work can finish while the controller still exists.
    runUntil([this] { return !bloc->isFetchingHomeData() && server->heldCount() == 0; },
             std::chrono::seconds(5));
    // The recorder was built on the controller, so it has to go first.
    log.reset();
    bloc.reset();
    CatalogueTest::TearDown();
  }
  // Sends the event and runs until the controller has emitted `count` more states.
  void send(HomeScreenEvents e, std::size_t more = 1) {
    // The target is fixed before the event is added, so a state emitted from within add() is
    // counted too, and states recorded earlier are not taken for new ones.
    std::size_t want = log->states.size() + more;
    bloc->add(std::move(e));
    EXPECT_TRUE(runUntil([&] { return log->states.size() >= want; }));
  }
  void settle() {
    // The condition is never true, so the loop runs for the full 100 milliseconds. Tests use this
    // to show that nothing more happens.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
  }
  const ProductList* shown() const {
    auto* s = log->last<HomeScreenSuccessState>();
    // Null when the recorder has no success state to give, which is why tests check the pointer
    // before they read from it.
    return s ? &s->products : nullptr;
  }
  std::unique_ptr<HomeScreenBloc> bloc;
  std::unique_ptr<StateRecorder<HomeScreenBloc>> log;
  // A forced load, as the resynchronisation asks for it; its answer joins resyncPosts().
  FetchHomePageDataEvent forced() { return FetchHomePageDataEvent{resyncAnswers.ask()}; }
  // One entry for each answered resynchronisation, in the order of the answers: true when the
  // store brought the catalogue, false when the load had to do without it.
  std::vector<bool> resyncPosts() const { return resyncAnswers.answers(); }
  test::AnswerLog resyncAnswers;
};

using HomeRecorder = StateRecorder<HomeScreenBloc>;

TEST_F(HomeBlocTest, PagingThroughSeventyFiveProducts) {
  serveCatalogue(products(75));
  send(FetchHomePageDataEvent{}, 2);
  // A load online emits two states, the loader and then the result, which is why send() waits for
  // two here.
  EXPECT_EQ(log->kinds(), (HomeRecorder::kindsOf<HomeScreenLoadingState, HomeScreenSuccessState>()));
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown()->size(), 30u);
  EXPECT_FALSE(bloc->hasReachedEnd());
  // The success state can be recorded before the load counts as finished, so the test waits for
  // the flag before it asks for the next page.
  runUntil([&] { return !bloc->isFetchingHomeData(); });
  send(LoadMoreHomeDataEvent{}, 2);
  EXPECT_EQ(shown()->size(), 60u);
  send(LoadMoreHomeDataEvent{}, 2);
  EXPECT_EQ(shown()->size(), 75u);
  EXPECT_TRUE(bloc->hasReachedEnd());
  // With 75 of 75 shown, a further request has to be dropped without a state, so the count of
  // states is compared after a pause instead of waiting for one.
  std::size_t before = log->states.size();
  bloc->add(LoadMoreHomeDataEvent{});
  settle();
  EXPECT_EQ(log->states.size(), before);
  // A search shows no pages: the next scroll end asks for nothing.
  send(FetchHomePageDataEvent{}, 2);
  // The reload comes first because paging had already reached the end. Back at the first 30 of 75
  // the end is open again, so the check after the search does prove something.
  runUntil([&] { return !bloc->isFetchingHomeData(); });
  send(SearchProductsEvent{"Product 1", false});
  EXPECT_TRUE(bloc->hasReachedEnd());
}

TEST_F(HomeBlocTest, APageFarDownBringsEveryPageUpToItAtOnce) {
  serveCatalogue(products(95));
  send(FetchHomePageDataEvent{}, 2);
  runUntil([&] { return !bloc->isFetchingHomeData(); });
  // With 30 to a page, 10 is covered already, so the next page is brought: page 2, 60 products. 61
  // needs three pages, hence 90. 500 needs 17 pages, and the page number does go to 17, while the
  // list stops at the 95 products there are.
  struct Step {
    std::size_t upTo;
    std::size_t shown;
    int page;
  };
  // Never less than the next page; never past the catalogue's end.
  for (const Step& step : {Step{10, 60, 2}, Step{61, 90, 3}, Step{500, 95, 17}}) {
    SCOPED_TRACE(step.upTo);
    send(LoadMoreHomeDataEvent{step.upTo}, 2);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->size(), step.shown);
    EXPECT_EQ(bloc->currentPage(), step.page);
  }
  EXPECT_TRUE(bloc->hasReachedEnd());
}

TEST_F(HomeBlocTest, ALoadThatBringsNoCatalogueSaysWhy) {
  // The load can fail at three points: the request for the ids, the request for the products after
  // the ids have arrived, and the reading of a products answer that is not JSON.
  struct Case {
    const char* path;
    ScriptedAnswer answer;
  };
  const Case cases[] = {{"get-products-id", test::answer(500, "{}")},
                        {"get-products", test::answer(500, "{}")},
                        {"get-products", test::answer(200, "not json")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server->scriptNext(c.path, c.answer);
    send(FetchHomePageDataEvent{}, 2);
    runUntil([&] { return !bloc->isFetchingHomeData(); });
    // A failed load also ends in a success state. The box holds no copy yet, so the list is empty,
    // and loadFailure is what tells this from a store without products.
    auto* last = log->last<HomeScreenSuccessState>();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->products.empty());
    ASSERT_TRUE(last->loadFailure);
    EXPECT_FALSE(last->loadFailure->empty());
  }
  // A load that brings the catalogue has nothing to say.
  send(FetchHomePageDataEvent{}, 2);
  runUntil([&] { return !bloc->isFetchingHomeData(); });
  EXPECT_EQ(shown()->size(), 6u);
  EXPECT_FALSE(log->last<HomeScreenSuccessState>()->loadFailure);
}

TEST_F(HomeBlocTest, AQuarterMillionProductsLoadFromTheStore) {
#ifdef __SANITIZE_ADDRESS__
  // Minutes under the sanitizers, past the answer's receive time-out; the reader's roads run
  // there in the smaller cases.
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
  // Far above the size any other answer may have.
  serveCatalogue(std::move(fake_store::FakeStore::generatedCatalogue(250000)["products"]));
  bloc->add(FetchHomePageDataEvent{});
  ASSERT_TRUE(runUntil([&] { return shown() && !bloc->isFetchingHomeData(); }, std::chrono::seconds(120)));
  EXPECT_FALSE(log->last<HomeScreenSuccessState>()->loadFailure);
  // The whole catalogue is in memory behind the list, but just its first page is shown.
  EXPECT_EQ(shown()->size(), 30u);
  EXPECT_EQ(shown()->catalogue()->size(), 250000u);
}

TEST_F(HomeBlocTest, ADuplicateLoadOnlyShowsTheLoaderAndOfflineLoadsReadTheCopy) {
  // Both events are added before the loop runs, so the second one meets a load that has not
  // finished.
  bloc->add(FetchHomePageDataEvent{});
  bloc->add(FetchHomePageDataEvent{});
  runUntil([&] { return !bloc->isFetchingHomeData() && log->last<HomeScreenSuccessState>(); });
  EXPECT_EQ(
      log->kinds(),
      (HomeRecorder::kindsOf<HomeScreenLoadingState, HomeScreenLoadingState, HomeScreenSuccessState>()));
  EXPECT_EQ(bodiesTo("get-products").size(), 1u);
  EXPECT_TRUE(consoleHas("Skipping duplicate FetchHomePageDataEvent"));

  GlobalData::internetAvailable = false;
  // The states and requests of the online loads are dropped, so the checks below see the offline
  // load alone.
  log->states.clear();
  server->clearReceived();
  send(FetchHomePageDataEvent{});
  // Offline there is no loader state: the stored copy is shown at once. It holds the six products
  // of the load before, fewer than a page, so the end is reached as well.
  EXPECT_EQ(log->kinds(), (HomeRecorder::kindsOf<HomeScreenSuccessState>()));
  EXPECT_EQ(shown()->size(), 6u);
  EXPECT_TRUE(server->received().empty());
  EXPECT_TRUE(bloc->hasReachedEnd());
  EXPECT_FALSE(GlobalData::productSyncInProgress);
}

TEST_F(HomeBlocTest, ForcedLoadsAnswerTheirResyncsOnceEach) {
  // After a success: true, behind the success state.
  send(forced(), 2);
  // The answer comes after the success state, so having both states recorded is not enough and the
  // loop has to run on until it is there.
  runUntil([&] { return resyncPosts().size() == 1; });
  EXPECT_EQ(resyncPosts(), (std::vector<bool>{true}));

  // Behind a running load: the running one (not forced) answers nothing, the pending forced
  // load runs after it, once for both forced events, and answers each.
  resyncAnswers.clear();
  server->scriptNext("get-products-id", test::answer(200, R"([{"product_id":101}])", true));
  bloc->add(FetchHomePageDataEvent{});
  // The forced events must meet a load that is under way, so the test first waits until the server
  // holds its request.
  runUntil([&] { return server->heldCount() == 1; });
  bloc->add(forced());
  bloc->add(forced());
  settle();
  EXPECT_TRUE(resyncPosts().empty());
  // The held request is already counted here, so exactly one more at the end shows that the two
  // forced events shared a single load.
  const std::size_t loadsBefore = bodiesTo("get-products-id").size();
  server->releaseHeld();
  runUntil([&] { return resyncPosts().size() >= 2 && !bloc->isFetchingHomeData(); });
  // Time for a surplus answer or a second load to show itself before the counts are compared.
  settle();
  EXPECT_EQ(resyncPosts(), (std::vector<bool>{true, true}));
  EXPECT_EQ(bodiesTo("get-products-id").size(), loadsBefore + 1);

  // Offline: false, without a request.
  resyncAnswers.clear();
  GlobalData::internetAvailable = false;
  send(forced());
  runUntil([&] { return resyncPosts().size() == 1; });
  EXPECT_EQ(resyncPosts(), (std::vector<bool>{false}));

  // Online with nothing from the store: the stored copy, and false.
  GlobalData::internetAvailable = true;
  resyncAnswers.clear();
  // The ids still arrive and the products request fails, so the load has to fall back on the copy
  // stored by the forced load before it. The products are shown, but the answer is false because
  // they are not fresh.
  server->scriptNext("get-products", test::answer(500, "{}"));
  send(forced(), 2);
  runUntil([&] { return resyncPosts().size() == 1; });
  EXPECT_EQ(resyncPosts(), (std::vector<bool>{false}));
  EXPECT_EQ(shown()->size(), 6u);
}

TEST_F(HomeBlocTest, AFailedNextPageReadLeavesPagingOn) {
  serveCatalogue(products(75));
  send(FetchHomePageDataEvent{}, 2);
  runUntil([&] { return !bloc->isFetchingHomeData(); });
  // Further pages are read from the stored copy and not from the server, so breaking that text is
  // enough to make the next page fail.
  store(homeKey(), "not json");
  bloc->add(LoadMoreHomeDataEvent{});
  runUntil([&] { return log->last<HomeScreenLoadingMoreState>() != nullptr; });
  settle();
  // If this flag stayed set after the failure, later requests for a page would be taken for
  // duplicates and paging would stop for good.
  EXPECT_FALSE(bloc->isLoadingMore());
  storeCatalogue(products(75));
  send(LoadMoreHomeDataEvent{}, 2);
  ASSERT_TRUE(shown());
  // The list goes from 30 straight to 75, not to 60: the page that failed is made up for together
  // with the one after it.
  EXPECT_EQ(shown()->size(), 75u);
}

TEST_F(HomeBlocTest, AddsReportTheRegularThenTheCustomLines) {
  // Custom lines are kept under a key of their own. This one is stored before the regular product
  // is added and still has to come second in the list.
  store(std::string(QuarnConstants::customProductsKey),
        R"([{"product_id":7,"id":7,"name":"Custom","price":"0","quantity":1,"type":"custom"}])");
  HomeData p = HomeData::fromJson(product(101, "Beans"));
  p.quantity = 2;
  send(AddProductToCartEvent{p, std::nullopt});
  auto* lines = log->last<CartDataSuccessState>();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->cartLines->size(), 2u);
  EXPECT_EQ((*lines->cartLines)[0].productId, 101);
  EXPECT_EQ((*lines->cartLines)[0].quantity, 2);
  EXPECT_EQ((*lines->cartLines)[0].name, "Beans");
  EXPECT_EQ((*lines->cartLines)[1].type, "custom");
  // A weight above 0 is the line's bought weight.
  p.quantity = 1;
  send(AddProductToCartEvent{p, 1.5});
  EXPECT_EQ((*log->last<CartDataSuccessState>()->cartLines)[0].boughtWeight, 1.5);
  EXPECT_EQ(await(bloc->scannedQuantity(101)), 2);
  // No line in the cart holds product 555, so its scan starts at 1.
  EXPECT_EQ(await(bloc->scannedQuantity(555)), 1);
}

TEST_F(HomeBlocTest, CategoriesAndTheChosenCategory) {
  send(FetchCategoryPageDataEvent{});
  auto* tree = log->last<CategoryScreenSuccessState>();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->categories.size(), 3u);
  storeCatalogue(Json::array({product(1), product(2)}));
  // No load has run in this test: the category's products are taken from the stored catalogue.
  // Both records carry category 1 from product().
  send(SortCategoryProductsEvent{1}, 2);
  EXPECT_EQ(log->last<SortCategoryProductsState>()->products.size(), 2u);
  GlobalData::data().selectedCategoryName = "Drinks";
  send(RemoveCategoryProductEvent{});
  EXPECT_TRUE(GlobalData::data().selectedCategoryName.empty());
}

TEST_F(HomeBlocTest, BarCodesAreLookedUpInTheWholeStoredCatalogue) {
  // The product looked for is the 41st, behind the first page of 30, and no load event is sent. It
  // can be found just because the lookup reads the stored catalogue and not the list on screen.
  Json list = products(40);
  list.push_back(product(123, "Far", "SKU-9"));
  storeCatalogue(list);
  auto found = await(bloc->findProductByCode("id123", CodeMode::searchById));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->product.productId, 123);
  EXPECT_TRUE(found->byId);
  EXPECT_FALSE(await(bloc->findProductByCode("nothing", CodeMode::searchBySku)));
}

// ---- The rules.

ProductList listOf(const Json& products) {
  std::vector<HomeData> records;
  for (const Json& p : products) records.push_back(HomeData::fromJson(p));
  auto catalogue = StoredCatalogue::ofRecords(std::move(records));
  // The list spans the whole catalogue in its own order, so an index found by a rule can be used
  // on it directly.
  return ProductList(catalogue, catalogue->size());
}

TEST(CatalogueRules, BarCodeLookUps) {
  ProductList list =
      listOf(Json::array({product(23, "Twenty-three", "AB"), product(123, "One-two-three", "ID123"),
                          product(5, "Five", "slid-01"), product(6, "Six", ""), product(7, "Seven", "abc"),
                          product(8, "Eight", "xyzabc"), product(9, "Nine", "QQQABC")}));
  struct Row {
    std::string code;
    std::optional<std::int64_t> found;
    bool byId;
  };
  // Product 123 has the SKU "ID123", so "id123" and "ID123" lead to the same record and byId alone
  // shows which way it was found. "zzzxyzabc" without its first three characters is the SKU
  // "xyzabc", so it finds product 8 and not product 7, whose SKU is "abc".
  const Row rows[] = {
      {"id123", 123, true},          // the code without its leading "id"
      {"ID123", 123, false},         // capitals go by SKU
      {"xid23", 23, true},           // the last two characters
      {"slid-01", 5, false},         // an SKU holding "id" is still found by its SKU
      {"abc", 7, false},             // 3 characters: the whole SKU only
      {"xyzabc", 8, false},          // exact before prefix-stripped
      {"QQQabc", 9, false},          // exact, letters in any case
      {"zzzxyzabc", 8, false},       // the prefix stripped
      {"   ", std::nullopt, false},  // an empty SKU never matches
      {"nothing", std::nullopt, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    auto m = searchProductByCode(r.code, codeModeOf(r.code), list);
    // Whether there is a match is compared before the match is read, so a row that expects none
    // does not touch an empty optional.
    ASSERT_EQ(m.has_value(), r.found.has_value());
    if (!m) continue;
    EXPECT_EQ(list[m->index].productId, *r.found);
    EXPECT_EQ(m->byId, r.byId);
  }
}

TEST(CatalogueRules, StockMarks) {
  struct Row {
    std::optional<std::string> stock;
    double threshold;
    StockStatus status;
  };
  // Low stock means below the threshold and not at it: with a threshold of 5, "3" is low and "5"
  // is not. A threshold of 0 leaves "3" in stock, while "0" is out of stock whatever the
  // threshold. A missing or empty stock gets no mark.
  const Row rows[] = {
      {"InStock", 5, StockStatus::inStock},    {"OUTOFSTOCK", 5, StockStatus::outOfStock},
      {"0", 5, StockStatus::outOfStock},       {"onbackorder", 5, StockStatus::outOfStock},
      {"3", 5, StockStatus::lowStock},         {"5", 5, StockStatus::inStock},
      {"3", 0, StockStatus::inStock},          {"0", 0, StockStatus::outOfStock},
      {std::nullopt, 5, StockStatus::inStock}, {"", 5, StockStatus::inStock},
      {"-2", 5, StockStatus::inStock},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stock.value_or("(none)"));
    EXPECT_EQ(stockStatus(r.stock, r.threshold), r.status);
  }
}

Json variableProduct(const Json& attributes) {
  Json p = product(40, "Shirt");
  p["type"] = "variable";
  // One object holds two things: the attributes under their own keys, and the list of sellable
  // combinations under the key "variation". It replaces the false that product() sets.
  p["variations"] = attributes;
  return p;
}

TEST(CatalogueRules, TheOptionDialogsMatchAndProduct) {
  Json attributes = Json::parse(R"({
    "pa_Color": {"key": "pa_Color", "name": "Colour", "visible": true, "options": {"r": "Red", "b": "Blue"}},
    "pa_size": {"key": "pa_size", "name": "Size", "visible": true, "options": ["S", "L"]},
    "pa_hidden": {"key": "pa_hidden", "name": "Hidden", "visible": false, "options": ["x"]},
    "variation": [
      {"var_id": "41", "var_attr": {"pa_color": "red", "pa_size": "l"}, "var_slug": "shirt-red-l",
       "var_price": "20.00", "tax": 2, "originalTax": "2", "stock": 4},
      {"var_id": "42", "var_attr": {"pa_color": "blue", "pa_size": "l"}, "var_price": "21.00", "var_sale": "19.00"}
    ]})");
  HomeData shirt = HomeData::fromJson(variableProduct(attributes));
  std::vector<ProductAttribute> visible = visibleAttributes(shirt);
  // Three attributes are given and two come back, as "pa_hidden" is not visible. The keys come
  // back in small letters, so "pa_Color" is "pa_color" from here on.
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0].key, "pa_color");
  EXPECT_EQ(visible[0].options, (std::vector<std::string>{"Red", "Blue"}));  // the map's values
  EXPECT_EQ(visible[1].options, (std::vector<std::string>{"S", "L"}));

  ChosenAttributes chosen;
  chooseAttribute(chosen, "pa_size", "L");
  EXPECT_FALSE(checkVariation(shirt, chosen));  // the colour is not chosen yet
  // The variation says "pa_color" and "red" while the choice says "pa_Color" and "Red": letter
  // case must not matter for the key or for the value.
  chooseAttribute(chosen, "pa_Color", "Red");
  auto match = checkVariation(shirt, chosen);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->json()["var_id"], "41");
  EXPECT_EQ(addVariationName(chosen), "L, Red, ");  // in the order chosen
  HomeData prepared = productWithVariation(shirt, *match, chosen, 3);
  EXPECT_EQ(prepared.title, "Shirt - L, Red, ");
  EXPECT_EQ(prepared.slug, "shirt-red-l");
  EXPECT_EQ(prepared.quantity, 3);
  EXPECT_EQ(prepared.special, JsonValue(""));  // no sale price: none, not "0"
  // The answer gives one tax as a number and the other as text, and both are read as 2.0. The
  // stock goes the other way, from the number 4 to the text "4".
  EXPECT_EQ(prepared.tax, 2.0);
  EXPECT_EQ(prepared.originalTax, 2.0);
  EXPECT_EQ(prepared.stock, "4");
  // The same attribute in another spelling replaces the earlier colour. If it were added beside
  // "Red", the blue variation could not match.
  chooseAttribute(chosen, "pa_color", "BLUE");
  match = checkVariation(shirt, chosen);
  ASSERT_TRUE(match);
  EXPECT_EQ(productWithVariation(shirt, *match, chosen, 1).special, JsonValue("19.00"));

  // No variations map: nothing ever matches.
  HomeData plain = HomeData::fromJson(product(1));
  EXPECT_TRUE(visibleAttributes(plain).empty());
  // Both attributes are still chosen from above, so it is the product without variations that
  // prevents the match, not an incomplete choice.
  EXPECT_FALSE(checkVariation(plain, chosen));
}

TEST(CatalogueRules, OptionQuantities) {
  struct Row {
    std::string text;
    std::optional<std::int64_t> quantity;
  };
  // Spaces around the number and a leading plus are accepted. Zero, negative numbers, fractions
  // and other text give no quantity at all, instead of being rounded or raised to 1.
  const Row rows[] = {{"1", 1},
                      {" 7 ", 7},
                      {"+2", 2},
                      {"0", std::nullopt},
                      {"-3", std::nullopt},
                      {"", std::nullopt},
                      {"2.5", std::nullopt},
                      {"ab", std::nullopt}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(optionQuantity(r.text), r.quantity);
  }
  EXPECT_EQ(steppedQuantity("5", 1, 1), 6);  // from the typed number
  // A step down stops at 1, so the buttons cannot produce a quantity that the rule above would
  // refuse.
  EXPECT_EQ(steppedQuantity("1", 1, -1), 1);
  // The text "x" is no quantity, so the step starts from the current one: 3 and 1 more make 4.
  EXPECT_EQ(steppedQuantity("x", 3, 1), 4);
}

}  // namespace
