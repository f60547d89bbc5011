// The command line: --help and --version print and exit 0, what the engine
// options do not know is refused with exit 2, and no arguments (or engine
// options) start the window.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

using namespace orvim;

namespace {

// The arguments come without the program's name, so an empty list is a plain start. Engine options
// must leave the text empty, as there is nothing to print before the window runs.
TEST(CommandLine, NoArgumentsOrEngineOptionsRunTheCalculator) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--engine", "pocketsphinx"},
        std::vector<std::string>{"--whisper-model-name", "openai/whisper-base.en"}}) {
    const CommandLine line = parseCommandLine(arguments, "1.0.0");
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.text, "");
  }
}

struct LineCase {
  const char* name;
  std::vector<std::string> arguments;
  CommandLine::Action action;
  int exitCode;
  // Compared with the text up to its first newline only, so the rest of the help can change
  // freely.
  const char* firstLine;
};

class CommandLineTable : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, PrintsAndEnds) {
  const LineCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.arguments, "1.0.0");
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.exitCode, c.exitCode);
  // Without a newline find gives npos and the whole text is compared; the check for a final
  // newline below then fails.
  EXPECT_EQ(line.text.substr(0, line.text.find('\n')), c.firstLine);
  // Must come before back(), which is undefined on an empty string.
  ASSERT_FALSE(line.text.empty());
  EXPECT_EQ(line.text.back(), '\n');
  // The first line of a refusal names the error, so the usage is looked for anywhere in the text.
  if (c.action == CommandLine::Action::Refuse) {
    EXPECT_NE(line.text.find("usage: orvim"), std::string::npos) << "a refusal shows the usage";
  }
}

// "-help" is refused whole rather than read as "-h" with more letters, and a bare argument such as
// "5+3" gets the same message as an unknown option. With "--version --help" the first one wins.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTable,
    testing::Values(
        LineCase{"Help", {"--help"}, CommandLine::Action::PrintHelp, 0,
                 "usage: orvim [--help | --version] [--engine whisper|pocketsphinx]"},
        LineCase{"ShortHelp", {"-h"}, CommandLine::Action::PrintHelp, 0,
                 "usage: orvim [--help | --version] [--engine whisper|pocketsphinx]"},
        LineCase{"Version", {"--version"}, CommandLine::Action::PrintVersion, 0, "orvim 1.0.0"},
        LineCase{"FirstDecides", {"--version", "--help"}, CommandLine::Action::PrintVersion, 0, "orvim 1.0.0"},
        LineCase{"UnknownOption", {"--colour"}, CommandLine::Action::Refuse, 2, "orvim: unknown option --colour"},
        LineCase{"HelpMisspelt", {"-help"}, CommandLine::Action::Refuse, 2, "orvim: unknown option -help"},
        LineCase{"Argument", {"5+3"}, CommandLine::Action::Refuse, 2, "orvim: unknown option 5+3"},
        LineCase{"EngineWithoutItsValue", {"--engine"}, CommandLine::Action::Refuse, 2, "orvim: --engine needs a value"}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

}  // namespace
