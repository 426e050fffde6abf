#include "screens/pos_printer_screen/service/esc_pos_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace till {
namespace {

constexpr double kPaperDots = 372;
constexpr std::size_t kLineChars = 32;
constexpr double kCharDots = 11.625;  // 372 / 32, exact in binary
constexpr int kGridUnits = kReceiptGridUnits;
constexpr double kColumnGap = 5;

// The next code point of UTF-8 text, or -1 for a broken sequence (one byte is used up).
long nextCodePoint(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
  static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
  long cp = lead & (0x3F >> extra);
  bool good = extra > 0;
  for (int k = 1; good && k <= extra; ++k) {
    good = i + k < s.size() && (byte(i + k) & 0xC0) == 0x80;
    if (good) cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (!good || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += extra + 1;
  return cp;
}

// The byte of a code point, or -1 when Latin-1 has none.
int receiptByte(long cp) {
  switch (cp) {
    case 0x2019:
    case 0x00B4:
      return 0x27;
    case 0x00BB:
      return 0x22;
    case 0x2022:
      return 0x2E;
    default:
      break;
  }
  if (cp < 0 || cp > 0xFF) return -1;
  // No text may carry a printer command: C0, DEL and the C1 range (which Latin-1 leaves to
  // controls, and printers may take as such) print as blanks.
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return 0x20;
  return static_cast<int>(cp);
}

struct Span {
  double start, end;
  std::size_t capacity;
};

Span spanOf(int startUnit, int width) {
  double start = startUnit == 0 ? 0 : kPaperDots * startUnit / kGridUnits - 1;
  double end = (kPaperDots * (startUnit + width) / kGridUnits - 1) - kColumnGap;
  return {start, end, static_cast<std::size_t>(std::floor((end - start) / kCharDots))};
}

int positionOf(const Span& span, Align align, std::size_t n) {
  double chars = static_cast<double>(n) * kCharDots;
  double pos = align == Align::left    ? span.start
               : align == Align::right ? span.end - chars
                                       : span.start + (span.end - span.start) / 2 - chars / 2;
  return static_cast<int>(std::round(std::max(0.0, pos)));  // halves away from zero
}

// Printer bytes broken into lines of at most `width` bytes, at spaces where the next word
// fits on a line (a word longer than a line fills the current one and is cut); at most
// maxLines lines, the last ending in "..." when the text goes on.
std::vector<std::string> wrapToLines(std::string_view bytes, std::size_t width,
                                     std::size_t maxLines = kReceiptMaxLines) {
  if (width == 0) return {std::string(bytes)};
  std::vector<std::string> lines;
  std::string line;
  bool atBreak = false;  // spaces where a line broke are dropped
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    line.clear();
    atBreak = true;
  };
  if (bytes.size() <= width) return {std::string(bytes)};  // kept whole, its spaces too
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t j = bytes.find_first_not_of(' ', i);
    if (j == std::string_view::npos) j = bytes.size();
    if (j > i) {
      if (!atBreak) {
        if (line.size() + (j - i) < width)
          line.append(bytes.substr(i, j - i));
        else
          endLine();
      }
      i = j;
      continue;
    }
    j = std::min(bytes.find(' ', i), bytes.size());
    std::string_view word = bytes.substr(i, j - i);
    if (!line.empty() && line.size() + word.size() > width && word.size() <= width) endLine();
    while (line.size() + word.size() > width) {
      const std::size_t take = width - line.size();
      line.append(word.substr(0, take));
      word.remove_prefix(take);
      endLine();
    }
    line.append(word);
    atBreak = false;
    i = j;
  }
  if (!line.empty() || lines.empty()) endLine();
  if (lines.size() > maxLines && width >= 3) {
    lines.resize(maxLines);
    std::string& last = lines.back();
    if (last.size() > width - 3) last.resize(width - 3);
    last += "...";
  }
  return lines;
}

}  // namespace

std::size_t columnCapacity(int startUnit, int width) { return spanOf(startUnit, width).capacity; }

