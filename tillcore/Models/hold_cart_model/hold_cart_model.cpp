/*
 * Maps held carts to JSON and back, from the server's whole answer down to the header of a single
 * cart, and gives the text form of a card's action. The records nest: the answer lists held carts,
 * each with a body that joins cart lines and a header. Every level has its own field table, used
 * by its reader and its writer alike.
 */
#include "Models/hold_cart_model/hold_cart_model.h"

#include "Models/json_record.h"

namespace till {
namespace {

using namespace record;

const auto& holdDataFields() {
  static const auto fields = std::tuple{
      field("id", &HoldData::id),     field("cart_id", &HoldData::cartId),
      field("date", &HoldData::date), field("time", &HoldData::time),
      field("note", &HoldData::note), field("customer", &HoldData::customer),
  };
  return fields;
}

const auto& holdCartFields() {
  static const auto fields = std::tuple{
      field("cart_data", &HoldCart::cartData),
      field("hold_data", &HoldCart::holdData),
  };
  return fields;
}

// The three ids and created_at are JsonValue members, so a number or a text is kept as it came;
// typing them more strictly would change what is sent back.
const auto& heldCartFields() {
  using H = HoldCartDataModel;
  static const auto fields = std::tuple{
      field("id", &H::id),
      field("outlet_id", &H::outletId),
      field("cashier_id", &H::cashierId),
      field("cart_data", &H::cartData),
      field("created_at", &H::createdAt),
  };
  return fields;
}

const auto& holdCartModelFields() {
  static const auto fields = std::tuple{
      field("success", &HoldCartModel::success),
      field("data", &HoldCartModel::data),
  };
  return fields;
}

}  // namespace

HoldData HoldData::fromJson(const Json& json) {
  return readRecord<HoldData>("HoldData", json, holdDataFields());
}
Json HoldData::toJson() const { return writeRecord(*this, holdDataFields()); }

HoldCart HoldCart::fromJson(const Json& json) {
  return readRecord<HoldCart>("HoldCart", json, holdCartFields());
}
Json HoldCart::toJson() const { return writeRecord(*this, holdCartFields()); }

HoldCartDataModel HoldCartDataModel::fromJson(const Json& json) {
  return readRecord<HoldCartDataModel>("HoldCartDataModel", json, heldCartFields());
}
Json HoldCartDataModel::toJson() const { return writeRecord(*this, heldCartFields()); }

HoldCartModel HoldCartModel::fromJson(const Json& json) {
  return readRecord<HoldCartModel>("HoldCartModel", json, holdCartModelFields());
}
Json HoldCartModel::toJson() const { return writeRecord(*this, holdCartModelFields()); }

std::string toText(ApiActionType action) {
  // There is no default case, so a compiler that checks enum switches can point out an enumerator
  // added without a text.
  switch (action) {
    case ApiActionType::update:
      return "ApiActionType.update";
    case ApiActionType::delete_:
      return "ApiActionType.delete";
    case ApiActionType::edit:
      return "ApiActionType.edit";
    case ApiActionType::add:
      return "ApiActionType.add";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer;
  // without it the function would end with no return value.
  return "ApiActionType.unknown";
}

}  // namespace till
