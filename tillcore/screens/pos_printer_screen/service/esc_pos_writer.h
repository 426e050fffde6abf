#pragma once
// EscPosWriter: the bytes of a receipt for a 58 mm ESC/POS printer (372 dots, 32 characters of
// 11.625 dots a line, a grid of 12 units, 5 dots free at the right end of each column), with
// Latin-1 text. No initialisation and no code page is ever sent: the style the printer is in
// is tracked from the default (left, not bold, normal height) across the whole receipt, and
// only its changes are written.
//
// Texts come in as UTF-8 from the server and the cashier; receiptText() makes them bytes the
// printer prints and never obeys: controls become blanks, characters Latin-1 lacks become "?".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace till {

using ReceiptBytes = std::vector<std::uint8_t>;

enum class Align { left, centre, right };

struct ReceiptStyle {
  Align align = Align::left;
  bool bold = false;
  bool doubleHeight = false;
  bool operator==(const ReceiptStyle&) const = default;
};

// A text prints on at most this many lines; what is longer ends in "...".
inline constexpr std::size_t kReceiptMaxLines = 3;

struct ReceiptColumn {
  std::string text;  // UTF-8
  int width = 0;     // grid units; the widths of a row add up to 12
  ReceiptStyle style;
  std::size_t maxLines = kReceiptMaxLines;  // what is longer ends in "..."
};

// A receipt that cannot be made (a row whose widths do not add up to 12).
struct ReceiptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A 1-bit picture, row by row, true where a dot prints.
struct ReceiptPicture {
  int width = 0;
  int height = 0;
  std::vector<bool> dots;  // width × height
  bool dot(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x]; }
};

// ’ and ´ become ', » becomes ", • becomes "."; C0 controls, DEL and C1 controls (U+0080 to
// U+009F) become blanks; every other character up to U+00FF is its Latin-1 byte, anything
// above (and broken UTF-8) "?".
std::string receiptText(std::string_view utf8);
// Whether every character of the text has a Latin-1 byte (after the replacements above).
bool fitsReceipt(std::string_view utf8);

// The units of the column grid.
inline constexpr int kReceiptGridUnits = 12;

// How many characters a column of `width` units starting at `startUnit` holds on one line.
std::size_t columnCapacity(int startUnit, int width);

class EscPosWriter {
 public:
  // A line over the full width; the printer wraps what is longer than 32 characters.
  void text(std::string_view utf8, ReceiptStyle style = {});
  // Columns at their grid positions; a text longer than its column goes on in the same
  // column of continuation rows, the other columns of those rows empty.
  void row(const std::vector<ReceiptColumn>& columns);
  // 32 "-" in the default style.
  void rule();
  void feed(int lines);
  // Five line feeds, then a full cut.
  void cut();
  // A column-format bit image, 24 dots a band, centred.
  void picture(const ReceiptPicture& picture);

  const ReceiptBytes& bytes() const { return bytes_; }

 private:
  void styleFor(const ReceiptStyle& want);
  void position(int dots);
  void append(std::initializer_list<std::uint8_t> bytes);
  void append(std::string_view bytes);

  ReceiptStyle tracked_;
  ReceiptBytes bytes_;
};

}  // namespace till
