// Frames: the golden frames, key encodings, and how a file image is parsed into frames.

#include <set>
#include <thread>

#include "quarn/src/binary/binary_reader_impl.h"
#include "quarn/src/binary/binary_writer_impl.h"
#include "quarn/src/binary/box_format.h"
#include "quarn/src/binary/frame_helper.h"
#include "quarn/src/binary/frame_slab.h"
#include "quarn/src/box/keystore.h"
#include "quarn/src/crypto/crc32.h"
#include "quarn_test_support.h"

using namespace till;
using namespace till::test;

namespace {

Bytes fixtureBytes(const std::string& name) { return fileBytes(fixture("quarn/" + name)); }

// The zero passed to readFrame is the position the frame is taken to start at, and the golden test
// expects it back as the offset. Callers check the pointer before use, and they go on using the
// frame after the byte buffer, often a temporary, is gone.
FramePtr readOne(const Bytes& bytes) {
  BinaryReaderImpl reader(bytes.data(), bytes.size(), Quarn());
  return reader.readFrame(0);
}

// A frame with a correct length and CRC around arbitrary content (kind, key, value, slack).
Bytes craftFrame(const Bytes& content) {
  // Four bytes are held open for the length, which counts itself and the checksum: empty content
  // gives 4 + 0 + 4 = 8. The length has to be filled in before the checksum is computed, because
  // the checksum covers the length field too. Both are stored lowest byte first.
  Bytes b = hex("00 00 00 00");
  b.insert(b.end(), content.begin(), content.end());
  uint32_t length = static_cast<uint32_t>(b.size() + 4);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(length >> (8 * i));
  uint32_t crc = Crc32::compute(b.data(), 0, b.size());
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return b;
}

// The result is -1 when the whole image was read, otherwise the offset of the first frame that is
// not intact. The keys are those of the frames kept before that point.
struct Parsed {
  int64_t result;
  std::vector<std::string> keys;
};

Parsed parse(const Bytes& image) {
  Keystore keystore(nullptr);
  // The braces run the parse first, which fills the keystore as a side effect; only then can the
  // loop below collect the keys.
  Parsed p{FrameHelper::framesFromBytes(image.data(), image.size(), keystore, Quarn()), {}};
  for (const auto& f : keystore.frames()) p.keys.push_back(describeKey(f->key));
  return p;
}

}  // namespace

TEST(QuarnFrame, GoldenFramesEncodeAndDecodeByteForByte) {
  struct Case {
    const char* fixture;
    Frame frame;
  } cases[] = {
      {"delete_abc.frame", Frame::deletedFrame("abc", 13)},
      {"null_abc.frame", Frame("abc", QuarnValue(), 14)},
      {"true_7.frame", Frame(7, QuarnValue(true), 15)},
      {"abc_abc.frame", Frame("abc", QuarnValue("abc"), 21)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Bytes golden = fixtureBytes(c.fixture);
    // The expected frame carries a length so that it can equal the decoded one. The copy to be
    // encoded has none, so the writer has to work it out from the content.
    Frame unwritten = c.frame;
    unwritten.length.reset();
    EXPECT_EQ(toHex(encodeFrame(unwritten)), toHex(golden));
    BinaryWriterImpl writer(Quarn());
    EXPECT_EQ(writer.writeFrame(unwritten), golden.size());
    FramePtr back = readOne(golden);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.frame) << back->toString();
    EXPECT_EQ(back->deleted, c.frame.deleted);
    EXPECT_EQ(back->offset, 0);
  }
  // The stored null is a value frame, not a deletion.
  EXPECT_FALSE(readOne(fixtureBytes("null_abc.frame"))->deleted);
}

