#include "Database/stored_catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>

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

GrowingBytes::GrowingBytes(GrowingBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

GrowingBytes& GrowingBytes::operator=(GrowingBytes&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

GrowingBytes::~GrowingBytes() { std::free(data_); }

void GrowingBytes::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  // realloc moves the pages of a large block (mremap) instead of copying them.
  void* grown = std::realloc(data_, bytes);
  if (!grown) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = bytes;
}

void GrowingBytes::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (size_ + bytes.size() > capacity_) reserve(std::max(size_ + bytes.size(), 2 * capacity_));
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void CatalogueSearchIndex::reserve(std::size_t products, std::size_t bytes) {
  starts_.reserve(products);
  text_.reserve(bytes);
}

void CatalogueSearchIndex::join(std::vector<CatalogueSearchIndex>& parts) {
  // The first part is taken as it is; the block is then reserved whole but written part by
  // part, each part freed once it is in, so the block's pages are taken as the parts go.
  if (size() == 0 && !parts.empty()) std::swap(*this, parts.front());
  std::size_t products = 0, bytes = 0;
  for (const CatalogueSearchIndex& part : parts) products += part.size(), bytes += part.text_.size();
  reserve(size() + products, text_.size() + bytes);
  for (CatalogueSearchIndex& part : parts) {
    append(part);
    part = CatalogueSearchIndex();
  }
}

ProductSearchView CatalogueSearchIndex::texts(std::size_t product) const {
  std::string_view rest = text_.view().substr(starts_[product]);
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
    text_.append(*t);
    text_.append(std::string_view("\0", 1));
  }
}

