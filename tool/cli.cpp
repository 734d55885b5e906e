#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "capi/dulko.h"
#include "core/atomic_file.h"
#include "core/number_text.h"
#include "core/sha256.h"
#include "serial/script/dcmd_parser.h"
#include "serial/document/document_json.h"
#include "serial/document/json.h"
#include "tool/cli.h"

#include "tool/replay.h"
#include "tool/report.h"

namespace dulko::cli {
namespace {

constexpr std::int64_t kMaxAssetBytes = std::int64_t{256} << 20;

constexpr const char* kUsage =
    "usage: dulko3d run <script.dcmd> [--save <document.json>]\n"
    "                               [--stl <out.stl>] [--step <out.step>]\n"
    "                               [--body <index>]\n"
    "                               [--check <file>] [--update <file>]\n"
    "       dulko3d describe <project.dulko|document.json> [--check <file>] [--update <file>]\n"
    "       dulko3d --version\n";

int usage(std::string& err) {
  err += kUsage;
  return 2;
}

// A command line refused for one argument: what is wrong with it, then the usage.
int usage(std::string& err, const std::string& why) {
  err += "dulko3d: " + printable(why) + "\n";
  return usage(err);
}

// Paths are echoed in messages; control bytes must not reach the terminal raw.
std::string shown(const std::string& path) { return printable(path); }

}  // namespace

bool readFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text.clear();
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

namespace {

// Whole or not at all: a failed or killed write leaves the file that was there.
bool writeFile(const std::string& path, const std::string& bytes, const FileCalls& calls) {
  return replaceFile(path, bytes, calls) == 0;
}

}  // namespace

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string lineAt(const std::string& text, std::int64_t n) {
  if (n < 1) return "";
  std::size_t start = 0;
  for (std::int64_t i = 1; i < n; ++i) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return "";
    start = end + 1;
  }
  if (start >= text.size()) return "";
  std::size_t end = text.find('\n', start);
  std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string stripEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

const char* modeWord(Mode mode) { return mode == Mode::run ? "run" : "describe"; }

}  // namespace

int emit(const std::string& report, const std::string& input, const std::string& check, const std::string& update,
         Mode mode, const Verdict& verdict, std::string& out, std::string& err, const FileCalls& calls) {
  if (!update.empty()) {
    if (!writeFile(update, report, calls)) {
      err += "cannot write " + shown(update) + "\n";
      return 2;
    }
    out += "wrote " + shown(update) + "\n";
    return 0;
  }
  if (!check.empty()) {
    std::string stored;
    if (!readFile(check, stored)) {
      err += shown(check) + ": no such report to check against.\n  Write it with:\n    dulko3d " + modeWord(mode) + " " +
             shown(input) + " --update " + shown(check) + "\n";
      return 1;
    }
    std::string name = shown(basename(check));
    if (stripEnd(stored) == stripEnd(report)) {
      out += name + ": report matches\n";
      return 0;
    }
    std::vector<std::string> s = splitLines(stored), r = splitLines(report);
    std::size_t n = std::max(s.size(), r.size());
    auto at = [](const std::vector<std::string>& lines, std::size_t i) { return i < lines.size() ? lines[i] : ""; };
    std::size_t first = 0;
    while (first < n && at(s, first) == at(r, first)) ++first;
    std::size_t from = std::max<std::size_t>(first, 2) - 2;
    std::size_t to = std::min(n, first + 3);
    std::string diff = name + ": the report changed\n\n";
    std::size_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bool differs = at(s, i) != at(r, i);
      if (i < from || i >= to) {
        outside += differs ? 1 : 0;
        continue;
      }
      if (!differs) {
        diff += at(s, i).empty() ? "\n" : "    " + shown(at(s, i)) + "\n";
        continue;
      }
      if (i < s.size()) diff += "  - " + shown(s[i]) + "\n";
      if (i < r.size()) diff += "  + " + shown(r[i]) + "\n";
    }
    if (outside != 0) diff += "\n  " + std::to_string(outside) + " more line(s) differ elsewhere.";
    diff += std::string("\n  Rewrite with:\n    dulko3d ") + modeWord(mode) + " " + shown(input) + " --update " +
           shown(check) + "\n";
    err += diff;
    return 1;
  }
  out += report;
  return verdict.status.empty() ? 0 : 1;
}

