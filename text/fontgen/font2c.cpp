// Build-time tool: writes a font file as a C++ source holding one constant byte array.
// Usage: font2c <input file> <output source> <symbol>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: font2c <input> <output> <symbol>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "font2c: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string symbol = argv[3];

  // Octal escapes always take three digits, so no following character can extend them;
  // a string literal compiles far faster than a list of integers.
  std::string out;
  out.reserve(bytes.size() * 4 + 4096);
  out += "// Generated from a font file at build time; do not edit.\n#include <cstdint>\n\n";
  out += "extern \"C\" {\n";
  out += "extern const unsigned char " + symbol + "[];\n";
  out += "extern const std::uint64_t " + symbol + "_size;\n";
  // One byte more than the file for the literal's terminating zero, which is not counted.
  out += "alignas(16) const unsigned char " + symbol + "[" + std::to_string(bytes.size() + 1) + "] =\n\"";
  static const char digits[] = "01234567";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && i % 64 == 0) out += "\"\n\"";
    const unsigned b = bytes[i];
    out += '\\';
    out += digits[(b >> 6) & 7];
    out += digits[(b >> 3) & 7];
    out += digits[b & 7];
  }
  out += "\";\n";
  out += "const std::uint64_t " + symbol + "_size = " + std::to_string(bytes.size()) + "u;\n";
  out += "}\n";

  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream os(tmp, std::ios::binary);
    if (!os || !os.write(out.data(), static_cast<std::streamsize>(out.size()))) {
      std::fprintf(stderr, "font2c: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "font2c: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
