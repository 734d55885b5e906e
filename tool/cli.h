#pragma once
// The dulko3d command line: one invocation's arguments in, its exit status and the texts meant
// for standard output and standard error out. Reads no configuration and no environment.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "tool/report.h"

namespace dulko::cli {

// Sends standard error's text gathered so far on its way, and empties it.
using Flush = std::function<void(std::string& err)>;

// `args` are the words after the program name. A failed verdict's located line is written to
// `err` as soon as the verdict is known, before the save and the exports, and handed to `flush`
// when one is given; every feature left failed, blocked or warned and every relation left failed
// gets a line at the end, naming the script line that made it in a run. Files are written through
// `calls` (tests make a write fail there).
int main(const std::vector<std::string>& args, std::string& out, std::string& err, const Flush& flush = {},
         const FileCalls& calls = {});

bool readFile(const std::string& path, std::string& text);
bool isDirectory(const std::string& path);
// Line n (from 1) of a text split at '\n', one trailing '\r' removed; "" outside the text.
std::string lineAt(const std::string& text, std::int64_t n);
// The failed verdict's one located line ("<input>:<line>[:<column>]: <status>: <message>"); empty
// for a verdict that went well.
std::string verdictLine(const std::string& input, const Verdict& verdict);
// Prints, stores (`update`) or checks (`check`) the report; returns the exit status.
// Every file is replaced whole (core/atomic_file.h), through `calls`.
int emit(const std::string& report, const std::string& input, const std::string& check, const std::string& update,
         Mode mode, const Verdict& verdict, std::string& out, std::string& err, const FileCalls& calls = {});

}  // namespace dulko::cli
