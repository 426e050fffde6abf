/*
 * Converts date-times between microseconds in memory and whole milliseconds in the box, with the
 * same range check both ways. Precision below a millisecond is lost on writing.
 */
#include "quarn/src/adapters/date_time_adapter.h"

#include <stdexcept>

#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/util/quarn_error.h"

namespace till {
namespace {

using Micros = std::chrono::microseconds;
using TimePoint = std::chrono::sys_time<Micros>;

// Whole milliseconds since the epoch, rounded toward minus infinity. A time the reader would
// refuse is refused here, before any byte is written: stored, it would fail every later open.
double flooredMillis(TimePoint t) {
  // Flooring also holds before the epoch: -1 microsecond becomes -1 ms, not 0.
  int64_t ms = std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
  if (ms < -format::kMaxDateTimeMillis || ms > format::kMaxDateTimeMillis) {
    throw QuarnError(
        "Cannot write a date-time outside -8640000000000000..8640000000000000 ms of the epoch: " +
        std::to_string(ms) + ".");
  }
  // Exact, because the range limit lies below 2^53.
  return static_cast<double>(ms);
}

TimePoint readTime(BinaryReaderImpl& reader) {
  int64_t ms = reader.readInt();
  if (ms < -format::kMaxDateTimeMillis || ms > format::kMaxDateTimeMillis) {
    throw std::out_of_range("Invalid value: Not in inclusive range -8640000000000000..8640000000000000: " +
                            std::to_string(ms));
  }
  // The range check has to come first: at the limit the product is 8.64e18, which still fits
  // int64_t.
  return TimePoint(Micros(ms * 1000));
}

// The value must hold one of these two types, as the second pointer is not tested.
TimePoint timeOf(const QuarnValue& value) {
  if (const auto* d = value.getIf<QuarnDateTime>()) return d->time;
  return value.getIf<DateTimeWithoutTZ>()->time;
}

}  // namespace

void DateTimeWithTimezoneAdapter::write(BinaryWriterImpl& writer, const QuarnValue& value) const {
  const auto* d = value.getIf<QuarnDateTime>();
  writer.writeDouble(flooredMillis(timeOf(value)));
  // A DateTimeWithoutTZ has no flag, so it is stored as false and read back as a non-UTC
  // QuarnDateTime.
  writer.writeBool(d ? d->isUtc : false);
}

QuarnValue DateTimeWithTimezoneAdapter::read(BinaryReaderImpl& reader) const {
  TimePoint t = readTime(reader);
  bool utc = reader.readBool();
  return QuarnValue(QuarnDateTime{t, utc});
}

// Drops isUtc: a QuarnDateTime written here comes back as a DateTimeWithoutTZ.
void DateTimeAdapter::write(BinaryWriterImpl& writer, const QuarnValue& value) const {
  writer.writeDouble(flooredMillis(timeOf(value)));
}

QuarnValue DateTimeAdapter::read(BinaryReaderImpl& reader) const {
  return QuarnValue(DateTimeWithoutTZ{readTime(reader)});
}

}  // namespace till
