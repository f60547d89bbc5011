// The testing aids read from the environment at start-up, and the parts they
// are handed to: the scale for the window's layout, the WAV file for the
// microphone.

#include "app/StartupOptions.h"
#include "platform/TwipsScale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace orvim {
namespace {

struct OptionsCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::optional<double> twipsPerPixel;
  std::string microphoneWav;
  bool exitWhenShown;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class StartupOptionsTable : public testing::TestWithParam<OptionsCase> {};

TEST_P(StartupOptionsTable, ReadTheVariables) {
  const OptionsCase& row = GetParam();
  const StartupOptions options = StartupOptions::fromEnvironment([&row](const char* name) -> const char* {
    const auto it = row.environment.find(name);
    return it == row.environment.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(options.twipsPerPixel, row.twipsPerPixel);
  EXPECT_EQ(options.microphoneWav, row.microphoneWav);
  EXPECT_EQ(options.exitWhenShown, row.exitWhenShown);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, StartupOptionsTable,
    testing::Values(
        OptionsCase{"NothingSet", {}, std::nullopt, "", false},
        OptionsCase{"AllSet",
                    {{"ORVIM_TWIPS_PER_PIXEL", "12"}, {"ORVIM_MIC_WAV", "/tmp/a b.wav"}, {"ORVIM_EXIT_WHEN_SHOWN", "1"}},
                    12.0, "/tmp/a b.wav", true},
        // Set is enough to exit when shown, whatever the value.
        OptionsCase{"ExitWhenShownSetEmpty", {{"ORVIM_EXIT_WHEN_SHOWN", ""}}, std::nullopt, "", true},
        OptionsCase{"ExitWhenShownSetToZero", {{"ORVIM_EXIT_WHEN_SHOWN", "0"}}, std::nullopt, "", true},
        // An empty WAV name is no WAV file: the sound server's device.
        OptionsCase{"EmptyWav", {{"ORVIM_MIC_WAV", ""}}, std::nullopt, "", false},
        // The scale is the text's leading number, taken from 1 to 100.
        OptionsCase{"FractionalScale", {{"ORVIM_TWIPS_PER_PIXEL", "12.5"}}, 12.5, "", false},
        OptionsCase{"ScaleWithTrailingText", {{"ORVIM_TWIPS_PER_PIXEL", "20px"}}, 20.0, "", false},
        OptionsCase{"SmallestScale", {{"ORVIM_TWIPS_PER_PIXEL", "1"}}, 1.0, "", false},
        OptionsCase{"LargestScale", {{"ORVIM_TWIPS_PER_PIXEL", "100"}}, 100.0, "", false},
        OptionsCase{"ScaleBelowOne", {{"ORVIM_TWIPS_PER_PIXEL", "0.99"}}, std::nullopt, "", false},
        OptionsCase{"ScaleAboveHundred", {{"ORVIM_TWIPS_PER_PIXEL", "100.5"}}, std::nullopt, "", false},
        OptionsCase{"NegativeScale", {{"ORVIM_TWIPS_PER_PIXEL", "-12"}}, std::nullopt, "", false},
        OptionsCase{"ScaleNotANumber", {{"ORVIM_TWIPS_PER_PIXEL", "twelve"}}, std::nullopt, "", false}),
    [](const testing::TestParamInfo<OptionsCase>& row) { return std::string(row.param.name); });

// Without a lookup of its own, the process's environment is read.
TEST(StartupOptions, ReadTheProcessEnvironment) {
  ASSERT_EQ(setenv("ORVIM_TWIPS_PER_PIXEL", "12", 1), 0);
  ASSERT_EQ(setenv("ORVIM_MIC_WAV", "/tmp/mic.wav", 1), 0);
  ASSERT_EQ(setenv("ORVIM_EXIT_WHEN_SHOWN", "1", 1), 0);
  const StartupOptions options = StartupOptions::fromEnvironment();
  unsetenv("ORVIM_TWIPS_PER_PIXEL");
  unsetenv("ORVIM_MIC_WAV");
  unsetenv("ORVIM_EXIT_WHEN_SHOWN");
  EXPECT_EQ(options.twipsPerPixel, 12.0);
  EXPECT_EQ(options.microphoneWav, "/tmp/mic.wav");
  EXPECT_TRUE(options.exitWhenShown);
  EXPECT_FALSE(StartupOptions::fromEnvironment().exitWhenShown);
}

// A scale handed in wins over the screen's, and nothing else decides it: the
// variable that once set it deep inside has no effect there any more.
TEST(TwipsScaleHandedIn, ReplacesTheScreensScale) {
  const TwipsScale screen = TwipsScale::fromScreen();
  ASSERT_EQ(setenv("ORVIM_TWIPS_PER_PIXEL", "20", 1), 0);
  const TwipsScale given = TwipsScale::fromScreen(12.0);
  const TwipsScale notGiven = TwipsScale::fromScreen();
  unsetenv("ORVIM_TWIPS_PER_PIXEL");
  EXPECT_EQ(given.twipsPerPixelX(), 12.0);
  EXPECT_EQ(given.twipsPerPixelY(), 12.0);
  EXPECT_EQ(given.toPixelsX(1095), 91);  // a keypad button's width
  EXPECT_EQ(given.toPixelsY(495), 41);
  EXPECT_EQ(notGiven.twipsPerPixelX(), screen.twipsPerPixelX());
  EXPECT_EQ(notGiven.twipsPerPixelY(), screen.twipsPerPixelY());
}

}  // namespace
}  // namespace orvim