std::string receiptText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    int b = receiptByte(nextCodePoint(utf8, i));
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

bool fitsReceipt(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    if (receiptByte(nextCodePoint(utf8, i)) < 0) return false;
  }
  return true;
}

void EscPosWriter::append(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void EscPosWriter::append(std::string_view bytes) {
  for (char c : bytes) bytes_.push_back(static_cast<std::uint8_t>(c));
}

void EscPosWriter::styleFor(const ReceiptStyle& want) {
  if (want.align != tracked_.align)
    append({0x1B, 0x61, static_cast<std::uint8_t>('0' + static_cast<int>(want.align))});
  if (want.bold != tracked_.bold) append({0x1B, 0x45, static_cast<std::uint8_t>(want.bold ? 1 : 0)});
  if (want.doubleHeight != tracked_.doubleHeight)
    append({0x1D, 0x21, static_cast<std::uint8_t>(want.doubleHeight ? 1 : 0)});
  tracked_ = want;
  append({0x1C, 0x2E});  // double-byte character mode off
}

void EscPosWriter::position(int dots) {
  append({0x1B, 0x24, static_cast<std::uint8_t>(dots & 0xFF), static_cast<std::uint8_t>(dots >> 8)});
}

void EscPosWriter::text(std::string_view utf8, ReceiptStyle style) {
  position(0);
  styleFor(style);
  // A full line wraps on the printer by itself; a shorter one ends where its next word would
  // not fit.
  const std::vector<std::string> lines = wrapToLines(receiptText(utf8), kLineChars);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    append(lines[i]);
    if (i + 1 < lines.size() && lines[i].size() < kLineChars) append({0x0A});
  }
  append({0x0A});
}

void EscPosWriter::row(const std::vector<ReceiptColumn>& columns) {
  int total = 0;
  for (const ReceiptColumn& c : columns) total += c.width;
  if (total != kGridUnits) throw ReceiptError("Total columns width must be equal to 12");

  std::vector<std::vector<std::string>> lines;
  std::size_t rows = 0;
  int startUnit = 0;
  for (const ReceiptColumn& c : columns) {
    lines.push_back(wrapToLines(receiptText(c.text), spanOf(startUnit, c.width).capacity, c.maxLines));
    rows = std::max(rows, lines.back().size());
    startUnit += c.width;
  }
  // Continuation rows carry the columns that go on; the others print empty.
  for (std::size_t r = 0; r < rows; ++r) {
    startUnit = 0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      Span span = spanOf(startUnit, columns[k].width);
      const std::string piece = r < lines[k].size() ? lines[k][r] : std::string();
      position(positionOf(span, columns[k].style.align, piece.size()));
      styleFor(columns[k].style);
      append(piece);
      startUnit += columns[k].width;
    }
    append({0x0A});
  }
}

void EscPosWriter::rule() { text(std::string(kLineChars, '-')); }

void EscPosWriter::feed(int lines) { append({0x1B, 0x64, static_cast<std::uint8_t>(lines)}); }

void EscPosWriter::cut() { append({0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}); }

void EscPosWriter::picture(const ReceiptPicture& picture) {
  styleFor({Align::centre, false, false});
  append({0x1B, 0x33, 0x00});  // line spacing 0: the bands touch
  for (int top = 0; top < picture.height; top += 24) {
    append({0x1B, 0x2A, 0x21, static_cast<std::uint8_t>(picture.width & 0xFF),
            static_cast<std::uint8_t>(picture.width >> 8)});
    for (int x = 0; x < picture.width; ++x) {
      for (int j = 0; j < 3; ++j) {
        std::uint8_t b = 0;
        for (int k = 0; k < 8; ++k) {
          int y = top + 8 * j + k;  // rows below the picture print nothing
          if (y < picture.height && picture.dot(x, y)) b |= static_cast<std::uint8_t>(0x80 >> k);
        }
        bytes_.push_back(b);
      }
    }
    append({0x0A});
  }
  append({0x1B, 0x32});
}

}  // namespace till
