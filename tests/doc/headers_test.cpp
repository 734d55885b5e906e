/*
 * Pins the size of the Payload variant and the types at its two ends at compile time, then checks
 * a fresh Document's default part.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "doc/command.h"
#include "doc/document.h"
#include "doc/feature.h"
#include "doc/history_record.h"
#include "doc/interfaces.h"
#include "doc/part.h"
#include "doc/resolve.h"

namespace dulko::doc {
namespace {

static_assert(std::variant_size_v<Payload> == 15);
static_assert(std::is_same_v<std::variant_alternative_t<0, Payload>, SketchPayload>);
static_assert(std::is_same_v<std::variant_alternative_t<14, Payload>, RemovePayload>);
static_assert(!std::is_copy_constructible_v<Document> && !std::is_move_constructible_v<Document>);

TEST(DocumentRecords, NewDocumentHasTheDefaultPart) {
  Document d;
  ASSERT_EQ(d.parts.size(), 1u);
  EXPECT_EQ(d.parts[0].name, "Part 1");
  // The table points into its own document, so a memberwise copy would keep drawing from the
  // source's counter.
  EXPECT_EQ(d.symbols.counter(), &d.nextId);
}

}  // namespace
}  // namespace dulko::doc
