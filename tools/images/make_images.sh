#!/usr/bin/env bash
# Draws the application's own pictures into assets/images with ImageMagick. The PNGs are
# committed; run this again only to change them.
set -euo pipefail
out=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/assets/images
teal='#0f7c7a'
grey='#6b7280'
cd "$out"

icon() {  # icon <name> <colour> <draw...>: a 96 px glyph on transparent ground
  local name=$1 colour=$2
  shift 2
  convert -size 96x96 xc:none -fill none -stroke "$colour" -strokewidth 7 "$@" "$name.png"
}

icon new_sale_icon "$teal" -draw "roundrectangle 14,24 82,78 8,8" -draw "line 30,40 66,40" -draw "line 30,56 54,56"
icon hold_icon "$teal" -draw "circle 48,48 48,14" -draw "line 40,34 40,62" -draw "line 56,34 56,62"
icon order_icon "$teal" -draw "roundrectangle 22,12 74,84 6,6" -draw "line 34,32 62,32" -draw "line 34,48 62,48" -draw "line 34,64 52,64"
icon more_icon "$teal" -fill "$teal" -draw "circle 22,48 22,41" -draw "circle 48,48 48,41" -draw "circle 74,48 74,41"
icon search_icon "$grey" -draw "circle 42,42 42,20" -draw "line 58,58 80,80"
icon printer "$teal" -draw "rectangle 28,14 68,34" -draw "roundrectangle 12,34 84,68 6,6" -draw "rectangle 28,56 68,84"
icon cashier "$teal" -draw "roundrectangle 12,40 84,82 6,6" -draw "rectangle 30,14 66,40" -draw "line 24,60 72,60"
icon user-group "$teal" -draw "circle 34,34 34,20" -draw "circle 64,38 64,26" -draw "arc 10,56 58,100 180,360" -draw "arc 46,60 86,100 180,360"
icon user-circle "$grey" -draw "circle 48,48 48,10" -draw "circle 48,38 48,26" -draw "arc 24,58 72,100 200,340"
icon reset "$teal" -draw "arc 16,16 80,80 40,320" -fill "$teal" -draw "polygon 72,20 84,44 60,42"
# A crescent: a disc with a second disc cut out of it.
convert -size 96x96 xc:none -fill "$teal" -draw "circle 46,50 46,16" \
  \( -size 96x96 xc:none -fill black -draw "circle 62,38 62,14" \) -compose DstOut -composite moon.png
icon logout_icon "$teal" -draw "line 50,16 18,16" -draw "line 18,16 18,80" -draw "line 18,80 50,80" -draw "line 40,48 84,48" -draw "line 70,34 84,48" -draw "line 84,48 70,62"
icon add_user_icon "$teal" -draw "circle 38,34 38,18" -draw "arc 10,58 66,110 180,360" -draw "line 70,30 70,62" -draw "line 54,46 86,46"
icon delete_icon "$teal" -draw "line 16,24 80,24" -draw "line 38,24 40,12" -draw "line 40,12 56,12" -draw "line 56,12 58,24" \
  -draw "line 24,24 30,84" -draw "line 30,84 66,84" -draw "line 66,84 72,24" -draw "line 40,38 41,70" -draw "line 56,38 55,70"
icon placeholder_icon "$grey" -draw "roundrectangle 10,18 86,78 8,8" -draw "polyline 16,70 38,46 54,62 66,52 84,70" \
  -fill "$grey" -draw "circle 66,34 66,28"

empty() {  # the picture shown when a list is empty
  convert -size 240x200 xc:none -fill none -stroke "$1" -strokewidth 8 \
    -draw "roundrectangle 50,40 190,170 14,14" -draw "line 80,80 160,80" -draw "line 80,110 140,110" \
    -draw "line 80,140 120,140" "$2.png"
}
empty "$grey" emptyIcon
empty '#cbd5e1' emptyIconDark

# Backgrounds: the splash picture and the sign-in background.
convert -size 1200x900 gradient:'#12a19e'-'#0b5553' -gravity center \
  \( logo.png -resize 280x280 \) -composite splash_screen2.png
convert -size 1200x900 gradient:'#e6f4f3'-'#b9e0dd' loginbackground.png