std::string verdictLine(const std::string& input, const Verdict& verdict) {
  if (verdict.status.empty()) return "";
  std::string where = shown(input);
  if (verdict.line > 0) {
    where += ":" + std::to_string(verdict.line);
    if (verdict.status == "parse error" && verdict.column > 0) where += ":" + std::to_string(verdict.column);
  }
  return where + ": " + printable(verdict.status) + ": " + oneLine(verdict.message) + "\n";
}

namespace {

// The folder a file is written into: "." for a bare name, "/" for a file at the root.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Why a file could not be written, telling a folder that is not there apart, as the tool makes
// none.
std::string cannotWrite(const std::string& path) {
  const std::string folder = folderOf(path);
  if (isDirectory(folder)) return "cannot write " + shown(path) + "\n";
  return "cannot write " + shown(path) + ": the folder " + shown(folder) +
         " does not exist; make it first (the tool makes no folders)\n";
}

// A body index: a whole decimal number from 0 up to the 32-bit limit, with an optional '+'.
// Anything else, a negative number included, is refused: leaving "--body" out is how every body
// is exported.
bool parseBody(const std::string& text, std::int32_t& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin == end || *begin == '-') return false;
  auto [stop, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && stop == end && value >= 0;
}

// Puts the assets the loaded document names, from the files of the project's assets folder whose
// name up to its last '.' is one of their ids: regular files (links not followed) of a bounded
// size. Other files there are never opened, whatever their size. Gives the ids no file held,
// each with the file found for it whose bytes the engine refused, or empty when none was.
std::map<std::string, std::string> putAssets(DkEngine* engine, const std::string& folder) {
  std::map<std::string, std::string> wanted;
  std::uint32_t count = dk_engine_asset_count(engine);
  for (std::uint32_t i = 0; i < count; ++i) {
    char id[65] = {};
    if (dk_engine_asset_at(engine, i, nullptr, id) == DK_STATUS_OK && id[0] != '\0') wanted.emplace(id, "");
  }
  if (wanted.empty()) return wanted;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return wanted;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string id = name.substr(0, name.rfind('.'));
    if (wanted.count(id) == 0) continue;
    std::string path = folder + "/" + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    std::string bytes;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxAssetBytes;
    if (ok) {
      bytes.resize(static_cast<std::size_t>(info.st_size));
      std::size_t got = 0;
      while (ok && got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else got += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
    if (!ok) continue;
    if (dk_engine_put_asset(engine, id.c_str(), bytes.data(), bytes.size()) == DK_STATUS_OK) {
      wanted.erase(id);
    } else {
      wanted[id] = path;  // there, but its bytes are not the asset's
    }
  }
  return wanted;
}

// Told as soon as the verdict is known: it then comes before anything the save or the exports
// print, and reaches the user even when they take long.
void tellVerdict(const std::string& input, const Verdict& verdict, std::string& err, const Flush& flush) {
  err += verdictLine(input, verdict);
  if (flush && !verdict.status.empty()) flush(err);
}

// Whichever way the tool leaves once the engine exists, standard error ends with a line for every
// feature and relation the regeneration left failed, blocked or warned.
class FailuresAtExit {
 public:
  FailuresAtExit(const harness::Replay& replay, const std::string& input, std::string& err)
      : replay_(replay), input_(input), err_(err) {}
  FailuresAtExit(const FailuresAtExit&) = delete;
  FailuresAtExit& operator=(const FailuresAtExit&) = delete;
  ~FailuresAtExit() {
    try {
      err_ += failureLines(replay_, input_);
    } catch (...) {
      // Out of memory while leaving: the lines are lost, the exit status and the report are not.
    }
  }

 private:
  const harness::Replay& replay_;
  const std::string& input_;
  std::string& err_;
};

// The document and its assets: every referenced asset is checked before any file is written, and
// the assets are in place before the document that names them replaces the old one.
int saveProject(harness::Replay& replay, const std::string& path, std::string& err, const FileCalls& calls) {
  std::string text;
  if (!replay.save(replay.engine, text)) {
    err += "cannot save: " + replay.error + "\n";
    return 2;
  }
  struct Asset {
    std::string file;
    std::string bytes;
  };
  std::vector<Asset> assets;
  std::uint32_t count = dk_engine_asset_count(replay.engine);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t kind = 0;
    char id[65] = {};
    DkStatus status = dk_engine_asset_at(replay.engine, i, &kind, id);
    std::size_t length = 0;
    std::string bytes;
    bool held = status == DK_STATUS_OK && isDigest(id) &&
                dk_engine_asset_bytes(replay.engine, id, nullptr, 0, &length) == DK_STATUS_OK;
    if (held) {
      bytes.resize(length);
      std::size_t written = 0;
      held = dk_engine_asset_bytes(replay.engine, id, bytes.data(), bytes.size(), &written) == DK_STATUS_OK;
    }
    if (!held) {
      err += "cannot save: the document names asset " + printable(id) + ", whose bytes the engine does not hold\n";
      return 2;
    }
    assets.push_back({std::string(id) + (kind == DK_ASSET_STEP_SOURCE ? ".step" : ".brep"), std::move(bytes)});
  }
  if (!assets.empty()) {
    std::size_t slash = path.rfind('/');
    std::string folder = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/assets";
    bool ok = ::mkdir(folder.c_str(), 0755) == 0 || (errno == EEXIST && isDirectory(folder));
    for (std::size_t i = 0; ok && i < assets.size(); ++i) {
      ok = writeFile(folder + "/" + assets[i].file, assets[i].bytes, calls);
    }
    if (!ok) {
      err += isDirectory(folderOf(path)) ? "cannot write the assets beside " + shown(path) + "\n" : cannotWrite(path);
      return 2;
    }
  }
  if (!writeFile(path, text, calls)) {
    err += cannotWrite(path);
    return 2;
  }
  return 0;
}

// The deflection of "--stl", in mm.
constexpr double kStlDeflection = 0.05;

std::string bodiesLeft(std::uint32_t count) { return numberedFrom0(count, "body", "bodies"); }

// The exports need a body to write, and "--body" one the last pump left: 0, or the exit status
// with the reason told.
int exportable(DkEngine* engine, std::int32_t body, std::string& err) {
  const std::uint32_t count = dk_engine_body_count(engine);
  if (count == 0) {
    err += "cannot export: the script left no bodies, so there is nothing to write; build a body before the "
           "script ends\n";
    return 1;
  }
  if (body >= 0 && static_cast<std::uint32_t>(body) >= count) {
    err += "cannot export: there is no body " + std::to_string(body) + "; the script left " + bodiesLeft(count) +
           " as the report's bodies section lists them\n";
    return 1;
  }
  return 0;
}

// A body as the report lists it: "body 0 (1046)", with the name a rename gave in quotes.
std::string bodyLabel(DkEngine* engine, std::uint32_t index) {
  const std::uint64_t id = dk_engine_body_at(engine, index);
  std::string label = "body " + std::to_string(index) + " (" + std::to_string(id);
  std::size_t length = 0;
  if (dk_engine_body_name(engine, id, nullptr, 0, &length) == DK_STATUS_OK && length != 0) {
    std::string name(length + 1, '\0');
    if (dk_engine_body_name(engine, id, name.data(), name.size(), &length) == DK_STATUS_OK) {
      name.resize(length);
      label += " \"" + printable(name) + "\"";
    }
  }
  return label + ")";
}

// The STL of "--stl": every body (or the one of "--body") at 0.05 mm, but a body whose floor lies
// above that at its floor: the floor bounds a mesh's cost, it does not keep a large body from
// being exported. `notes` gets one line for each body meshed coarser than asked.
bool stlAtFloors(harness::Replay& replay, std::int32_t body, std::string& bytes, std::string& notes) {
  std::vector<std::uint32_t> indices;
  if (body >= 0) {
    indices.push_back(static_cast<std::uint32_t>(body));
  } else {
    for (std::uint32_t i = 0, n = dk_engine_body_count(replay.engine); i < n; ++i) indices.push_back(i);
  }
  std::vector<double> deflections;
  bool coarser = false;
  for (std::uint32_t index : indices) {
    double floor = 0;
    // A refusal here is met again, and told, by the export itself.
    if (dk_engine_export_stl_floor(replay.engine, index, &floor) != DK_STATUS_OK) floor = 0;
    deflections.push_back(std::max(kStlDeflection, floor));
    coarser = coarser || floor > kStlDeflection;
  }
  if (!coarser) return replay.exportStl(kStlDeflection, body, bytes);
  // One body at a time, at its own deflection, the facets gathered under one head.
  std::uint64_t facets = 0;
  bytes.clear();
  for (std::size_t i = 0; i < indices.size(); ++i) {
    std::string one;
    if (!replay.exportStl(deflections[i], indices[i], one)) return false;
    if (bytes.empty()) bytes = one.substr(0, 84);
    bytes.append(one, 84, std::string::npos);
    for (int k = 0; k < 4; ++k) facets += std::uint64_t{static_cast<unsigned char>(one[80 + k])} << (8 * k);
    if (deflections[i] > kStlDeflection) {
      char used[32];
      std::snprintf(used, sizeof used, "%g", deflections[i]);
      notes += bodyLabel(replay.engine, indices[i]) + " is exported to STL at deflection " + used +
               " mm, the finest it can be meshed at (0.05 mm is finer)\n";
    }
  }
  if (facets > UINT32_MAX) {
    replay.error = "the bodies hold more facets than an STL file can count";
    return false;
  }
  for (int k = 0; k < 4; ++k) bytes[80 + k] = static_cast<char>((facets >> (8 * k)) & 0xFF);
  return true;
}

// An export file, whole or not at all; a folder that is not there is told apart, as the tool makes
// none.
int writeExport(const std::string& path, const std::string& bytes, std::string& err, const FileCalls& calls) {
  if (writeFile(path, bytes, calls)) return 0;
  err += cannotWrite(path);
  return 2;
}

enum class DocumentRead { read, unreadable, tooLarge };

// The document whole, or nothing at all when it is larger than the reader takes: its size is
// checked before a byte is read, and a file whose size is not known stops there too.
DocumentRead readDocumentFile(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DocumentRead::unreadable;
  struct stat info {};
  DocumentRead result = DocumentRead::read;
  if (::fstat(fd, &info) != 0) result = DocumentRead::unreadable;
  else if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > serial::kMaxJsonTextSize) {
    result = DocumentRead::tooLarge;
  }
  text.clear();
  // Read in chunks into room made once: growing by doubling could take twice the file's size.
  if (result == DocumentRead::read && S_ISREG(info.st_mode)) text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (result == DocumentRead::read) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = DocumentRead::unreadable;
    if (n <= 0) break;
    if (text.size() + static_cast<std::size_t>(n) > serial::kMaxJsonTextSize) result = DocumentRead::tooLarge;
    else text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace

int main(const std::vector<std::string>& args, std::string& out, std::string& err, const Flush& flush,
         const FileCalls& calls) {
  if (args.size() == 1 && args[0] == "--version") {
    out += std::string("dulko3d ") + DK_VERSION_STRING + "\ndocument schema v" + std::to_string(serial::kDocumentVersion) + "\n";
    return 0;
  }
  if (args.size() < 2 || (args[0] != "run" && args[0] != "describe")) return usage(err);
  Mode mode = args[0] == "run" ? Mode::run : Mode::describe;
  std::string input = args[1];
  std::string check, update, save, stl, step;
  std::int32_t body = -1;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string& option = args[i];
    const bool known = option == "--check" || option == "--update" || option == "--save" || option == "--stl" ||
                       option == "--step" || option == "--body";
    if (!known) return usage(err, "'" + option + "' is not an option — the options are listed below");
    if (mode == Mode::describe && option != "--check" && option != "--update") {
      return usage(err, "'" + option + "' belongs to run — describe takes only --check and --update");
    }
    if (i + 1 >= args.size()) return usage(err, "'" + option + "' needs a value after it");
    const std::string& value = args[i + 1];
    if (option == "--check") check = value;
    else if (option == "--update") update = value;
    else if (option == "--save") save = value;
    else if (option == "--stl") stl = value;
    else if (option == "--step") step = value;
    else if (!parseBody(value, body)) {
      return usage(err, "'" + value + "' is not a body index for --body — write a whole number from 0, as the report "
                                      "numbers the bodies");
    }
  }
  if (body >= 0 && stl.empty() && step.empty()) {
    return usage(err, "'--body' picks the body that --stl or --step writes — give one of them too");
  }

