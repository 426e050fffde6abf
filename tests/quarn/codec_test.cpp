// The typed value codec: golden byte table, round trips, what reading accepts and what
// writing refuses.

#include <cmath>
#include <limits>
#include <random>

#include "quarn/src/adapters/date_time_adapter.h"
#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/crypto/crc32.h"
#include "quarn/src/object/quarn_list_impl.h"
#include "quarn/src/util/utf8.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;
using std::chrono::microseconds;

namespace {

// Builds a date-time from microseconds since the epoch, with the UTC flag set. Negative values lie
// before 1970.
QuarnDateTime utcAtMicros(int64_t us) {
  return QuarnDateTime{std::chrono::sys_time<microseconds>(microseconds(us)), true};
}

// One row of the byte table: the value and its encoding as hex text, where spaces only help
// reading.
struct Golden {
  const char* name;
  QuarnValue value;
  const char* bytes;
};

// Each encoding starts with an id byte, and numbers are little-endian. Integers are stored as
// doubles: 1 gives 00 .. F0 3F. Counts take four bytes, but the lengths of box names and big
// integers take one. Typed lists (06 to 09) hold bare elements, while a general list (0A) repeats
// an id before each: [1, null] is 01 with eight bytes, then 00. Id 12 ends in a zone byte, 01 for
// UTC; id 10 has none.
const std::vector<Golden>& goldenValues() {
  static const std::vector<Golden> table = {
      {"null", QuarnValue(), "00"},
      {"int 1", QuarnValue(1), "01 00 00 00 00 00 00 F0 3F"},
      {"int -2", QuarnValue(-2), "01 00 00 00 00 00 00 00 C0"},
      {"double 1.5", QuarnValue(1.5), "02 00 00 00 00 00 00 F8 3F"},
      {"true", QuarnValue(true), "03 01"},
      {"false", QuarnValue(false), "03 00"},
      {"text abc", QuarnValue("abc"), "04 03 00 00 00 61 62 63"},
      {"text e-acute", QuarnValue("\xC3\xA9"), "04 02 00 00 00 C3 A9"},
      {"bytes 1 2", QuarnValue(QuarnValue::Bytes{1, 2}), "05 02 00 00 00 01 02"},
      {"empty int list", QuarnValue(QuarnValue::IntList{}), "06 00 00 00 00"},
      {"int list 1 2", QuarnValue(QuarnValue::IntList{1, 2}),
       "06 02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40"},
      {"double list 1.5", QuarnValue(QuarnValue::DoubleList{1.5}), "07 01 00 00 00 00 00 00 00 00 00 F8 3F"},
      {"bool list", QuarnValue(QuarnValue::BoolList{true, false}), "08 02 00 00 00 01 00"},
      {"text list a", QuarnValue(QuarnValue::StringList{"a"}), "09 01 00 00 00 01 00 00 00 61"},
      {"empty double list", QuarnValue(QuarnValue::DoubleList{}), "07 00 00 00 00"},
      {"empty list", QuarnValue(QuarnValue::List{}), "0A 00 00 00 00"},
      {"list 1 null", QuarnValue(QuarnValue::List{1, nullptr}),
       "0A 02 00 00 00 01 00 00 00 00 00 00 F0 3F 00"},
      {"empty map", QuarnValue(QuarnMap{}), "0B 00 00 00 00"},
      {"map a:1", QuarnValue(QuarnMap{{"a", 1}}),
       "0B 01 00 00 00 04 01 00 00 00 61 01 00 00 00 00 00 00 F0 3F"},
      {"object list", QuarnValue(QuarnListImpl{"other", {}}), "0C 00 00 00 00 05 6F 74 68 65 72"},
      {"UTC epoch", QuarnValue(utcAtMicros(0)), "12 00 00 00 00 00 00 00 00 01"},
      {"local 1000 ms", QuarnValue(QuarnDateTime{utcAtMicros(1000000).time, false}),
       "12 00 00 00 00 00 40 8F 40 00"},
      {"without zone 1000 ms", QuarnValue(DateTimeWithoutTZ{utcAtMicros(1000000).time}),
       "10 00 00 00 00 00 40 8F 40"},
      {"big int -12", QuarnValue(QuarnBigInt("-12")), "11 03 2D 31 32"},
  };
  return table;
}

}  // namespace

