#pragma once
// The receipt's logo: a picture file scaled to 150 × 150 (nearest neighbour, aspect not
// kept), laid on white, a dot wherever its grey value is below 128, padded with blank rows to
// whole 24-dot bands (168 rows).

#include <optional>
#include <string>

#include "screens/pos_printer_screen/service/esc_pos_writer.h"

namespace till {

// Nothing when the file cannot be read or decoded (console "Error loading logo: " and why).
std::optional<ReceiptPicture> loadReceiptLogo(const std::string& path);

}  // namespace till
