/*
 * Declares the byte arrays and sizes of the generated font sources, which the family table in
 * text/fonts.cpp points at. C linkage keeps these names equal to the symbols font2c writes.
 */
#pragma once
// The font files compiled into the program, generated at build time.
#include <cstdint>

extern "C" {
extern const unsigned char dulko_font_inter_regular[];
// The array has no bound here, so its length must come from this constant, which leaves out the
// extra zero that ends font2c's literal.
extern const std::uint64_t dulko_font_inter_regular_size;
extern const unsigned char dulko_font_inter_bold[];
extern const std::uint64_t dulko_font_inter_bold_size;
extern const unsigned char dulko_font_nunito_regular[];
extern const std::uint64_t dulko_font_nunito_regular_size;
extern const unsigned char dulko_font_nunito_bold[];
extern const std::uint64_t dulko_font_nunito_bold_size;
extern const unsigned char dulko_font_jetbrainsmono_regular[];
extern const std::uint64_t dulko_font_jetbrainsmono_regular_size;
extern const unsigned char dulko_font_jetbrainsmono_bold[];
extern const std::uint64_t dulko_font_jetbrainsmono_bold_size;
extern const unsigned char dulko_font_crimsonpro_regular[];
extern const std::uint64_t dulko_font_crimsonpro_regular_size;
extern const unsigned char dulko_font_crimsonpro_bold[];
extern const std::uint64_t dulko_font_crimsonpro_bold_size;
extern const unsigned char dulko_font_blackopsone_regular[];
extern const std::uint64_t dulko_font_blackopsone_regular_size;
}
