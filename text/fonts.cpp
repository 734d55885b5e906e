/*
 * Finds the parsed font for a family key and style, and lists the families for display. Both read
 * one constant table, whose row index also picks the cache entry. A font is parsed on its first
 * request, under one lock shared by all fonts, and the outcome, good or bad, is kept until exit.
 */
#include "text/fonts.h"

#include <array>
#include <mutex>

#include "text/font_data.h"
#include "text/stb_font.h"

namespace dulko::text {
namespace {

struct Family {
  char const* id;
  char const* family;
  bool hasBold;
  unsigned char const* regular;
  std::uint64_t regularSize;
  unsigned char const* bold;
  std::uint64_t boldSize;
};

constexpr std::size_t kFamilyCount = 5;

std::array<Family, kFamilyCount> const& families() {
  static const std::array<Family, kFamilyCount> table = {{
      {"inter", "Inter", true, dulko_font_inter_regular, dulko_font_inter_regular_size, dulko_font_inter_bold,
       dulko_font_inter_bold_size},
      {"nunito", "Nunito", true, dulko_font_nunito_regular, dulko_font_nunito_regular_size, dulko_font_nunito_bold,
       dulko_font_nunito_bold_size},
      {"jetbrainsmono", "JetBrains Mono", true, dulko_font_jetbrainsmono_regular,
       dulko_font_jetbrainsmono_regular_size, dulko_font_jetbrainsmono_bold, dulko_font_jetbrainsmono_bold_size},
      {"crimsonpro", "Crimson Pro", true, dulko_font_crimsonpro_regular, dulko_font_crimsonpro_regular_size,
       dulko_font_crimsonpro_bold, dulko_font_crimsonpro_bold_size},
      {"blackopsone", "Black Ops One", false, dulko_font_blackopsone_regular, dulko_font_blackopsone_regular_size,
       nullptr, 0},
  }};
  return table;
}

struct Slot {
  // Set before the parse, so a font that fails is not tried again and gives null each time.
  bool tried = false;
  bool ok = false;
  stb::Font font;
};

struct Opened {
  Slot slots[2];  // regular, bold
};

// Rows run parallel to families(). The static storage never moves, so a returned font pointer
// stays valid after the lock is released.
std::array<Opened, kFamilyCount>& openedFonts() {
  static std::array<Opened, kFamilyCount> opened{};
  return opened;
}

std::mutex openLock;

}  // namespace

std::vector<BundledFont> const& bundledFonts() {
  static const std::vector<BundledFont> list = [] {
    std::vector<BundledFont> out;
    for (Family const& f : families()) out.push_back(BundledFont{f.id, f.family, f.hasBold});
    return out;
  }();
  return list;
}

stb::Font const* openBundled(std::string_view key, bool bold) {
  auto const& table = families();
  std::size_t row = kFamilyCount;
  for (std::size_t i = 0; i < kFamilyCount; ++i) {
    if (key == table[i].id) {
      row = i;
      break;
    }
  }
  if (row == kFamilyCount) return nullptr;

  Family const& family = table[row];
  // For "blackopsone" with bold asked, the null data makes this false, so the regular data and
  // slots[0] serve both styles and both get the same pointer.
  const bool useBold = bold && family.bold != nullptr && family.boldSize != 0;
  unsigned char const* data = useBold ? family.bold : family.regular;
  const std::uint64_t size = useBold ? family.boldSize : family.regularSize;
  if (data == nullptr || size == 0) return nullptr;

  Slot& slot = openedFonts()[row].slots[useBold ? 1 : 0];
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(openLock);
    if (!slot.tried) {
      slot.tried = true;
      slot.ok = stb::init(slot.font, data, static_cast<unsigned long>(size));
    }
    // Copied under the lock, since another thread may be parsing this slot.
    ok = slot.ok;
  }
  return ok ? &slot.font : nullptr;
}

}  // namespace dulko::text