TEST(QuarnFrame, KeysEncodeAtTheirLimitsAndAreRefusedBeyond) {
  std::string key255(255, 'k');
  FramePtr back = readOne(encodeFrame(Frame(key255, QuarnValue(1))));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, QuarnKey(key255));
  // The key is one character but two bytes, and the size byte counts bytes: 02. The length is 4 +
  // 1 + 1 + 2 + 1 + 4 = 13, hence 0D. Twenty hex characters cover the first seven bytes.
  EXPECT_EQ(toHex(encodeFrame(Frame("\xC3\xA9", QuarnValue()))).substr(0, 20), "0D 00 00 00 01 02 C3");
  // The largest key fills all 32 bits, so reading it back as a signed number would turn it into
  // -1.
  EXPECT_EQ(readOne(encodeFrame(Frame(4294967295, QuarnValue())))->key, QuarnKey(4294967295));
  EXPECT_EQ(readOne(encodeFrame(Frame(0, QuarnValue())))->key, QuarnKey(0));

  struct Refused {
    QuarnKey key;
    std::string message;
  } refused[] = {
      {QuarnKey(-1), "QuarnError: Integer keys need to be in the range 0 to 4294967295 (got -1)."},
      {QuarnKey(4294967296),
       "QuarnError: Integer keys need to be in the range 0 to 4294967295 (got 4294967296)."},
      {QuarnKey(std::string(256, 'k')),
       "QuarnError: String keys can be at most 255 UTF-8 bytes long (got 256)."},
      {QuarnKey("\xC3"), "QuarnError: String keys need to be valid UTF-8."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(describeKey(r.key));
    try {
      encodeFrame(Frame(r.key, QuarnValue(1)));
      ADD_FAILURE() << "encoded";
    } catch (const QuarnError& e) {
      EXPECT_EQ(e.what(), r.message);
    }
  }
}

