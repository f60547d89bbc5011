/*
 * Sorts the program's arguments into run, print or refuse and hands the text and exit code back in
 * a CommandLine, printing nothing and ending nothing itself.
 */
#include "app/CommandLine.h"

#include "voice/EngineChoice.h"

#include <stdexcept>

namespace orvim {

const char* const kCommandLineUsage =
    "usage: orvim [--help | --version] [--engine whisper|pocketsphinx]\n"
    "             [--whisper-model FOLDER | --whisper-model-name ORG/NAME]\n"
    "  --help                print this text and exit\n"
    "  --version             print the version and exit\n"
    "  --engine              the speech engine (setting \"engine\" of the section \"speech\")\n"
    "  --whisper-model       a folder with a Whisper model as the model hub serves it (\"whisper-model\")\n"
    "  --whisper-model-name  a Whisper model by its hub name, found in the hub's download cache\n"
    "                        (\"whisper-model-name\"; default openai/whisper-tiny.en)\n"
    "Nothing is downloaded: tools/setup.sh fetches the model into the cache.\n";

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::string& version) {
  CommandLine line;
  // Must come before front(), which is undefined on an empty vector; the untouched defaults mean
  // Run.
  if (arguments.empty()) return line;
  // The first argument decides; "orvim --version --help" prints the version.
  const std::string& first = arguments.front();
  // Help is recognised only in first place: in "--engine whisper --help" the last word goes to
  // EngineRequest with the others.
  if (first == "--help" || first == "-h") {
    line.action = CommandLine::Action::PrintHelp;
    line.text = kCommandLineUsage;
    return line;
  }
  if (first == "--version") {
    line.action = CommandLine::Action::PrintVersion;
    line.text = "orvim " + version + "\n";
    return line;
  }
  try {
    // Called only for its check: the parsed request is dropped, since CommandLine has no field for
    // it, and an invalid_argument becomes the refusal. Exceptions of other types pass through to
    // the caller.
    EngineRequest::fromArguments(arguments, {});
  } catch (const std::invalid_argument& error) {
    line.action = CommandLine::Action::Refuse;
    line.text = std::string("orvim: ") + error.what() + "\n" + kCommandLineUsage;
    line.exitCode = 2;
  }
  // Reached with Run when the check passed, or with Refuse from the handler.
  return line;
}

}  // namespace orvim
