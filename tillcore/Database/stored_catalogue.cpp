#include "Database/stored_catalogue.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "platform/async/worker.h"
#include "platform/byte_search.h"

namespace till {
namespace {

// Whoever lets go of a catalogue last, it is freed on a worker: a quarter million products
// take a few frames to free.
std::shared_ptr<StoredCatalogue> freedOnWorker(StoredCatalogue* catalogue) {
  return std::shared_ptr<StoredCatalogue>(catalogue, [](StoredCatalogue* gone) {
    std::shared_ptr<StoredCatalogue> last(gone);
    dropOnWorker(last);
  });
}

}  // namespace

void CatalogueSearchIndex::reserve(std::size_t products, std::size_t bytes) {
  starts_.reserve(products);
  text_.reserve(bytes);
}

ProductSearchView CatalogueSearchIndex::texts(std::size_t product) const {
  std::string_view rest = std::string_view(text_).substr(starts_[product]);
  std::string_view parts[4];
  for (std::string_view& part : parts) {
    const std::size_t end = rest.find('\0');
    part = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  return ProductSearchView{parts[0], parts[1], parts[2], parts[3]};
}

void CatalogueSearchIndex::add(const ProductSearchText& texts) {
  const std::size_t adds = texts.title.size() + texts.sku.size() + texts.slug.size() + texts.id.size() + 4;
  if (text_.size() + adds > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("The catalogue's search texts pass 4 GiB");
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  for (const std::string* t : {&texts.title, &texts.sku, &texts.slug, &texts.id}) {
    text_ += *t;
    text_ += '\0';
  }
}

std::vector<std::uint32_t> CatalogueSearchIndex::productsContaining(std::string_view query) const {
  std::vector<std::uint32_t> found;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = findBytes(text_, query, from);
    if (at == std::string_view::npos) break;
    // The product whose texts hold that byte; the scan goes on after its texts.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    const auto product = static_cast<std::uint32_t>(next - starts_.begin() - 1);
    found.push_back(product);
    if (next == starts_.end()) break;
    from = *next;
  }
  return found;
}

void CatalogueCategories::add(const std::optional<std::vector<std::int64_t>>& categories) {
  if (ids_.size() > std::numeric_limits<std::uint32_t>::max() - (categories ? categories->size() : 0))
    throw std::length_error("The catalogue's categories pass 4 G ids");
  starts_.push_back(static_cast<std::uint32_t>(ids_.size()));
  if (categories) ids_.insert(ids_.end(), categories->begin(), categories->end());
}

bool CatalogueCategories::holds(std::size_t product, std::int64_t category) const {
  const auto begin = ids_.begin() + starts_[product];
  const auto end = product + 1 < starts_.size() ? ids_.begin() + starts_[product + 1] : ids_.end();
  return std::find(begin, end, category) != end;
}

void StoredCatalogue::addIndexed(std::vector<Indexed>& products) {
  std::size_t bytes = 0;
  for (const Indexed& p : products)
    bytes += p.texts.title.size() + p.texts.sku.size() + p.texts.slug.size() + p.texts.id.size() + 4;
  index_.reserve(products.size(), bytes);
  for (Indexed& p : products) {
    index_.add(p.texts);
    categories_.add(p.categories);
    p = Indexed();
  }
}

StoredCatalogue::Indexed StoredCatalogue::indexed(const HomeData& product) {
  return Indexed{productSearchText(product), product.categories};
}

std::shared_ptr<const StoredCatalogue> StoredCatalogue::ofText(std::shared_ptr<const QuarnValue> value) {
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  if (!text) return nullptr;
  // One pass of the reader: of each product only its place, search texts and categories are
  // kept. The reader hands them over on a few threads, in no order.
  struct Seen {
    std::size_t index;
    ListElementSpan span;
    Indexed indexed;
  };
  std::vector<Seen> seen;
  std::mutex seenLock;
  const bool read = visitHomeListText(*text, ProductIds::mayLack,
                                      [&](std::size_t index, ListElementSpan span, HomeData& product) {
                                        Seen one{index, span, indexed(product)};
                                        std::lock_guard<std::mutex> held(seenLock);
                                        seen.push_back(std::move(one));
                                      });
  if (!read) return nullptr;
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.index < b.index; });
  auto catalogue = freedOnWorker(new StoredCatalogue());
  catalogue->text_ = std::move(value);
  catalogue->spans_.reserve(seen.size());
  std::vector<Indexed> products;
  products.reserve(seen.size());
  for (Seen& s : seen) {
    catalogue->spans_.push_back(s.span);
    products.push_back(std::move(s.indexed));
  }
  seen.clear();
  seen.shrink_to_fit();
  catalogue->addIndexed(products);
  return catalogue;
}

std::shared_ptr<const StoredCatalogue> StoredCatalogue::ofRecords(std::vector<HomeData> records) {
  auto catalogue = freedOnWorker(new StoredCatalogue());
  // The lower-case texts are made in parts on a few threads, then written into one block.
  std::vector<Indexed> products(records.size());
  inParallelParts(records.size(), 4000, 4, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) products[i] = indexed(records[i]);
  });
  catalogue->addIndexed(products);
  catalogue->records_ = std::move(records);
  return catalogue;
}

HomeData StoredCatalogue::product(std::size_t i) const {
  if (!records_.empty()) return records_.at(i);
  const ListElementSpan span = spans_.at(i);
  return readHomeListElement(std::string_view(*text_->getIf<std::string>()).substr(span.at, span.size));
}

std::vector<HomeData> StoredCatalogue::products() const {
  std::vector<HomeData> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back(product(i));
  return out;
}

}  // namespace till
