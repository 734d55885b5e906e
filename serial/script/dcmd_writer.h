#pragma once
// The writer of "dcmd" command lines: any command record becomes one line that the script reader
// reads back. The writer reads nothing but the command: objects are written by decimal id,
// references by object id and ordinal, and every text operand between double quotes. It never
// fails: a command that lacks what its form needs still gives a line (or "# unknown command").
#include <string>

#include "doc/model/command.h"

namespace dulko::serial {

// The script line of the command, without a line terminator.
std::string write(const doc::Command& command);

// The first line of every script: "dcmd " and the script version.
std::string header();

// The exact number format: "0" for NaN and infinities; whole values below 1e15 in magnitude as
// plain digits (-0 gives "0"); every other value as "%.17g" in the "C" locale, which reads back to
// the same double.
std::string preciseNumber(double value);

}  // namespace dulko::serial
