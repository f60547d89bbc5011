#include "app/CommandLine.h"

namespace orvim {

namespace {

const char* const kUsage =
    "Usage: orvim [--help | --version]\n"
    "Starts the voice-driven calculator. The keypad, the keyboard and spoken commands\n"
    "(\"five plus three equals\") drive it; see the README for the keys and phrases.\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& version) {
  CommandLine line;
  // The first argument decides; "orvim --version --help" prints the version.
  if (arguments.empty()) return line;
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h") {
    line.action = CommandLine::Action::PrintHelp;
    line.text = kUsage;
  } else if (first == "--version") {
    line.action = CommandLine::Action::PrintVersion;
    line.text = "orvim " + version + "\n";
  } else {
    line.action = CommandLine::Action::Refuse;
    const bool option = first.size() > 1 && first[0] == '-';
    line.text = std::string("orvim: ") + (option ? "unknown option '" : "unexpected argument '") + first + "'\n" +
                kUsage;
    line.exitCode = 2;
  }
  return line;
}

}  // namespace orvim