TEST(QuarnFrame, ParsingStopsAtTheFirstFrameThatIsNotIntact) {
  Bytes a = encodeFrame(Frame("a", QuarnValue(1)));
  Bytes b = encodeFrame(Frame("b", QuarnValue("two")));
  Bytes c = encodeFrame(Frame("c", QuarnValue(true)));
  Bytes three = concat({a, b, c});
  int64_t bAt = static_cast<int64_t>(a.size());
  int64_t cAt = static_cast<int64_t>(a.size() + b.size());

  Bytes flippedValue = three;
  // The value of b starts at byte 7, after the length, kind, key size and one key byte. Byte 9 is
  // therefore the second byte of the text's count, and the flip turns 3 into 259. The checksum has
  // to catch this before the count is believed.
  flippedValue[bAt + 9] ^= 0x01;  // inside b's value
  Bytes flippedCrc = three;
  flippedCrc[cAt + c.size() - 1] ^= 0x80;
  // Seven is below the 8 bytes that the length and checksum alone need. Eleven bytes follow a, so
  // the frame is refused for being too small and not for running past the end.
  Bytes lengthSeven = concat({a, hex("07 00 00 00 01 01 62 00 00 00 00")});
  Bytes lengthPastEnd = concat({a, hex("FF 00 00 00 01 01 62")});
  Bytes zeroTail = concat({a, Bytes(40, 0)});

  // Frame c is intact in the image with the damaged b, yet it is not expected among the keys:
  // parsing does not look for a good frame behind a bad one.
  struct Case {
    const char* name;
    Bytes image;
    int64_t result;
    std::vector<std::string> keys;
  } cases[] = {
      {"empty image", {}, -1, {}},
      {"three intact frames", three, -1, {"\"a\"", "\"b\"", "\"c\""}},
      {"last frame one byte short", Bytes(three.begin(), three.end() - 1), cAt, {"\"a\"", "\"b\""}},
      {"flipped bit in the middle frame", flippedValue, bAt, {"\"a\""}},
      {"flipped bit in the last checksum", flippedCrc, cAt, {"\"a\"", "\"b\""}},
      {"length 7", lengthSeven, bAt, {"\"a\""}},
      {"length past the end", lengthPastEnd, bAt, {"\"a\""}},
      {"one stray byte", concat({a, hex("01")}), bAt, {"\"a\""}},
      {"three stray bytes", concat({a, hex("01 02 03")}), bAt, {"\"a\""}},
      {"zero-filled tail", zeroTail, bAt, {"\"a\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.image);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.keys, c.keys);
  }
}

TEST(QuarnFrame, FramesGetTheirOffsetsAndSlackIsSkipped) {
  Bytes a = encodeFrame(Frame(1, QuarnValue("x")));
  // Value 03 01 (true) followed by two slack bytes, all under the checksum.
  Bytes slack = craftFrame(hex("00 02 00 00 00 03 01 EE EE"));
  Bytes image = concat({a, slack, encodeFrame(Frame(3, QuarnValue()))});
  Keystore keystore(nullptr);
  // The next frame is found by the stored length, not by where the value ended. Here a is 19 bytes
  // and the slack frame 9 + 8 = 17, so key 3 must be at 36; stepping only past the value would
  // land on the EE bytes.
  ASSERT_EQ(FrameHelper::framesFromBytes(image.data(), image.size(), keystore, Quarn()), -1);
  ASSERT_EQ(keystore.length(), 3u);
  EXPECT_EQ(keystore.get(1)->offset, 0);
  EXPECT_EQ(keystore.get(2)->offset, static_cast<int64_t>(a.size()));
  EXPECT_EQ(keystore.get(2)->value(), QuarnValue(true));
  EXPECT_EQ(keystore.get(3)->offset, static_cast<int64_t>(a.size() + slack.size()));

  // Equality ignores the offset.
  Frame x(1, QuarnValue("x"), 10, 0), y(1, QuarnValue("x"), 10, 99);
  EXPECT_EQ(x, y);
  // The length does take part in equality. It is the recorded number that counts: 10 is given by
  // hand and is not what this frame would encode to.
  EXPECT_NE(x, Frame(1, QuarnValue("x"), 11, 0));
  EXPECT_EQ(Frame::deletedFrame("k", 10).toString(), "Frame.deleted(key: \"k\", length: 10)");
  EXPECT_EQ(x.toString(), "Frame(key: 1, value: \"x\", length: 10, offset: 0)");
}

TEST(QuarnFrame, DamageInsideAnIntactFrameIsAnErrorNotATail) {
  Bytes good = encodeFrame(Frame("a", QuarnValue(1)));
  // The checksum holds in each of these frames, so the parser must throw instead of returning an
  // offset, which would make the damage look like a broken tail.
  struct Case {
    const char* name;
    Bytes frame;
    std::string message;
  } cases[] = {
      {"key kind 2", craftFrame(hex("02 01 61 00")),
       "QuarnError: Unsupported key type. Frame might be corrupted."},
      {"unknown type id", craftFrame(hex("01 01 61 0D")),
       "QuarnError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
      // The text count reaches past the frame although the file goes on behind it.
      {"text past the frame", craftFrame(hex("01 01 61 04 09 00 00 00 61")), "Not enough bytes available."},
      {"length 8", craftFrame({}), "Not enough bytes available."},
      {"invalid UTF-8 key", craftFrame(hex("01 01 FF 00")),
       "FormatException: Invalid UTF-8 byte (at offset 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = concat({good, c.frame, good});
    Keystore keystore(nullptr);
    try {
      FrameHelper::framesFromBytes(image.data(), image.size(), keystore, Quarn());
      // Reached only if nothing was thrown. The catch takes std::exception because some of the
      // expected messages do not come from QuarnError.
      ADD_FAILURE() << "parsed";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(QuarnFrame, AWriterThatLeavesLargeTextsGivesTheSameBytesOnceTheyAreSplicedIn) {
  // The checksum of two runs is the checksum of the first, extended over the second.
  Bytes bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  // The splits 0 and 300 leave one run empty; the others fall on and beside multiples of 16 and
  // 64, as well as in the middle and one byte before the end.
  for (std::size_t split : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 150u, 299u, 300u})
    EXPECT_EQ(
        Crc32::extend(Crc32::compute(bytes.data(), 0, split), bytes.data() + split, bytes.size() - split),
        Crc32::compute(bytes.data(), 0, bytes.size()))
        << split;

  // The edge text is exactly as long as the limit of 1000 set below and must be left out, while
  // the one of 999 must be written in place. With the texts of 3000 and 5000 that makes three
  // splices, two of them inside one list frame.
  const std::string large(3000, 'x'), larger(5000, 'y'), edge(1000, 'z');
  std::vector<Frame> frames = {
      Frame("small", QuarnValue("espresso")),
      Frame("large", QuarnValue(large)),
      Frame("in a list", QuarnValue(QuarnValue::List{QuarnValue(edge), QuarnValue(7), QuarnValue(larger)})),
      Frame::deletedFrame("gone"),
      Frame("under the size", QuarnValue(std::string(999, 'w'))),
  };
  BinaryWriterImpl whole(Quarn());
  BinaryWriterImpl leaving(Quarn());
  leaving.leaveTextsFrom(1000);
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.toString().substr(0, 40));
    // Length and checksum must describe the finished frame, including a text the writer has left
    // out, since both are stored in the bytes around the gap.
    EXPECT_EQ(leaving.writeFrame(frame), whole.writeFrame(frame));
    EXPECT_EQ(leaving.lastFrameCrc(), whole.lastFrameCrc());
    EXPECT_EQ(leaving.lastFrameCrc(), format::u32At(whole.toBytes().data() + whole.toBytes().size() - 4));
  }
  EXPECT_EQ(leaving.writtenBytes(), whole.toBytes().size());
  const Bytes owned = leaving.takeBytes();
  const std::vector<BinaryWriterImpl::Splice> splices = leaving.takeSplices();
  ASSERT_EQ(splices.size(), 3u);
  Bytes spliced;
  std::size_t from = 0;
  // A splice's position counts in the owned bytes alone, without the texts put in before it, so
  // the next piece starts at s.at and not at s.at + s.size. The first one is at 44: 28 bytes for
  // the "small" frame, then 16 up to the text of "large".
  for (const auto& s : splices) {
    spliced.insert(spliced.end(), owned.begin() + static_cast<std::ptrdiff_t>(from),
                   owned.begin() + static_cast<std::ptrdiff_t>(s.at));
    spliced.insert(spliced.end(), s.data, s.data + s.size);
    from = s.at;
  }
  spliced.insert(spliced.end(), owned.begin() + static_cast<std::ptrdiff_t>(from), owned.end());
  EXPECT_EQ(toHex(spliced), toHex(whole.toBytes()));
}

// Frames made in slabs live exactly as long as something holds them, whichever order and
// thread lets them go, before or after their maker is done; a copy is a frame of its own.
TEST(QuarnFrame, SlabFramesLiveAsLongAsTheyAreHeld) {
  constexpr int kFrames = 3000;  // several slabs
  std::vector<FramePtr> frames;
  // All the frames are still held while this set fills, so no slab's address can be used again and
  // each slab counts once.
  std::set<FrameSlab*> slabs;
  {
    FrameMaker maker;
    for (int i = 0; i < kFrames; ++i) {
      frames.push_back(maker.make("key " + std::to_string(i), QuarnValue("value " + std::to_string(i))));
      ASSERT_TRUE(frames.back()->inSlab());
      slabs.insert(FrameSlab::of(*frames.back()));
    }
    ASSERT_GT(slabs.size(), 2u);
    // Every other frame goes while the maker still fills its last slab, the first slab's all.
    FrameSlab* first = FrameSlab::of(*frames[0]);
    for (int i = 0; i < kFrames; i += 2) frames[i].reset();
    // The even frames are already gone, so this empties the first slab. It relies on slabs being
    // filled in order, and stops at the first odd frame that lies in another one. The pointer to
    // the slab is only compared, not followed.
    for (int i = 1; i < kFrames && FrameSlab::of(*frames[i]) == first; i += 2) frames[i].reset();
  }
  // The last index, 2999, is odd and outside the first slab, so the frame is still held here. The
  // worker's indexes 1, 5, 9 and so on do not reach it either.
  Frame copy = *frames.back();
  EXPECT_FALSE(copy.inSlab());
  EXPECT_EQ(FrameSlab::of(copy), nullptr);
  // Half of the rest on another thread, at the same time as the loop reads the others.
  std::thread worker([&] {
    for (int i = 1; i < kFrames; i += 4) frames[i].reset();
  });
  for (int i = 3; i < kFrames; i += 4) {
    // Those from the first slab were let go above and are null.
    if (frames[i]) {
      ASSERT_EQ(frames[i]->value(), QuarnValue("value " + std::to_string(i))) << i;
    }
  }
  worker.join();
  // With the worker joined, its frames are gone for certain; the ones left beside them must still
  // have their keys.
  for (int i = 3; i < kFrames; i += 4) {
    if (frames[i]) {
      ASSERT_EQ(describeKey(frames[i]->key), "\"key " + std::to_string(i) + "\"");
    }
  }
  frames.clear();
  EXPECT_EQ(copy.value(), QuarnValue("value " + std::to_string(kFrames - 1)));
}