void CatalogueSearchIndex::append(const CatalogueSearchIndex& part) {
  if (text_.size() + part.text_.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("The catalogue's search texts pass 4 GiB");
  const auto base = static_cast<std::uint32_t>(text_.size());
  for (std::uint32_t start : part.starts_) starts_.push_back(base + start);
  text_.append(part.text_.view());
}

std::vector<std::uint32_t> CatalogueSearchIndex::productsContaining(std::string_view query) const {
  std::vector<std::uint32_t> found;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = findBytes(text_.view(), query, from);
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
  if (!categories) return;
  // Each id once: only whether a product holds a category is asked, and a list may repeat one
  // id millions of times.
  const std::size_t first = ids_.size();
  std::unordered_set<std::int64_t> seen;
  for (const std::int64_t id : *categories) {
    if (categories->size() <= 16
            ? std::find(ids_.begin() + static_cast<std::ptrdiff_t>(first), ids_.end(), id) != ids_.end()
            : !seen.insert(id).second)
      continue;
    ids_.push_back(id);
  }
}

void CatalogueCategories::reserve(std::size_t products, std::size_t ids) {
  starts_.reserve(products);
  ids_.reserve(ids);
}

void CatalogueCategories::append(const CatalogueCategories& part) {
  if (ids_.size() > std::numeric_limits<std::uint32_t>::max() - part.ids_.size())
    throw std::length_error("The catalogue's categories pass 4 G ids");
  const auto base = static_cast<std::uint32_t>(ids_.size());
  for (std::uint32_t start : part.starts_) starts_.push_back(base + start);
  ids_.insert(ids_.end(), part.ids_.begin(), part.ids_.end());
}

void CatalogueCategories::join(std::vector<CatalogueCategories>& parts) {
  if (starts_.empty() && !parts.empty()) std::swap(*this, parts.front());
  std::size_t products = 0, ids = 0;
  for (const CatalogueCategories& part : parts) products += part.starts_.size(), ids += part.ids_.size();
  reserve(starts_.size() + products, ids_.size() + ids);
  for (CatalogueCategories& part : parts) {
    append(part);
    part = CatalogueCategories();
  }
}

bool CatalogueCategories::holds(std::size_t product, std::int64_t category) const {
  const auto begin = ids_.begin() + starts_[product];
  const auto end = product + 1 < starts_.size() ? ids_.begin() + starts_[product + 1] : ids_.end();
  return std::find(begin, end, category) != end;
}

void StoredCatalogue::indexInParts(std::size_t count, const std::function<HomeData(std::size_t)>& productAt) {
  // Round after round of a few parts, each part on a thread into blocks of its own, appended in
  // order once the round is done: only one round's blocks are held beside the index.
  constexpr std::size_t kPart = 4000;
  constexpr std::size_t kPartsPerRound = 16;
  const std::size_t parts = (count + kPart - 1) / kPart;
  index_.reserve(count, 0);
  categories_.reserve(count, 0);
  for (std::size_t first = 0; first < parts; first += kPartsPerRound) {
    const std::size_t round = std::min(kPartsPerRound, parts - first);
    std::vector<CatalogueSearchIndex> texts(round);
    std::vector<CatalogueCategories> categories(round);
    inParallelParts(round, 1, 4, [&](std::size_t begin, std::size_t end) {
      for (std::size_t part = begin; part < end; ++part) {
        const std::size_t from = (first + part) * kPart;
        for (std::size_t i = from; i < std::min(count, from + kPart); ++i) {
          const HomeData product = productAt(i);
          texts[part].add(productSearchText(product));
          categories[part].add(product.categories);
        }
      }
    });
    for (std::size_t part = 0; part < round; ++part) {
      index_.append(texts[part]);
      categories_.append(categories[part]);
    }
  }
}

std::shared_ptr<const StoredCatalogue> StoredCatalogue::ofText(std::shared_ptr<const QuarnValue> value) {
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  if (!text || text->size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  // One pass: each product's place, search texts and categories, each part into blocks of its
  // own. A finished part goes at once into the run of parts just before it (one thread reads
  // consecutive parts), so only a few runs are held beside each other, and they are joined in
  // order at the end. Nothing else of the products is kept.
  auto catalogue = freedOnWorker(new StoredCatalogue());
  std::vector<std::uint32_t>& places = catalogue->places_;
  std::vector<CatalogueSearchIndex> texts;
  std::vector<CatalogueCategories> categories;
  constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
  std::vector<std::size_t> runEndingAt;  // for each finished part that ends a run, the run's first part
  std::mutex joining;
  const bool read = visitHomeListText(
      *text, ProductIds::mayLack,
      [&](std::size_t index, ListElementSpan span, HomeData& product) {
        const std::size_t part = index / kHomeListPart;
        places[index] = static_cast<std::uint32_t>(span.at);
        texts[part].add(productSearchText(product));
        categories[part].add(product.categories);
        if ((index + 1) % kHomeListPart != 0 && index + 1 != places.size()) return;
        std::lock_guard<std::mutex> lock(joining);
        std::size_t first = part;
        if (part > 0 && runEndingAt[part - 1] != kNoRun) {
          first = std::exchange(runEndingAt[part - 1], kNoRun);
          texts[first].append(texts[part]);
          categories[first].append(categories[part]);
          texts[part] = CatalogueSearchIndex();
          categories[part] = CatalogueCategories();
        }
        runEndingAt[part] = first;
      },
      [&](std::size_t count) {
        places.resize(count);
        texts.resize((count + kHomeListPart - 1) / kHomeListPart);
        categories.resize(texts.size());
        runEndingAt.assign(texts.size(), kNoRun);
      },
      HomeListKeeps::searchTexts);
  if (!read) return nullptr;
  catalogue->text_ = std::move(value);
  catalogue->index_.join(texts);
  catalogue->categories_.join(categories);
  return catalogue;
}

std::shared_ptr<const StoredCatalogue> StoredCatalogue::ofRecords(std::vector<HomeData> records) {
  auto catalogue = freedOnWorker(new StoredCatalogue());
  catalogue->indexInParts(records.size(), [&](std::size_t i) { return records[i]; });
  catalogue->records_ = std::move(records);
  return catalogue;
}

HomeData StoredCatalogue::product(std::size_t i) const {
  if (!records_.empty()) return records_.at(i);
  return readHomeListElementAt(*text_->getIf<std::string>(), places_.at(i));
}

std::vector<HomeData> StoredCatalogue::products() const {
  std::vector<HomeData> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back(product(i));
  return out;
}

}  // namespace till
