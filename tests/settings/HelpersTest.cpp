/*
 * Checks small settings helpers against tables of cases: splitting a file name at its last dot,
 * the days in a month, the machine's offset from GMT read from TZ, and hours typed by hand read as
 * minutes. Each table feeds a parameterized test. The zone tests put TZ and the locale back after
 * each check, so later tests run in the machine's own settings.
 */
#include "settings/Globals.h"
#include "settings/ZoneText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <optional>
#include <tuple>

class NameSplit : public ::testing::TestWithParam<std::tuple<std::string, std::string, std::string>> {};

TEST_P(NameSplit, SplitsAtTheLastDot)
{
  const auto& [name, body, extn] = GetParam();
  // Both outputs start out holding known text, so each case shows which one the split writes. The
  // body is always replaced. A name with no dot, or an empty name, leaves the extension as it was
  // passed.
  std::string b = "junk", e = "as passed";
  gExtractBodyAndExtn(name, b, e);
  EXPECT_EQ(b, body);
  EXPECT_EQ(e, extn);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameSplit,
    ::testing::Values(std::tuple{"index.html", "index", "html"}, std::tuple{"archive.tar.gz", "archive.tar", "gz"},
                      std::tuple{".profile", "", "profile"}, std::tuple{"name.", "name", ""},
                      std::tuple{"a..b", "a.", "b"}, std::tuple{"README", "README", "as passed"},
                      std::tuple{"", "", "as passed"}, std::tuple{"日本.テキスト", "日本", "テキスト"}));

class DayCount : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(DayCount, FollowsTheGregorianCalendar)
{
  const auto& [year, month, days] = GetParam();
  EXPECT_EQ(gDayCount(year, month), days);
}

// Leap years follow the Gregorian rule for zero and negative years too: -4 and -400 have a 29-day
// February and -100 does not. A month outside 1 to 12, such as 0, 13 or -1, gives 0 days.
INSTANTIATE_TEST_SUITE_P(Months, DayCount,
                         ::testing::Values(std::tuple{2000, 2, 29}, std::tuple{1900, 2, 28}, std::tuple{2004, 2, 29},
                                           std::tuple{2003, 2, 28}, std::tuple{2100, 2, 28}, std::tuple{2400, 2, 29},
                                           std::tuple{-4, 2, 29}, std::tuple{-100, 2, 28}, std::tuple{-400, 2, 29},
                                           std::tuple{2003, 4, 30}, std::tuple{2003, 12, 31}, std::tuple{2003, 0, 0},
                                           std::tuple{2003, 13, 0}, std::tuple{2003, -1, 0}));

class TimeZone : public ::testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(TimeZone, OffsetInMinutesEastPositive)
{
  {
    // TZ holds a POSIX rule whose sign counts hours west, so JST-9 comes out as 540 minutes east
    // and NST3:30 as -210. The guard restores TZ when the block ends.
    EnvGuard tz("TZ", GetParam().first);
    // No case expects this value, so the check fails if gGetTimeZone leaves gTzone untouched.
    gTzone = 99;
    gGetTimeZone();
    EXPECT_EQ(gTzone, GetParam().second);
  }
  // This runs after the guard has put TZ back, so later tests see the machine's own zone again.
  tzset();
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeZone,
                         ::testing::Values(std::pair{std::string("JST-9"), 540}, std::pair{std::string("UTC0"), 0},
                                           std::pair{std::string("EST5"), -300}, std::pair{std::string("HST10"), -600},
                                           std::pair{std::string("IST-5:30"), 330},
                                           std::pair{std::string("NST3:30"), -210},
                                           std::pair{std::string("NPT-5:45"), 345}, std::pair{std::string("XXX-14"), 840}));

// Hours typed by hand read the same whatever the system's language: a
// decimal comma must not make "-3.5" into -3, nor "abc" or "99" into hours.
class TypedZone : public ::testing::TestWithParam<std::pair<std::string, std::optional<int>>> {};

TEST_P(TypedZone, ReadsToTheMinuteInEveryLocaleOrNotAtAll)
{
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    // The name is copied before the switch, since the string that setlocale returns may be
    // overwritten by the next call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is missing: run scripts/setup.sh --test";
    EXPECT_EQ(ZoneMinutes(GetParam().first), GetParam().second) << GetParam().first << " in " << locale;
    std::setlocale(LC_ALL, before.c_str());
  }
}

// The minutes after a colon need two digits below 60, and the total may be at most 14 hours either
// way, so 5:3, 5:60, 14:01 and 99 are refused. A decimal part of .5 reads as 30 minutes under a
// point or a comma, while 9.9 is refused. Full-width digits and signs read like ASCII ones.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedZone,
    ::testing::Values(std::pair{std::string("9"), std::optional<int>(540)},
                      std::pair{std::string("+9"), std::optional<int>(540)},
                      std::pair{std::string(" -5 "), std::optional<int>(-300)},
                      std::pair{std::string("5:30"), std::optional<int>(330)},
                      std::pair{std::string("-3:30"), std::optional<int>(-210)},
                      std::pair{std::string("-3.5"), std::optional<int>(-210)},
                      std::pair{std::string("-3,5"), std::optional<int>(-210)},
                      std::pair{std::string("-0.5"), std::optional<int>(-30)},
                      std::pair{std::string("5:45"), std::optional<int>(345)},
                      std::pair{std::string("14"), std::optional<int>(840)},
                      std::pair{std::string("-14"), std::optional<int>(-840)},
                      std::pair{std::string("－３：３０"), std::optional<int>(-210)},
                      std::pair{std::string("１４"), std::optional<int>(840)},
                      std::pair{std::string("+0"), std::optional<int>(0)},
                      std::pair{std::string("99"), std::optional<int>()},
                      std::pair{std::string("14:01"), std::optional<int>()},
                      std::pair{std::string("abc"), std::optional<int>()},
                      std::pair{std::string("1e3"), std::optional<int>()},
                      std::pair{std::string("0x10"), std::optional<int>()},
                      std::pair{std::string("5:3"), std::optional<int>()},
                      std::pair{std::string("5:60"), std::optional<int>()},
                      std::pair{std::string("9.9"), std::optional<int>()},
                      std::pair{std::string("--5"), std::optional<int>()},
                      std::pair{std::string(""), std::optional<int>()}));
