#pragma once
// ProductList: products of the stored catalogue as a list to show, without copying them: the
// shared decoded catalogue and either its first `count` products or the picked positions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Database/stored_catalogue.h"

namespace till {

class ProductList {
 public:
  ProductList() : catalogue_(emptyCatalogue()) {}
  // The first count products (all when count is larger).
  ProductList(std::shared_ptr<const StoredCatalogue> catalogue, std::size_t count);
  // The products at these positions, in this order.
  ProductList(std::shared_ptr<const StoredCatalogue> catalogue, std::vector<std::uint32_t> picks);

  std::size_t size() const { return picks_ ? picks_->size() : count_; }
  bool empty() const { return size() == 0; }
  // The product (read from the catalogue's text each time: keep what is shown).
  HomeData operator[](std::size_t i) const { return catalogue_->product(position(i)); }
  ProductSearchView searchText(std::size_t i) const { return catalogue_->index().texts(position(i)); }
  std::size_t position(std::size_t i) const { return picks_ ? (*picks_)[i] : i; }
  const std::shared_ptr<const StoredCatalogue>& catalogue() const { return catalogue_; }
  // All the catalogue's products, in its order.
  bool isWholeCatalogue() const { return !picks_ && count_ >= catalogue_->size(); }
  // The catalogue's first products, in its order (a page or more of it).
  bool isPrefix() const { return !picks_; }
  // Two lists showing the same products of the same catalogue.
  bool sameAs(const ProductList& other) const;
  // This list shows what the other showed, in the same places, and maybe more after it.
  bool continues(const ProductList& other) const;
  std::vector<HomeData> copy() const;

 private:
  std::shared_ptr<const StoredCatalogue> catalogue_;
  std::size_t count_ = 0;
  std::shared_ptr<const std::vector<std::uint32_t>> picks_;
};

}  // namespace till