  bool folder = mode == Mode::describe && isDirectory(input);
  std::string documentPath = folder ? input + "/document.json" : input;
  std::string text;
  DocumentRead read = mode == Mode::describe ? readDocumentFile(documentPath, text)
                      : readFile(documentPath, text) ? DocumentRead::read
                                                     : DocumentRead::unreadable;
  if (read == DocumentRead::unreadable) {
    err += "cannot open " + shown(documentPath) + "\n";
    return 2;
  }

  harness::Replay replay;
  std::size_t slash = documentPath.rfind('/');
  replay.baseDir = slash == std::string::npos ? std::string() : documentPath.substr(0, slash + 1);
  if (dk_engine_create(&replay.engine) != DK_STATUS_OK || replay.engine == nullptr) {
    err += "could not create an engine\n";
    return 2;
  }
  FailuresAtExit failures(replay, input, err);

  Verdict verdict;
  if (mode == Mode::describe) {
    if (read == DocumentRead::tooLarge) {
      // What the reader itself answers for such a text, without the text ever being read.
      verdict.status = "error";
      verdict.message = std::string("the document did not load: ") + dk_status_name(DK_STATUS_DOCUMENT_INVALID) +
                        ": " + serial::kTextTooLarge + " (at byte 0)";
    } else if (!replay.loadDocument(text)) {
      verdict.status = "error";
      verdict.message = replay.error;
    } else {
      // A project's assets lie beside its document, whether the folder or the document was named.
      const std::string assets = (slash == std::string::npos ? std::string(".") : documentPath.substr(0, slash)) +
                                 "/assets";
      for (const auto& [id, damaged] : putAssets(replay.engine, assets)) {
        if (damaged.empty()) {
          err += shown(input) + ": the document names asset " + id + ", but no file " + shown(assets) + "/" + id +
                 ".* holds it — keep the project's assets folder beside the document\n";
        } else {
          err += shown(input) + ": the file " + shown(damaged) + " of asset " + id +
                 " is damaged: its bytes are not the asset's (they do not give its digest) — put back that file "
                 "from an intact copy of the project\n";
        }
      }
    }
    tellVerdict(input, verdict, err, flush);
    replay.settle();
    return emit(report(replay, mode, input, verdict), input, check, update, mode, verdict, out, err, calls);
  }

