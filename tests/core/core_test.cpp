#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "core/sha256.h"
#include "core/utf8_text.h"

namespace dulko {
namespace {

std::string digestOf(const std::string& text) { return sha256Hex(text.data(), text.size()); }

struct Vector {
  std::string input;
  const char* digest;
};

// Lengths around the one/two final block boundary, plus the standard's short vectors.
TEST(Sha256, MatchesTestVectors) {
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(digestOf(v.input), v.digest) << "length " << v.input.size();
    EXPECT_TRUE(isDigest(digestOf(v.input)));
  }
}

// Long inputs cross many blocks; the 64 MiB digest was taken from the engine's earlier portable
// implementation, so a stored asset keeps its name.
TEST(Sha256, MatchesLongInputs) {
  EXPECT_EQ(digestOf(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  std::vector<unsigned char> bytes(std::size_t(64) << 20);
  std::uint32_t x = 2463534242u;  // xorshift32
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x >> 24);
  }
  EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()),
            "d36376e5383715382d4f4b6de516887e7116e22eee6fbfbd6b5a787b9d6b1840");
  EXPECT_EQ(sha256Hex(nullptr, 0), digestOf(""));
}

TEST(Sha256, IsDigestAcceptsOnlyLowerCaseHexOf64) {
  const std::string good(64, 'a');
  EXPECT_TRUE(isDigest(good));
  EXPECT_TRUE(isDigest(std::string(32, '0') + std::string(32, 'f')));
  EXPECT_FALSE(isDigest(std::string(63, 'a')));
  EXPECT_FALSE(isDigest(std::string(65, 'a')));
  EXPECT_FALSE(isDigest(""));
  std::string upper = good;
  upper[10] = 'A';
  EXPECT_FALSE(isDigest(upper));
  std::string outside = good;
  outside[63] = 'g';
  EXPECT_FALSE(isDigest(outside));
}

// Well-formed UTF-8 as RFC 3629 has it: where it stops, and how the rest is shown.
TEST(Utf8Text, FindsTheFirstByteThatBeginsNoCharacterAndEscapesOnlySuch) {
  struct Case {
    std::string text;
    std::size_t invalidAt;  // the size when all is well-formed
    std::string escaped;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"plain \x01\x7f", 8, "plain \x01\x7f"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", 13, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"pl\xC3", 2, "pl\\xC3"},                        // cut off by the end
      {"St\xE4hl", 2, "St\\xE4hl"},                    // Latin-1
      {"\x80" "a", 0, "\\x80a"},                        // a continuation byte alone
      {"\xC0\xAF", 0, "\\xC0\\xAF"},                    // overlong '/'
      {"\xE0\x80\xAF", 0, "\\xE0\\x80\\xAF"},            // overlong, three bytes
      {"\xED\xA0\x80", 0, "\\xED\\xA0\\x80"},            // a surrogate
      {"\xF4\x90\x80\x80", 0, "\\xF4\\x90\\x80\\x80"},    // above U+10FFFF
      {"\xE2\x41\xC3\xA9", 0, "\\xE2A\xC3\xA9"},           // a lead whose next byte is no continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstInvalidUtf8(c.text), c.invalidAt) << c.escaped;
    EXPECT_EQ(isUtf8(c.text), c.invalidAt == c.text.size()) << c.escaped;
    EXPECT_EQ(escapedUtf8(c.text), c.escaped);
  }
  EXPECT_EQ(notUtf8("A\xFF\xFE" "B"), "'A\\xFF\\xFEB' is not UTF-8 text: byte 2 (\\xFF) begins no character");
}

TEST(CoreValues, FixedIdsAndErrorDefaults) {
  EXPECT_EQ(kNoId, 0u);
  EXPECT_EQ(kOriginPlaneXY, 1u);
  EXPECT_EQ(kOriginPlaneXZ, 2u);
  EXPECT_EQ(kOriginPlaneYZ, 3u);
  EXPECT_EQ(kDefaultPartId, 4u);
  EXPECT_EQ(kFirstDynamicId, 1024u);
  EXPECT_EQ(static_cast<unsigned>(ErrorCode::Kernel), 24u);
  EXPECT_EQ(makeError(ErrorCode::NotFound, "x").position, -1);
}

// The counter hands out its value and rises; at the top it refuses and stays, so no id is
// ever 0 or the largest one, and none comes twice.
TEST(CoreValues, MintingNeverWraps) {
  constexpr Id kTop = std::numeric_limits<Id>::max();
  struct Case {
    Id counter;
    bool minted;
    Id after;
  };
  const Case cases[] = {
      {kFirstDynamicId, true, kFirstDynamicId + 1},
      {kTop - 1, true, kTop},  // the last usable id
      {kTop, false, kTop},     // would hand out the largest id, and wrap after it
      {kNoId, false, kNoId},   // a wrapped counter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    Id counter = c.counter;
    auto id = mintNextId(counter);
    EXPECT_EQ(counter, c.after);
    if (c.minted) {
      ASSERT_TRUE(id.ok());
      EXPECT_EQ(*id, c.counter);
      EXPECT_TRUE(isUsableId(*id));
    } else {
      ASSERT_FALSE(id.ok());
      EXPECT_EQ(*id.error, makeError(ErrorCode::NameInUse, "no id is left in this document"));
    }
  }
  EXPECT_FALSE(isUsableId(kNoId));
  EXPECT_FALSE(isUsableId(kTop));
  EXPECT_TRUE(isUsableId(kTop - 1));
}

TEST(CoreValues, ResultHoldsExactlyOne) {
  Result<int> ok = 3;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.error.has_value());
  EXPECT_EQ(*ok, 3);
  Result<int> bad = makeError(ErrorCode::ExprSyntax, "bad", 2);
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.value.has_value());
  EXPECT_EQ(bad.error->position, 2);
  Result<Done> done = Done{};
  EXPECT_TRUE(done.ok());
}

TEST(CoreValuesDeathTest, ValueOfAFailedResultStopsNamingTheError) {
  Result<int> bad = makeError(ErrorCode::NotFound, "no such sketch");
  EXPECT_DEATH((void)*bad, "error 10: no such sketch");
  Result<std::string> text = makeError(ErrorCode::Kernel, "the kernel could not read STEP");
  EXPECT_DEATH((void)text->size(), "error 24: the kernel could not read STEP");
}

}  // namespace
}  // namespace dulko