TEST(QuarnCodec, GoldenValuesEncodeAndDecodeByteForByte) {
  // The object-list row resolves against the process-wide engine's box "other".
  TempDir dir;
  QuarnImpl& engine = Quarn();
  engine.init(dir.path());
  // Writing an object list looks up its box, so "other" has to be open before the loop reaches
  // that row.
  auto other = test::await(engine.openBox("other"));
  for (const auto& g : goldenValues()) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(toHex(encodeValue(g.value)), toHex(hex(g.bytes)));
    QuarnValue back = decodeValue(hex(g.bytes));
    EXPECT_EQ(back, g.value);
    // The kind is checked apart from equality, so that the empty lists of ids 06, 07 and 0A cannot
    // pass for one another.
    EXPECT_EQ(back.kind(), g.value.kind());
    EXPECT_EQ(toHex(encodeValue(back)), toHex(hex(g.bytes))) << "written back under another id";
  }
  // The engine is shared by the whole process. Left open, this box would break
  // ObjectListsResolveOnlyAgainstAnOpenBox, which expects "other" to be closed when it starts.
  test::await(other->close());
}

// The integers here are ones a double holds exactly, such as 2^53 and -2^63, because integers are
// stored as doubles and others would come back rounded. The map also mixes text, integer and bool
// keys, and has an empty key and one with a zero byte inside.
TEST(QuarnCodec, NestedValuesKeepEveryKindThroughARoundTrip) {
  QuarnMap product{{"product_id", 17},
                   {"price", 2.5},
                   {"tags", QuarnValue::List{"a", nullptr, QuarnMap{{"deep", QuarnValue::List{}}}}},
                   {"big", std::numeric_limits<int64_t>::min()},
                   {"", ""},
                   {QuarnValue(std::string("nul\0inside", 10)), QuarnValue("\xE2\x82\xAC \xF0\x9F\x98\x80")},
                   {7, QuarnValue::IntList{-1, 9007199254740992}},
                   {true, QuarnValue::StringList{"", "x"}}};
  QuarnValue corpus(QuarnValue::List{product, QuarnMap{}, nullptr, QuarnValue::DoubleList{-0.0, 1e308}});
  QuarnValue back = decodeValue(encodeValue(corpus));
  EXPECT_EQ(back, corpus) << describeValue(back);
  // The integer list must come back as IntList and the mixed one as List: the id written for a
  // container decides its kind, not a look at its elements.
  EXPECT_EQ(back.asList()[0].asMap().find(7)->kind(), QuarnValue::Kind::IntList);
  EXPECT_EQ(back.asList()[0].asMap().find(QuarnValue("tags"))->kind(), QuarnValue::Kind::List);

  // NaN is unequal to itself, so it cannot be part of the corpus compared with == and is checked
  // on its own.
  double nan = std::nan("");
  QuarnValue nanBack = decodeValue(encodeValue(QuarnValue(nan)));
  EXPECT_TRUE(std::isnan(nanBack.asDouble()));
}

