/*
 * Reads and writes a category node through one table of three fields; the child field holds nodes
 * of the same type, so both directions recurse down the tree.
 */
#include "Models/category_model/category_model.h"

#include "Models/json_record.h"

namespace till {
namespace {

using namespace record;

const auto& categoryFields() {
  static const auto fields = std::tuple{
      field("cat_id", &CategoryData::catId),
      field("name", &CategoryData::name),
      field("child", &CategoryData::child),
  };
  return fields;
}

}  // namespace

CategoryData CategoryData::fromJson(const Json& json) {
  return readRecord<CategoryData>("CategoryData", json, categoryFields());
}
Json CategoryData::toJson() const { return writeRecord(*this, categoryFields()); }

}  // namespace till
