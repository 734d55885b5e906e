#pragma once
// The record of an engine's activity as a command script that replays it: the document as it
// stood when recording began, then every applied or refused command, group markers, undo, redo,
// rollback and sketch-scope changes, and a "!pump" wherever the document needed regenerating
// before the next step. It knows nothing of the engine: the engine calls one hook per operation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.h"
#include "doc/model/command.h"
#include "serial/script/script.h"

namespace dulko::doc {
class Document;
}

namespace dulko::serial {

struct Transcript {
  std::vector<std::string> lines;  // without the header and without line ends
  bool pumpPending = false;        // the next pump must write "!pump"

  // An applied command (no note) arms the pump line. A refused one, with the status name as its
  // note, is written after "!expect <note>" when its line reads back as the same command, and
  // otherwise as one comment line, so that the transcript stays readable and no expectation
  // slides onto the next command.
  void recordCommand(const doc::Command& command, std::optional<std::string_view> note);
  void recordBeginGroup();
  void recordEndGroup();
  void recordUndo();
  void recordRedo();
  // "!pump" only when something armed it since the last one.
  void recordPump();
  void recordSketchScope(Id sketch);
  void recordRollback(Id part, Id feature);

  // Starts over from the document as it stands: no line for a fresh document, else a "!load"
  // block of its saved text.
  void seed(const doc::Document& document);
  // Starts over from a "!load" block of the given document text.
  void seedDocument(std::string_view documentText);

  // The header line, then every line, each followed by a line feed.
  std::string text() const;
};

// Whether a replay would start from this document as from a new one: the default part alone and
// untouched, nothing in the timeline, the symbol table or the relations, and every counter where
// a new document has it, so that a replay mints the same ids and names.
bool isFreshDocument(const doc::Document& document);

// The command a statement stands for when all its operands are written as numbers, as the script
// builder makes it without an engine; nothing for a statement that names symbols, picks faces by
// direction or lacks what its kind needs.
std::optional<doc::Command> commandOf(const CommandStatement& statement);

// Whether the reader gives `line` back as one command equal to `command` on every field that the
// command's constructor fills.
bool readsBackAs(std::string_view line, const doc::Command& command);

}  // namespace dulko::serial