// An integer is read from a stored double, which can hold fractions and values beyond int64.
// Fractions are cut toward zero, so -1.9 gives -1, and values out of range stop at the nearest
// int64 limit. 2^63 is one above the maximum and gives the maximum.
TEST(QuarnCodec, ReadingIntegersTruncatesRoundsAndSaturates) {
  struct Case {
    double stored;
    int64_t expected;
  } cases[] = {
      {1.9, 1},
      {-1.9, -1},
      {9007199254740993.0, 9007199254740992},  // the nearest double of ...993
      {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
      {-1e300, std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Writes id 1 and a raw double by hand, since encoding an integer value could not produce 1.9
    // or 1e300.
    BinaryWriterImpl writer(Quarn());
    writer.writeByte(1);
    writer.writeDouble(c.stored);
    EXPECT_EQ(decodeValue(writer.toBytes()).asInt(), c.expected);
  }
  // 2^53 + 1 has no double of its own and is rounded to 2^53 when written, so the loss happens on
  // writing, not on reading.
  EXPECT_EQ(decodeValue(encodeValue(QuarnValue(int64_t{9007199254740993}))).asInt(), 9007199254740992);
  // The maximum, 2^63 - 1, is rounded up to 2^63 on writing. Saturation on reading brings it back,
  // so this value survives although the stored number differs.
  EXPECT_EQ(decodeValue(encodeValue(QuarnValue(std::numeric_limits<int64_t>::max()))).asInt(),
            std::numeric_limits<int64_t>::max());
  // Infinity is no integer at all and throws, unlike 1e300, which saturates.
  BinaryWriterImpl inf(Quarn());
  inf.writeByte(1);
  inf.writeDouble(INFINITY);
  EXPECT_THROW(decodeValue(inf.toBytes()), std::domain_error);
}

// Reading is wider than writing: a bool is any nonzero byte tried here, 02 or 05, though the
// writer gives 01. Such input must load as the plain value.
TEST(QuarnCodec, ReadingAcceptsWhatOtherWritersMayProduce) {
  EXPECT_EQ(decodeValue(hex("03 02")), QuarnValue(true));
  EXPECT_EQ(decodeValue(hex("08 02 00 00 00 05 00")), QuarnValue(QuarnValue::BoolList{true, false}));
  // A map key met twice keeps its first position and takes the later value.
  QuarnValue map =
      decodeValue(hex("0B 03 00 00 00  04 01 00 00 00 61 03 01  04 01 00 00 00 62 00  "
                      "04 01 00 00 00 61 03 00"));
  EXPECT_EQ(map, QuarnValue(QuarnMap{{"a", false}, {"b", nullptr}}));
  // Id 16 reads as a value without zone and is written back under 16.
  QuarnValue local = decodeValue(hex("10 00 00 00 00 00 40 8F 40"));
  EXPECT_EQ(local.kind(), QuarnValue::Kind::DateTimeWithoutTZ);
  EXPECT_EQ(toHex(encodeValue(local)), "10 00 00 00 00 00 40 8F 40");
  // Big integers are read in canonical form.
  EXPECT_EQ(decodeValue(hex("11 04 2D 30 30 37")), QuarnValue(QuarnBigInt("-7")));
}

// Microseconds are dropped by rounding down, also before the epoch: 1500 us becomes 1 ms, and -500
// us becomes -1 ms. Cutting toward zero would give 0 for the latter and move it to the other side
// of the epoch.
TEST(QuarnCodec, DateTimesAreStoredAsFlooredMilliseconds) {
  EXPECT_EQ(toHex(encodeValue(QuarnValue(utcAtMicros(1500)))),
            toHex(encodeValue(QuarnValue(utcAtMicros(1000)))));
  EXPECT_EQ(toHex(encodeValue(QuarnValue(utcAtMicros(-500)))),
            toHex(encodeValue(QuarnValue(utcAtMicros(-1000)))));
  EXPECT_EQ(decodeValue(encodeValue(QuarnValue(utcAtMicros(-500)))), QuarnValue(utcAtMicros(-1000)));
}

// A count is checked against the bytes that are left: a text announcing 5 bytes with one present
// fails, and so does a list announcing 4294967295 integers. Empty input fails at the id byte.
TEST(QuarnCodec, MalformedValuesFailWithTheirErrors) {
  struct Case {
    const char* name;
    const char* bytes;
    std::string message;
  } cases[] = {
      {"unknown id 13", "0D",
       "QuarnError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
      {"unknown id 255", "FF",
       "QuarnError: Cannot read, unknown typeId: 255. Did you forget to register an adapter?"},
      {"text count past the end", "04 05 00 00 00 61", "Not enough bytes available."},
      {"list count past the end", "0A 02 00 00 00 00", "Not enough bytes available."},
      {"int list count past the end", "06 FF FF FF FF 00", "Not enough bytes available."},
      {"empty", "", "Not enough bytes available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = hex(c.bytes);
    BinaryReaderImpl reader(b.data(), b.size(), Quarn());
    try {
      reader.read();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }

  // Sorts the outcome of one read into "range: ..." for out_of_range, "format" for
  // invalid_argument and "none" for success. Any other exception leaves the lambda and fails the
  // test.
  auto fails = [](const Bytes& b) -> std::string {
    try {
      BinaryReaderImpl reader(b.data(), b.size(), Quarn());
      reader.read();
    } catch (const std::out_of_range& e) {
      return std::string("range: ") + e.what();
    } catch (const std::invalid_argument& e) {
      return "format";
    }
    return "none";
  };
  // 8640000000000001 ms and one past the range on the other side.
  BinaryWriterImpl late(Quarn());
  // Id 18 is hex 12, the date-time with a zone byte, hence the third write. The limit is
  // 8640000000000000 ms on either side, and this is one more.
  late.writeByte(18);
  late.writeDouble(8640000000000001.0);
  late.writeByte(1);
  EXPECT_EQ(fails(late.toBytes()).substr(0, 6), "range:");
  // The limit itself is still readable. Id 16 carries no zone byte, so nothing follows the double.
  BinaryWriterImpl edge(Quarn());
  edge.writeByte(16);
  edge.writeDouble(-8640000000000000.0);
  EXPECT_EQ(fails(edge.toBytes()), "none");
  EXPECT_EQ(fails(hex("04 02 00 00 00 C3 28")), "format");           // broken sequence
  EXPECT_EQ(fails(hex("04 02 00 00 00 C0 80")), "format");           // overlong NUL
  EXPECT_EQ(fails(hex("04 03 00 00 00 ED A0 80")), "format");        // surrogate
  EXPECT_EQ(fails(hex("09 01 00 00 00 01 00 00 00 FF")), "format");  // in a text list
  EXPECT_EQ(fails(hex("11 03 31 32 61")), "format");                 // big int "12a"

  // A crafted file cannot nest deeper than the stack allows.
  Bytes deep;
  // Each round opens a list with one element, and that element is the next list. The closing 0 is
  // a null in the innermost one, so the input is well formed and only its depth of 1001 is
  // refused.
  for (int i = 0; i < 1001; ++i) deep.insert(deep.end(), {0x0A, 0x01, 0x00, 0x00, 0x00});
  deep.push_back(0);
  EXPECT_EQ(fails(deep).substr(0, 6), "range:");
}

// The writer has to be as strict as the reader: a value written but not readable would be lost.
// The refused lengths are one past the limit of 255 that a length byte can hold.
TEST(QuarnCodec, WritingRefusesWhatTheFormatCannotCarry) {
  std::string longName(256, 'b');
  QuarnValue deep;
  // Wraps the value 1001 times, one level more than the writer allows and the same depth as the
  // reading test uses.
  for (int i = 0; i < 1001; ++i) deep = QuarnValue(QuarnValue::List{deep});
  struct Case {
    const char* name;
    QuarnValue value;
    std::string message;
  } cases[] = {
      {"invalid UTF-8 text", QuarnValue("\xFF"), "QuarnError: Cannot write text that is not valid UTF-8."},
      {"invalid UTF-8 in a text list", QuarnValue(QuarnValue::StringList{"ok", "\xC3"}),
       "QuarnError: Cannot write text that is not valid UTF-8."},
      {"invalid UTF-8 map key", QuarnValue(QuarnMap{{"\xED\xA0\x80", 1}}),
       "QuarnError: Cannot write text that is not valid UTF-8."},
      {"big int of 256 characters", QuarnValue(QuarnBigInt(std::string(256, '9'))),
       "QuarnError: Cannot write a BigInt of more than 255 characters."},
      {"object-list box name of 256 characters", QuarnValue(QuarnListImpl{longName, {}}),
       "QuarnError: Cannot write an object list whose box name is longer than 255 characters or holds a "
       "character "
       "above U+00FF."},
      {"object-list box name above Latin-1", QuarnValue(QuarnListImpl{"\xC4\x80", {}}),
       "QuarnError: Cannot write an object list whose box name is longer than 255 characters or holds a "
       "character "
       "above U+00FF."},
      {"nesting beyond 1000", deep, "QuarnError: Cannot write a value nested deeper than 1000 levels."},
      // The reader refuses these, so a stored one would fail every later open.
      {"date-time 1 ms past the range", QuarnValue(utcAtMicros(8640000000000001000)),
       "QuarnError: Cannot write a date-time outside -8640000000000000..8640000000000000 ms of the epoch: "
       "8640000000000001."},
      {"date-time without zone before the range",
       QuarnValue(DateTimeWithoutTZ{utcAtMicros(-8640000000000000001).time}),
       "QuarnError: Cannot write a date-time outside -8640000000000000..8640000000000000 ms of the epoch: "
       "-8640000000000001."},
  };
  // For the date-times, the check works on floored milliseconds. The early one is a single
  // microsecond before the range, floors to -8640000000000001 ms and is refused under that number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      encodeValue(c.value);
      ADD_FAILURE() << "written";
    } catch (const QuarnError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }

  // Date-times are written through a registered adapter, not by the codec itself. With an empty
  // registry the writer finds none and names the missing type.
  TypeRegistryImpl bare;
  BinaryWriterImpl writer(bare);
  try {
    writer.write(QuarnValue(utcAtMicros(0)));
    ADD_FAILURE() << "written";
  } catch (const QuarnError& e) {
    EXPECT_STREQ(e.what(),
                 "QuarnError: Cannot write, unknown type: DateTime. Did you forget to register an adapter?");
  }
}

// Registering goes by two keys, the kind of value served and the type id, and both must stay
// consistent when an adapter takes over an id already in use.
TEST(QuarnCodec, RegistryRefusesCodecIdsAndReplacesInPlace) {
  struct Fixed : TypeAdapter {
    explicit Fixed(int id) : id(id) {}
    int id;
    int typeId() const override { return id; }
    void write(BinaryWriterImpl& w, const QuarnValue&) const override { w.writeByte(0xAB); }
    QuarnValue read(BinaryReaderImpl&) const override { return QuarnValue("fixed"); }
  };
  TypeRegistryImpl registry;
  // Id 12 already belongs to object lists in the codec, and 256 does not fit the single id byte.
  // Both are refused and leave nothing registered.
  EXPECT_THROW(registry.registerAdapter(QuarnValue::Kind::BigInt, std::make_shared<Fixed>(12)), QuarnError);
  EXPECT_THROW(registry.registerAdapter(QuarnValue::Kind::BigInt, std::make_shared<Fixed>(256)), QuarnError);
  registry.registerAdapter(QuarnValue::Kind::DateTime, std::make_shared<DateTimeWithTimezoneAdapter>());
  // A date-time without zone falls back to the date-time adapter when it has none of its own.
  EXPECT_EQ(registry.findAdapterForValue(QuarnValue(DateTimeWithoutTZ{}))->typeId, 18);
  registry.registerAdapter(QuarnValue::Kind::DateTimeWithoutTZ, std::make_shared<DateTimeAdapter>());
  EXPECT_EQ(registry.findAdapterForValue(QuarnValue(DateTimeWithoutTZ{}))->typeId, 16);
  // Takes id 18 over from the date-time adapter. The id now serves BigInt, and DateTime is left
  // with no adapter at all, rather than with one whose bytes would be read back as another kind.
  registry.registerAdapter(QuarnValue::Kind::BigInt, std::make_shared<Fixed>(18));
  EXPECT_EQ(registry.findAdapterForTypeId(18)->served, QuarnValue::Kind::BigInt);
  EXPECT_EQ(registry.findAdapterForValue(QuarnValue(utcAtMicros(0))), nullptr);
  EXPECT_EQ(registry.findAdapterForTypeId(17), nullptr);
}

TEST(QuarnCodec, ObjectListsResolveOnlyAgainstAnOpenBox) {
  TempDir dir;
  Quarn().init(dir.path());
  // Reading never resolves: the box need not be open.
  QuarnValue list = decodeValue(hex("0C 01 00 00 00 05 6F 74 68 65 72 01 01 6B"));
  const auto& impl = *list.getIf<QuarnListImpl>();
  EXPECT_EQ(impl.boxName, "other");
  EXPECT_EQ(impl.keys, std::vector<QuarnKey>{QuarnKey("k")});
  try {
    quarnListDelegate(impl);
    ADD_FAILURE() << "resolved";
  } catch (const QuarnError& e) {
    EXPECT_STREQ(e.what(), "QuarnError: To use this list, you have to open the box \"other\" first.");
  }
  // Writing does resolve the list, unlike reading, so it fails for the same reason as the call
  // above.
  EXPECT_THROW(encodeValue(list), QuarnError);

  // Opened as "Other" and found as "other", since box names are case-folded.
  auto other = test::await(Quarn().openBox("Other"));
  // Keys that are gone resolve to nothing: written with count 0, the name and no keys.
  EXPECT_TRUE(quarnListDelegate(impl).empty());
  EXPECT_EQ(toHex(encodeValue(list)), "0C 00 00 00 00 05 6F 74 68 65 72");
  // A held key does not hold a stored object (this system has none).
  test::await(other->put("k", 1));
  // The list still carries its key after the write above, and an earlier empty result is not kept.
  // Now that "k" holds the integer 1, resolving finds it and refuses it.
  EXPECT_THROW(quarnListDelegate(impl), std::invalid_argument);
  test::await(other->close());
}

TEST(QuarnCodec, Crc32MatchesTheBitwiseDefinition) {
  const std::string check = "123456789";
  // The published check value of CRC-32 for the digits 1 to 9. It ties the reference below, which
  // is compared with compute, to the standard.
  EXPECT_EQ(Crc32::compute(reinterpret_cast<const uint8_t*>(check.data()), 0, check.size()), 0xCBF43926u);
  // The slow reference: one bit at a time, with the reflected polynomial, a start value of all
  // ones and a final inversion.
  auto bitwise = [](const uint8_t* p, std::size_t n) {
    uint32_t r = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
      r ^= p[i];
      for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return ~r;
  };
  // A fixed seed gives the same bytes on each run, so a failing start and length can be repeated.
  std::mt19937 rng(7);
  Bytes data(200000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // Short runs go through the tables, long ones through the folding: every length around the
  // edges of both.
  for (std::size_t start : {0, 1, 3}) {
    for (std::size_t n = 0; n < 300; ++n) {
      ASSERT_EQ(Crc32::compute(data.data(), start, n), bitwise(data.data() + start, n)) << start << " " << n;
    }
  }
  // Lengths just off round sizes leave a remainder after the wide steps. 199999 bytes from start 1
  // end exactly at the end of the data.
  for (std::size_t n : {1000, 4096, 65537, 199999}) {
    ASSERT_EQ(Crc32::compute(data.data(), 1, n), bitwise(data.data() + 1, n)) << n;
  }
  // Zero bytes would leave a register that started at 0 unchanged, so this run depends on the
  // all-ones start being carried into the long path.
  Bytes zeros(1000, 0);
  EXPECT_EQ(Crc32::compute(zeros.data(), 0, zeros.size()), bitwise(zeros.data(), zeros.size()));
}

// Texts are checked in steps of 64 and 16 bytes with a last overlapping step: a bad sequence
// (or a good multi-byte one) at every place of texts around those edges.
TEST(QuarnCodec, Utf8CheckFindsTheFirstBadByteWhereverItIs) {
  struct Sequence {
    const char* name;
    std::string bytes;
    bool valid;
  } sequences[] = {
      {"two bytes", "\xC3\xA9", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"a lone continuation byte", "\x80", false},
      {"a byte never in UTF-8", "\xFF", false},
      {"an overlong form", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
  };
  for (const auto& q : sequences) {
    for (std::size_t length : {0, 1, 7, 15, 16, 17, 31, 63, 64, 65, 79, 80, 81, 127, 128, 150}) {
      // Includes at == length, where the sequence ends the text, so the last overlapping step is
      // tested with it too.
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'a');
        text.insert(at, q.bytes);
        SCOPED_TRACE(std::string(q.name) + " at " + std::to_string(at) + " of " + std::to_string(length));
        ASSERT_EQ(utf8::isValid(text), q.valid);
        if (!q.valid) {
          // The reported offset must be the first byte of the bad sequence, also for the overlong
          // form and the surrogate, and also when an earlier block of the text was accepted whole.
          try {
            utf8::requireValid(text);
            FAIL() << "accepted";
          } catch (const std::invalid_argument& e) {
            ASSERT_EQ(std::string(e.what()),
                      "FormatException: Invalid UTF-8 byte (at offset " + std::to_string(at) + ")");
          }
        }
      }
    }
  }
  // A sequence cut short by the text's end.
  for (std::size_t length : {0, 15, 16, 63, 64, 100}) {
    std::string text = std::string(length, 'a') + "\xE2\x82";
    EXPECT_FALSE(utf8::isValid(text)) << length;
  }
}

// The largest integer key still sorts before the empty text, and texts compare by unit, so "10"
// comes before "2". In the last pair U+10000 starts with unit D800, below FFFF, although its first
// UTF-8 byte F0 is above EF: comparing bytes would reverse the order.
TEST(QuarnCodec, KeysOrderIntegersFirstThenTextsByUtf16Units) {
  struct Case {
    QuarnKey a, b;
  } ascending[] = {
      {QuarnKey(2), QuarnKey(10)},
      {QuarnKey("10"), QuarnKey("2")},
      {QuarnKey("ab"), QuarnKey("abc")},
      {QuarnKey(4294967295), QuarnKey("")},
      {QuarnKey("a\xC3\xA9"), QuarnKey("a\xE2\x82\xAC")},
      // UTF-16 puts a supplementary character (surrogates D800..) before U+FFFF.
      {QuarnKey("\xF0\x90\x80\x80"), QuarnKey("\xEF\xBF\xBF")},
  };
  for (const auto& c : ascending) {
    SCOPED_TRACE(describeKey(c.a) + " < " + describeKey(c.b));
    EXPECT_LT(defaultKeyComparator(c.a, c.b), 0);
    // Checks the swapped pair and a key against itself as well, because a sorted index needs a
    // comparator that agrees with itself in both directions.
    EXPECT_GT(defaultKeyComparator(c.b, c.a), 0);
    EXPECT_EQ(defaultKeyComparator(c.a, c.a), 0);
  }
}