# Checkout: the finished sale's check mark, the two payment tiles' icons and the gateways'
# small badges (our own lettering, not the payment services' marks).
convert -size 220x220 xc:none -fill '#10B981' -draw "circle 110,110 110,8" -fill none -stroke white \
  -strokewidth 18 -draw "stroke-linejoin round stroke-linecap round polyline 62,114 96,148 160,80" check.png
convert -size 96x96 xc:none -fill none -stroke '#10B981' -strokewidth 6 -draw "roundrectangle 8,26 88,70 6,6" \
  -draw "circle 48,48 48,36" -fill '#10B981' -stroke none -draw "circle 20,48 20,44" -draw "circle 76,48 76,44" cash.png
convert -size 96x96 xc:none -fill none -stroke '#6366F1' -strokewidth 6 -draw "roundrectangle 8,20 88,76 8,8" \
  -fill '#6366F1' -stroke none -draw "rectangle 8,32 88,44" -draw "roundrectangle 18,58 44,66 3,3" card.png
badge() {  # badge <name> <colour> <text>: a small rounded badge with white lettering
  convert -size 120x48 xc:none -fill "$2" -draw "roundrectangle 0,0 119,47 10,10" -fill white \
    -font DejaVu-Sans-Bold -pointsize 22 -gravity center -annotate +0+0 "$3" "$1.png"
}
badge payuu '#16a34a' 'PayU'
badge paypal '#1d4ed8' 'Pay P'
badge stripee '#635bff' 'Stripe'
badge goggle '#374151' 'G Pay'
# One-colour glyphs of the checkout screens (painted in the text colour where they show).
icon wallet_icon "$teal" -draw "roundrectangle 12,24 84,80 8,8" -draw "line 20,24 64,12" -draw "roundrectangle 58,44 84,62 4,4"
icon qr_icon "$teal" -draw "rectangle 14,14 40,40" -draw "rectangle 56,14 82,40" -draw "rectangle 14,56 40,82" \
  -fill "$teal" -draw "rectangle 58,58 66,66" -draw "rectangle 72,72 82,82" -draw "rectangle 72,56 82,62"
icon till_icon "$teal" -draw "roundrectangle 12,44 84,84 6,6" -draw "rectangle 26,14 70,44" -draw "line 34,28 62,28" -draw "line 26,64 70,64"
icon note_icon "$teal" -draw "roundrectangle 18,12 78,84 6,6" -draw "line 30,32 66,32" -draw "line 30,48 66,48" -draw "line 30,64 52,64"
icon bag_icon "$teal" -draw "roundrectangle 14,32 82,86 8,8" -draw "arc 32,10 64,50 180,360"

# The selling page: bar-code button, the two tab icons, the variable-product mark and the
# picture shown while a product's picture loads or when it has none.
icon bar_code_icon "$teal" -draw "line 16,20 16,76" -draw "line 28,20 28,76" -draw "line 44,20 44,76" \
  -draw "line 54,20 54,76" -draw "line 68,20 68,76" -draw "line 80,20 80,76"
icon product_icon "$teal" -draw "polygon 48,12 82,30 82,68 48,86 14,68 14,30" -draw "line 14,30 48,48" \
  -draw "line 82,30 48,48" -draw "line 48,48 48,86"
icon category_icon "$teal" -draw "roundrectangle 14,14 42,42 4,4" -draw "roundrectangle 54,14 82,42 4,4" \
  -draw "roundrectangle 14,54 42,82 4,4" -draw "roundrectangle 54,54 82,82 4,4"
icon configurable_icon "$teal" -draw "line 16,28 80,28" -draw "line 16,48 80,48" -draw "line 16,68 80,68" \
  -fill "$teal" -draw "circle 34,28 34,21" -draw "circle 62,48 62,41" -draw "circle 42,68 42,61"
convert -size 320x240 xc:'#eef2f3' -fill none -stroke "$grey" -strokewidth 8 \
  -draw "roundrectangle 90,60 230,180 10,10" -draw "polyline 100,170 140,120 170,150 190,132 220,170" \
  -fill "$grey" -draw "circle 196,92 196,82" placeholder.png