  // Read through once to refuse a malformed script before anything runs, then read again
  // statement by statement as they run: the statements are never all held at once.
  auto parsed = serial::countStatements(text);
  if (!parsed.ok()) {
    verdict.status = "parse error";
    verdict.line = parsed.error->line;
    verdict.column = parsed.error->column;
    verdict.message = parsed.error->message;
    verdict.source = lineAt(text, verdict.line);
  } else {
    verdict.total = *parsed.value;
    serial::StatementReader reader(text);
    if (!replay.run(reader)) {
      verdict.line = static_cast<std::int32_t>(replay.errorLine);
      verdict.message = replay.error;
      verdict.source = lineAt(text, verdict.line);
      verdict.status = replay.errorInAssertion ? "assert failed" : "refused";
    }
  }
  tellVerdict(input, verdict, err, flush);
  if (parsed.ok()) replay.settle();

  if (!save.empty()) {
    int status = saveProject(replay, save, err, calls);
    if (status != 0) return status;
  }
  if (!stl.empty() || !step.empty()) {
    if (int status = exportable(replay.engine, body, err); status != 0) return status;
  }
  if (!stl.empty()) {
    std::string bytes, notes;
    if (!stlAtFloors(replay, body, bytes, notes)) {
      err += "cannot export: " + replay.error + "\n";
      return 1;
    }
    if (int status = writeExport(stl, bytes, err, calls); status != 0) return status;
    err += notes;
  }
  if (!step.empty()) {
    std::string bytes;
    if (!replay.exportStep(body, bytes)) {
      err += "cannot export: " + replay.error + "\n";
      return 1;
    }
    if (int status = writeExport(step, bytes, err, calls); status != 0) return status;
  }
  return emit(report(replay, mode, input, verdict), input, check, update, mode, verdict, out, err, calls);
}

}  // namespace dulko::cli
