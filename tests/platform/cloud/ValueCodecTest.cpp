/*
 * Checks the binary encoding of documents and the message frames built around it. Maps go through
 * encode and decode and must come back equal, while a helper writes maps entry by entry to produce
 * input that a Map cannot hold, such as a repeated key. The frame test builds one answer along two
 * paths and compares the bytes. The last test damages a good encoding and expects both the
 * validity check and the frame builder to refuse it.
 */
#include <gtest/gtest.h>

#include "platform/cloud/ValueCodec.h"
#include "platform/cloud/WireFormat.h"

using namespace orv::cloud;

namespace {

// The encoding of a map written entry by entry, keys as given (repeats too).
QByteArray codecRawMap(const std::vector<std::pair<QString, Value>>& entries) {
  // The writer is given the number of entries about to follow, repeats included, so the count
  // agrees with what is written even where the decoded map ends up smaller.
  codec::Writer w(int(entries.size()));
  for (const auto& [k, v] : entries) {
    w.key(k);
    w.value(v);
  }
  return w.take();
}

}  // namespace

TEST(ValueCodecTest, TextKeysAndValuesRoundTripInAnyScript) {
  const Map doc{{"name", "Zoë 学习 🚀"}, {"plain", "ascii only"}, {"日付", 3}, {"", ""}, {"nested", Map{{"k", Array{"a", "é"}}}}};
  EXPECT_EQ(codec::decode(codec::encode(doc)), doc);
  // Decoded again (the keys now come from the decoder's recent keys): the same.
  EXPECT_EQ(codec::decode(codec::encode(doc)), doc);
}

TEST(ValueCodecTest, ARepeatedKeyKeepsItsFirstPlaceWithTheLastValueInSmallAndLargeMaps) {
  for (const int size : {3, 40}) {
    std::vector<std::pair<QString, Value>> entries;
    Map expected;
    for (int i = 0; i < size; ++i) {
      entries.emplace_back(QStringLiteral("k%1").arg(i), i);
      expected.set(QStringLiteral("k%1").arg(i), i);
    }
    entries.emplace_back("k1", "again");
    expected.set("k1", "again");
    // With size 3 the bytes hold k0=0, k1=1, k2=2, k1="again", and decoding must give k0=0,
    // k1="again", k2=2. Keys are compared separately below to pin their order.
    const Map decoded = codec::decode(codecRawMap(entries));
    EXPECT_EQ(decoded, expected) << size;
    EXPECT_EQ(decoded.keys(), expected.keys()) << size;
  }
}

TEST(ValueCodecTest, AnAnswerAroundStoredDocumentsIsTheFrameOfTheSameMessage) {
  const std::vector<DocumentSnapshot> docs{{"c/a", "a", true, Map{{"n", 1}, {"t", "x"}}},
                                           {"c/b", "b", true, Map{{"deep", Map{{"list", Array{1.5, true, Value()}}}}}},
                                           {"c/c", "c", true, Map()}};
  Map message{{"re", 7}, {"ok", true}};
  Array encoded;
  std::vector<wire::EncodedDocument> given;
  for (size_t i = 0; i < docs.size(); ++i) {
    encoded.push_back(wire::encodeSnapshot(docs[i]));
    // The second as data (a projection), the others as their stored encodings.
    given.push_back({docs[i].path, i == 1 ? QByteArray() : codec::encode(docs[i].data), i == 1 ? docs[i].data : Map()});
  }
  message.set("docs", encoded);
  EXPECT_EQ(wire::encodeDocumentsAnswer(Map{{"re", 7}, {"ok", true}}, given), wire::encodeMessage(message));
}

TEST(ValueCodecTest, DamagedStoredBytesAreRefusedRatherThanSent) {
  const QByteArray good = codec::encode(Map{{"a", "text"}, {"b", Array{1, Map{{"c", 2.5}}}}, {"t", Timestamp{5, 6}}});
  EXPECT_TRUE(codec::isValid(good.constData(), good.size()));
  // Every proper prefix, from zero bytes to one byte short, has to be refused, and on the next
  // line so does one trailing byte.
  for (qsizetype n = 0; n < good.size(); ++n) EXPECT_FALSE(codec::isValid(good.constData(), n)) << n;
  EXPECT_FALSE(codec::isValid((good + 'x').constData(), good.size() + 1));
  QByteArray badTag = good;
  // Counted from the end, this works only while the timestamp is the map's last entry: its tag and
  // the twelve bytes after it close the encoding.
  badTag[badTag.size() - 13] = char(0x7f);  // the timestamp's tag
  EXPECT_FALSE(codec::isValid(badTag.constData(), badTag.size()));
  try {
    wire::encodeDocumentsAnswer(Map{{"re", 1}}, {{"c/a", good.left(good.size() - 1), {}}});
    FAIL() << "a damaged document was sent";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.code(), "data-loss");
  }
}
