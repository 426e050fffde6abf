// The cart's typed amounts in every store format: a discount (fixed and percentage) and a
// custom product's price typed in the store's writing, through the cart controller and its
// repository on a real box, to the amount the sale keeps, the order input it sends and the
// figures the cart's rows show. Every expected text is written out by hand.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/global_data.h"
#include "helper/extensions.h"
#include "platform/async/loop.h"
#include "platform/json_text.h"
#include "screens/bloc_store_fixture.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_bloc.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"
#include "support/state_recorder.h"

using namespace till;
using Json = nlohmann::ordered_json;

namespace {

enum class Field { fixed, percent, customPrice };

struct Typed {
  Field field;
  const char* typed;
  const char* kept;   // the amount as the sale keeps and sends it; null: refused
  const char* row;    // the discount row, or the custom line's price as the cart shows it
  const char* total;  // the Grand Total row
};

struct Store {
  const char* name;
  CurrencyFormat format;
  std::vector<Typed> cases;
};

class CartMoneyTable : public till::test::BlocFixture {
 protected:
  void TearDown() override {
    setCurrencyFormatSource({});
    GlobalData::data().currentDiscount() = Json::object();
    till::test::BlocFixture::TearDown();
  }

  // One case on a cart of one line at 100, in a fresh controller.
  void run(const Store& store, const Typed& c) {
    SCOPED_TRACE(std::string(store.name) + ", typed \"" + c.typed + "\"");
    const CurrencyFormat format = store.format;
    setCurrencyFormatSource([format] { return format; });
    GlobalData::data().currentDiscount() = Json::object();
    this->store("/cart_box_name", R"([{"product_id":101,"name":"Kettle","price":"100","quantity":1}])");
    this->store("custom_products_key", "null");
    PosCartScreenBloc bloc(std::make_shared<PosCartScreenRepoMain>());
    till::test::StateRecorder<PosCartScreenBloc> states(bloc);
    if (c.field == Field::customPrice) {
      const std::optional<std::string> refusal = validateCustomPrice(c.typed);
      ASSERT_EQ(refusal.has_value(), c.kept == nullptr);
      if (refusal) {
        EXPECT_EQ(*refusal, "Please enter a valid Price");
        return;
      }
      std::uint32_t draw = 7;
      bloc.add(AddCustomProductEvent{customProductLine("Gift wrap", c.typed, "", [&] { return draw++; })});
    } else {
      bloc.add(ApplyDiscountEvent{c.field == Field::fixed ? "Fixed" : "Percent", c.typed});
    }
    ASSERT_TRUE(till::test::runUntil([&] { return !states.states.empty(); }));
    for (int i = 0; i < 3; ++i) runPendingWork();

    if (!c.kept) {
      ASSERT_NE(states.last<PosCartScreenFailedState>(), nullptr);
      EXPECT_EQ(states.last<PosCartScreenFailedState>()->error, "Enter valid discount!!");
      EXPECT_TRUE(GlobalData::data().currentDiscount().empty());
      return;
    }
    std::vector<CartModel> lines;
    CartSummary summary;
    if (c.field == Field::customPrice) {
      const auto* added = states.last<PosCartCustomProductSuccessState>();
      ASSERT_TRUE(added && added->line && added->summary);
      EXPECT_EQ(added->line->price, JsonValue(c.kept));
      EXPECT_EQ(formatPriceValue(added->line->price), c.row);
      summary = *added->summary;
      lines = till::test::await(readCartLines());
    } else {
      const auto* shown = states.last<PosCartScreenSuccessState>();
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(GlobalData::data().currentDiscount()["amount"], c.kept);
      ASSERT_TRUE(shown->summary.discountText);
      EXPECT_EQ(*shown->summary.discountText, c.row);
      summary = shown->summary;
      lines = shown->lines;
    }
    EXPECT_EQ(formatPrice(summary.grandTotal), c.total);

    // What the sale sends: the discount map and the cart lines with the amounts as kept.
    const CreateOrderInputModel input = buildOrderInput(lines, TextMap{}, std::nullopt, std::nullopt);
    if (c.field == Field::customPrice) {
      const Json cart = Json::parse(*input.cart);
      ASSERT_EQ(cart.size(), 2u);
      EXPECT_EQ(cart[1]["price"], c.kept);
      EXPECT_EQ(*input.discount, "{}");
    } else {
      EXPECT_EQ(*input.discount, toJsonText(Json{{"type", c.field == Field::fixed ? "Fixed" : "Percent"},
                                                 {"amount", c.kept}}));
    }
  }
};

// clang-format off
TEST_F(CartMoneyTable, TypedAmountsInEveryStoreFormat) {
  const Store stores[] = {
      {"\".\" $ before", {"&#36;", "%s%v", "2", ",", "."}, {
           {Field::fixed, "5.50", "5.50", "- $5.50", "$94.50"},
           {Field::fixed, " 5.5 ", "5.5", "- $5.50", "$94.50"},
           // "," groups thousands here: no typed amount carries a group.
           {Field::fixed, "5,50", nullptr, nullptr, nullptr},
           {Field::fixed, "5.505", nullptr, nullptr, nullptr},
           {Field::percent, "12.5", "12.5", "- 12.5% ", "$87.50"},
           {Field::customPrice, "2.50", "2.50", "$2.50", "$102.50"},
           {Field::customPrice, "2,50", nullptr, nullptr, nullptr}}},
      {"\",\" \u20AC after", {"&euro;", "%v %s", "2", ".", ","}, {
           {Field::fixed, "5,50", "5.50", "- 5,50 \u20AC", "94,50 \u20AC"},
           {Field::fixed, "5.50", "5.50", "- 5,50 \u20AC", "94,50 \u20AC"},  // the keypad's point
           {Field::fixed, "1.000,50", nullptr, nullptr, nullptr},
           {Field::percent, "12,5", "12.5", "- 12,5% ", "87,50 \u20AC"},
           {Field::customPrice, "2,50", "2.50", "2,50 \u20AC", "102,50 \u20AC"},
           {Field::customPrice, "1234,5", "1234.5", "1.234,50 \u20AC", "1.334,50 \u20AC"}}},
      {"no decimals", {"kr", "%v %s", "0", " ", ","}, {
           {Field::fixed, "5", "5", "- 5 kr", "95 kr"},
           // Kept, 5,5 would show as 6 and charge 94,5: a mark with digits after it is refused.
           {Field::fixed, "5,5", nullptr, nullptr, nullptr},
           {Field::percent, "2,5", "2.5", "- 2,5% ", "98 kr"},
           {Field::customPrice, "20", "20", "20 kr", "120 kr"},
           {Field::customPrice, "2,5", nullptr, nullptr, nullptr}}},
      {"three decimals", {"BD", "%s %v", "3", ".", ","}, {
           {Field::fixed, "1,125", "1.125", "- BD 1,125", "BD 98,875"},
           {Field::percent, "0,5", "0.5", "- 0,5% ", "BD 99,500"},
           {Field::customPrice, "0,125", "0.125", "BD 0,125", "BD 100,125"},
           {Field::customPrice, "0,1255", nullptr, nullptr, nullptr}}},
  };
  for (const Store& store : stores) {
    for (const Typed& c : store.cases) run(store, c);
  }
}
// clang-format on

}  // namespace
