#pragma once
// The calculator's command line, read before anything of Qt starts: --help
// and --version print and end the program before any window opens, and an
// option the engine options (EngineRequest) do not know is refused with a
// one-line error and the usage. The environment's testing aids are
// StartupOptions'.

#include <string>
#include <vector>

namespace orvim {

// The usage text, ending in a line feed.
extern const char* const kCommandLineUsage;

struct CommandLine {
  enum class Action { Run, PrintHelp, PrintVersion, Refuse };
  Action action = Action::Run;
  // What to print (standard output for help and version, standard error for
  // a refusal), ending in a line feed; empty for Run.
  std::string text;
  // The process's exit code for everything but Run: 0 printed, 2 refused.
  int exitCode = 0;
};

// arguments: argv[1] onwards. version: the program's version ("1.0.0").
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& version);

}  // namespace orvim
