#pragma once
// The stored catalogue read once per stored value: the products of the signed-in user's
// "/home_products_key" with the lower-cased texts the product search compares and each
// product's categories. A put under the key replaces the box's value object, and the next read
// reads the new one; everyone shares the one copy, which is never changed.
//
// A catalogue text the list reader reads stays the one copy of its products: the catalogue
// holds the box's value and where each product lies in it, and reads a product again when it
// is asked for (a quarter million products take about what their text takes, not three times
// it). Any other stored value keeps its decoded records.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/home_model/home_list_text.h"
#include "Models/home_model/home_model.h"
#include "quarn/src/binary/quarn_value.h"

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

// Bytes grown where they lie when the allocator can (a large block's pages are moved, not
// copied): a block built product by product never holds two copies of itself at once.
class GrowingBytes {
 public:
  GrowingBytes() = default;
  GrowingBytes(GrowingBytes&& other) noexcept;
  GrowingBytes& operator=(GrowingBytes&& other) noexcept;
  GrowingBytes(const GrowingBytes&) = delete;
  GrowingBytes& operator=(const GrowingBytes&) = delete;
  ~GrowingBytes();

  void reserve(std::size_t bytes);
  void append(std::string_view bytes);
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// All products' search texts in one block, each text ended by a NUL: one scan over the block
// finds the products with a text that contains a query. The block is the only copy of them.
class CatalogueSearchIndex {
 public:
  void reserve(std::size_t products, std::size_t bytes);
  void add(const ProductSearchText& texts);  // std::length_error past 4 GiB of texts
  void append(const CatalogueSearchIndex& part);
  // Appends the parts in order, each emptied as it goes in.
  void join(std::vector<CatalogueSearchIndex>& parts);
  std::size_t size() const { return starts_.size(); }
  // The texts of the product at this position (views into the block, valid while it lives and
  // nothing is added).
  ProductSearchView texts(std::size_t product) const;
  // The positions, ascending, of the products one of whose texts contains the query. The
  // query is not empty and holds no NUL (no match may run from one text into the next).
  std::vector<std::uint32_t> productsContaining(std::string_view query) const;

 private:
  GrowingBytes text_;
  std::vector<std::uint32_t> starts_;  // where each product's texts begin (a block is under 4 GiB)
};

// Each product's category ids (each id once per product), one block for all.
class CatalogueCategories {
 public:
  void add(const std::optional<std::vector<std::int64_t>>& categories);
  void append(const CatalogueCategories& part);
  void join(std::vector<CatalogueCategories>& parts);
  void reserve(std::size_t products, std::size_t ids);
  bool holds(std::size_t product, std::int64_t category) const;

 private:
  std::vector<std::int64_t> ids_;
  std::vector<std::uint32_t> starts_;  // where each product's ids begin
};

class StoredCatalogue {
 public:
  StoredCatalogue() = default;  // no products
  // The catalogue of a list text (held by `text`, a text value), when the list reader reads it;
  // nothing for any other value. Pure work on the value: may run on a worker.
  static std::shared_ptr<const StoredCatalogue> ofText(std::shared_ptr<const QuarnValue> text);
  // The catalogue of records the general road made.
  static std::shared_ptr<const StoredCatalogue> ofRecords(std::vector<HomeData> records);

  std::size_t size() const { return records_.empty() ? places_.size() : records_.size(); }
  // The product at this position (read again from the text when the catalogue holds one).
  HomeData product(std::size_t i) const;
  // Every product, read into records.
  std::vector<HomeData> products() const;
  const CatalogueSearchIndex& index() const { return index_; }
  const CatalogueCategories& categories() const { return categories_; }

 private:
  // Indexes the products in parts on a few threads, each part into blocks of its own, which
  // are then appended in order: nothing per product is held beyond what the index keeps.
  void indexInParts(std::size_t count, const std::function<HomeData(std::size_t)>& productAt);

  std::shared_ptr<const QuarnValue> text_;
  std::vector<std::uint32_t> places_;  // where each product begins in the text (under 4 GiB)
  std::vector<HomeData> records_;
  CatalogueSearchIndex index_;  // the products' search texts, one entry per product, same order
  CatalogueCategories categories_;
};

// The search texts of one product (Unicode lower case).
ProductSearchText productSearchText(const HomeData& product);

// The empty catalogue (nothing stored).
std::shared_ptr<const StoredCatalogue> emptyCatalogue();

}  // namespace till
