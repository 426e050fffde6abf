#pragma once
// The stored catalogue decoded once per stored value: the products of the signed-in user's
// "/home_products_key" with the lower-cased texts the product search compares. A put under
// the key replaces the box's value object, and the next read decodes the new one; everyone
// shares the one decoded copy, which is never changed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Models/home_model/home_model.h"

namespace till {

struct ProductSearchText {
  std::string title;  // lower case; "" when absent
  std::string sku;
  std::string slug;
  std::string id;  // the product id in decimal; "" when absent
};

// One product's search texts as the index holds them.
struct ProductSearchView {
  std::string_view title;
  std::string_view sku;
  std::string_view slug;
  std::string_view id;
};

// All products' search texts in one block, each text ended by a NUL: one scan over the block
// finds the products with a text that contains a query. The block is the only copy of them.
class CatalogueSearchIndex {
 public:
  void reserve(std::size_t products, std::size_t bytes);
  void add(const ProductSearchText& texts);  // std::length_error past 4 GiB of texts
  std::size_t size() const { return starts_.size(); }
  // The texts of the product at this position (views into the block, valid while it lives and
  // nothing is added).
  ProductSearchView texts(std::size_t product) const;
  // The positions, ascending, of the products one of whose texts contains the query. The
  // query is not empty and holds no NUL (no match may run from one text into the next).
  std::vector<std::uint32_t> productsContaining(std::string_view query) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> starts_;  // where each product's texts begin (a block is under 4 GiB)
};

struct StoredCatalogue {
  std::vector<HomeData> products;
  CatalogueSearchIndex index;  // the products' search texts, one entry per product, same order
};

// The search texts of one product (Unicode lower case).
ProductSearchText productSearchText(const HomeData& product);

// The empty catalogue (nothing stored).
std::shared_ptr<const StoredCatalogue> emptyCatalogue();

}  // namespace till
