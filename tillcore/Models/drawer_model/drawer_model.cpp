/*
 * Reads and writes the cash drawer's records through one field table per record, shared by both
 * directions. Two records need more than their table: the open drawer is read in a fixed order
 * that differs from its written order, and the closing answer carries a flag that is handled by
 * hand after the table has done its part.
 */
#include "Models/drawer_model/drawer_model.h"

#include "Models/json_record.h"

namespace till {
namespace {

using namespace record;

const auto& paymentFields() {
  using P = CustomPaymentModel;
  // These keys hold capitals and spaces and must stay exactly so, or drawers already stored would
  // no longer match them.
  static const auto fields = std::tuple{
      field("Total", &P::total),
      field("Pay By Cash", &P::payByCash),
      field("Pay By Other", &P::payByOther),
      field("Change", &P::change),
  };
  return fields;
}

const auto& drawerFields() {
  using D = CashDrawerModel;
  // Row positions matter: CashDrawerModel::fromJson names the rows by index from 0. Adding,
  // removing or moving a row means renumbering that list.
  static const auto fields = std::tuple{
      field("openingAmount", &D::openingAmount),
      field("difference", &D::difference),
      field("expectedAmount", &D::expectedAmount),
      field("paymentData", &D::paymentData),
      field("totalPaidAmount", &D::totalPaidAmount),
      field("totalChanges", &D::totalChanges),
      field("totalAmount", &D::totalAmount),
      field("grandTotal", &D::grandTotal),
      field("totalCash", &D::totalCash),
      field("totalOtherPayment", &D::totalOtherPayment),
  };
  return fields;
}

const auto& closedFields() {
  using D = DrawerData;
  static const auto fields = std::tuple{
      field("id", &D::id),
      field("outlet_id", &D::outletId),
      field("opening_balance", &D::openingBalance),
      field("closing_balance", &D::closingBalance),
      field("card_sale", &D::cardSale),
      field("cash_sale", &D::cashSale),
      field("drawer_note", &D::drawerNote),
      field("date", &D::date),
  };
  return fields;
}

const auto& drawerAmountFields() {
  static const auto fields = std::tuple{
      field("response", &DrawerAmount::response),
      field("session_id", &DrawerAmount::sessionId),
  };
  return fields;
}

}  // namespace

CustomPaymentModel CustomPaymentModel::fromJson(const Json& json) {
  return readRecord<CustomPaymentModel>("CustomPaymentModel", json, paymentFields());
}
Json CustomPaymentModel::toJson() const { return writeRecord(*this, paymentFields()); }

// The numbers are positions in drawerFields: 3 is paymentData, 0 openingAmount, 7 grandTotal. When
// several values are bad, the order settles which one is reported, as the first failure ends the
// read.
CashDrawerModel CashDrawerModel::fromJson(const Json& json) {
  // paymentData first, then openingAmount, difference, expectedAmount, grandTotal, totalAmount,
  // totalChanges, totalPaidAmount, totalCash, totalOtherPayment.
  return readRecordInOrder<CashDrawerModel, 3, 0, 1, 2, 7, 6, 5, 4, 8, 9>("CashDrawerModel", json,
                                                                          drawerFields());
}
Json CashDrawerModel::toJson() const { return writeRecord(*this, drawerFields()); }

DrawerData DrawerData::fromJson(const Json& json) {
  return readRecord<DrawerData>("DrawerData", json, closedFields());
}
Json DrawerData::toJson() const { return writeRecord(*this, closedFields()); }

DrawerAmount DrawerAmount::fromJson(const Json& json) {
  DrawerAmount amount = readRecord<DrawerAmount>("DrawerAmount", json, drawerAmountFields());
  if (json.is_object()) {
    auto it = json.find("unconfirmed");
    // Only a JSON true sets the flag. A missing key, false, 1 or the text "true" leaves it false
    // and raises no error, unlike a wrong kind in a table field.
    amount.unconfirmed = it != json.end() && it->is_boolean() && it->get<bool>();
  }
  return amount;
}
Json DrawerAmount::toJson() const {
  Json out = writeRecord(*this, drawerAmountFields());
  // The key is left out when the flag is false; reading takes its absence as false, so both states
  // survive a round trip.
  if (unconfirmed) out["unconfirmed"] = true;
  return out;
}

}  // namespace till
