/*
 * Builds a fresh calendar and formatter for each call, hands the calendar to the formatter and
 * returns the result as UTF-8.
 */
#include "platform/date_format.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace till {

std::string formatDate(std::int64_t epochMs, std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale("en_US");
  // ICU caches its default zone at first use; ask the host each time so a changed TZ counts.
  auto* calendar = new icu::GregorianCalendar(icu::TimeZone::detectHostTimeZone(), locale, status);
  // Owns the calendar until the formatter adopts it, so the throws in between free it.
  std::unique_ptr<icu::Calendar> ownedCalendar(calendar);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot create a calendar");
  calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
  icu::SimpleDateFormat format(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      locale, status);
  // ICU calls do nothing once status holds a failure, so this check also covers the calendar
  // change above.
  if (U_FAILURE(status)) throw std::runtime_error("Invalid date pattern: " + std::string(pattern));
  format.adoptCalendar(ownedCalendar.release());
  icu::UnicodeString out;
  format.format(static_cast<UDate>(epochMs), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace till
