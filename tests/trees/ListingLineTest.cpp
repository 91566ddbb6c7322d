/*
 * Checks the listing-line parser, the remote date formatter and the two size formatters through
 * parameterized tables. ParseListingLine must split an ls-style line into kind, size, date text
 * and name, or return false for links, devices, totals and malformed lines. FormatRemoteDate turns
 * a listed date into local "YYYY/MM/DD HH:MM" text. It shifts either by a fixed ServerZone offset
 * or by the TZ rules, and picks the year of a time-only entry from the given current minute.
 */
#include "trees/ListingLine.h"
#include "trees/SyncRecord.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

struct LineCase {
  const char* line;
  char kind;
  long long size;
  // Column padding is squeezed to single blanks, as "Mar  5  2008" becomes "Mar 5 2008", while a
  // zero-padded day such as "Dec 08" keeps its zero.
  const char* dateText;
  // Only the one blank after the date separates it from the name, so leading and trailing blanks
  // survive: "10:00  two blanks first" yields " two blanks first".
  const char* name;
};

class ListingLineParses : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListingLineParses, ToKindSizeDateAndName)
{
  const LineCase& c = GetParam();
  ListingEntry e;
  // ASSERT ends the case on a failed parse, so the field checks never read an unfilled entry.
  ASSERT_TRUE(ParseListingLine(c.line, e)) << c.line;
  EXPECT_EQ(e.kind, c.kind);
  EXPECT_EQ(e.size, c.size);
  EXPECT_EQ(e.dateText, c.dateText);
  EXPECT_EQ(e.name, c.name);
}

// A month word or a time in the owner, group or name is not taken for the date: "Notes Jan 12:30
// x" stays the whole name.
INSTANTIATE_TEST_SUITE_P(
    ServerShapes, ListingLineParses,
    ::testing::Values(
        // zero-padded day, time form
        LineCase{"-rw-r--r--   1 user     group        1234 Dec 08 12:34 a.txt", '-', 1234, "Dec 08 12:34", "a.txt"},
        // blank-padded day, year form
        LineCase{"-rw-r--r--    1 1000       1000            7 Mar  5  2008 old.html", '-', 7, "Mar 5 2008", "old.html"},
        LineCase{"drwxr-xr-x   2 user     group        4096 Jan 15 09:05 sub", 'd', 4096, "Jan 15 09:05", "sub"},
        // without a group column
        LineCase{"-rw-r--r-- 1 ftp 99 Feb 29 2008 leap", '-', 99, "Feb 29 2008", "leap"},
        // names with blanks, dots after a blank, month words and colons
        LineCase{"-rw-r--r--   1 u g 10 Apr 01 10:00 a .txt", '-', 10, "Apr 01 10:00", "a .txt"},
        LineCase{"-rw-r--r--   1 u g 10 Apr 01 2001 Notes Jan 12:30 x", '-', 10, "Apr 01 2001", "Notes Jan 12:30 x"},
        LineCase{"-rw-r--r--   1 u g 10 Apr 01 2001 12:00 meeting", '-', 10, "Apr 01 2001", "12:00 meeting"},
        LineCase{"-rw-r--r--   1 u g 10 Apr 01 10:00  two blanks first", '-', 10, "Apr 01 10:00", " two blanks first"},
        LineCase{"-rw-r--r--   1 u g 10 Apr 01 10:00  ", '-', 10, "Apr 01 10:00", " "},
        LineCase{"-rw-r--r--   1 u g 10 Apr 01 10:00 trailing ", '-', 10, "Apr 01 10:00", "trailing "},
        // owner and group spelled like months, or holding a colon
        LineCase{"-rw-r--r--   1 Jan Dec 5000 May 02 08:00 x", '-', 5000, "May 02 08:00", "x"},
        LineCase{"-rw-r--r--   1 a:b 12:00 77 Jun 30 23:59 y", '-', 77, "Jun 30 23:59", "y"},
        // non-ASCII name, 64-bit size
        LineCase{"-rw-r--r--   1 u g 5368709120 Nov 11 11:11 日本語 ファイル.zip", '-', 5368709120LL, "Nov 11 11:11",
                 "日本語 ファイル.zip"}));

class ListingLineSkips : public ::testing::TestWithParam<const char*> {};

TEST_P(ListingLineSkips, WithoutReadingAnything)
{
  ListingEntry e;
  EXPECT_FALSE(ParseListingLine(GetParam(), e)) << GetParam();
}

// Rejected rows are a symlink, a character device, a total line, empty and one-character lines, an
// unknown month and a comma size. The rest are a missing name, day 32, hour 24, and a line without
// link count, owner or size.
INSTANTIATE_TEST_SUITE_P(
    NotAFileOrFolder, ListingLineSkips,
    ::testing::Values("lrwxrwxrwx   1 u g 4 Jan 01 10:00 link -> a.txt", "crw-r--r-- 1 u g 4 Jan 01 10:00 dev",
                      "total 12", "", "-", "-rw-r--r-- 1 u g 12 Foo 01 10:00 nomonth",
                      "-rw-r--r-- 1 u g 1,2 Jan 01 10:00 badsize", "-rw-r--r-- 1 u g 12 Jan 01 10:00",
                      "-rw-r--r-- 1 u g 12 Jan 32 10:00 badday", "-rw-r--r-- 1 u g 12 Jan 01 24:00 badhour",
                      "-rw-r--r-- Jan 01 10:00 x"));

// Builds a fixed offset in minutes, so the minutes must carry the sign of the hours: Shift(5, 30)
// is 330 and Shift(-3, -30) is -210.
constexpr ServerZone Shift(int hours, int minutes = 0)
{
  return {false, hours * 60 + minutes};
}

struct DateCase {
  const char* text;
  ServerZone zone;
  CivilMinute now;
  const char* expected;
};

class RemoteDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(RemoteDate, ShiftsByTheZoneAcrossCalendarEnds)
{
  const DateCase& c = GetParam();
  EXPECT_EQ(FormatRemoteDate(c.text, c.zone, c.now), c.expected) << c.text << " zone " << c.zone.minutes;
}

// The usual current minute, against which a time-only entry far enough ahead counts as last
// year's: "Oct 2 10:00" becomes 2008 while "Apr 2 10:00" stays 2009.
constexpr CivilMinute kMarch2009{2009, 3, 15, 12, 0};

// A year-only entry is taken as 23:59 before the shift, so "Dec 31 2008" at +9 gives 2009/01/01
// 08:59. "Jan 5 23:50" at +5:45 crosses midnight to 05:35, and an unknown month yields an empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Examples, RemoteDate,
    ::testing::Values(
        DateCase{"Jan 5 12:34", Shift(9), kMarch2009, "2009/01/05 21:34"},
        DateCase{"Dec 31 2008", Shift(9), kMarch2009, "2009/01/01 08:59"},
        DateCase{"Apr 2 10:00", Shift(9), kMarch2009, "2009/04/02 19:00"},
        DateCase{"Oct 2 10:00", Shift(9), kMarch2009, "2008/10/02 19:00"},
        DateCase{"Jan 5 12:34", Shift(12), kMarch2009, "2009/01/06 00:34"},
        DateCase{" Jan  5  2008", Shift(0), kMarch2009, "2008/01/05 23:59"},
        DateCase{"Mar 15 11:00", Shift(0), kMarch2009, "2009/03/15 11:00"},
        // west of GMT: back across day, month and year ends
        DateCase{"Jan 1 02:00", Shift(-5), kMarch2009, "2008/12/31 21:00"},
        DateCase{"Mar 1 2008", Shift(-3), kMarch2009, "2008/03/01 20:59"},
        DateCase{"Mar 1 2008", Shift(-14), kMarch2009, "2008/03/01 09:59"},
        DateCase{"Feb 28 2008", Shift(14), kMarch2009, "2008/02/29 13:59"},
        // half-hour and quarter-hour shifts, to the minute
        DateCase{"Jan 5 12:34", Shift(-3, -30), kMarch2009, "2009/01/05 09:04"},
        DateCase{"Jan 5 12:34", Shift(5, 30), kMarch2009, "2009/01/05 18:04"},
        DateCase{"Jan 5 23:50", Shift(5, 45), kMarch2009, "2009/01/06 05:35"},
        DateCase{"Jan 5 12:34", Shift(0, -30), kMarch2009, "2009/01/05 12:04"},
        // the year of a time entry is the server's: local New Year 05:00 at
        // +9 is still Dec 31 on the server
        DateCase{"Dec 31 19:00", Shift(9), CivilMinute{2010, 1, 1, 5, 0}, "2010/01/01 04:00"},
        DateCase{"Jan 1 01:00", Shift(-9), CivilMinute{2009, 12, 31, 20, 0}, "2009/12/31 16:00"},
        // a server clock or zone running a little ahead: a file of the new
        // month is this year's, not last year's; of the new year, next year's
        DateCase{"Apr 1 00:05", Shift(0), CivilMinute{2009, 3, 31, 23, 59}, "2009/04/01 00:05"},
        DateCase{"Apr 1 00:30", Shift(9), CivilMinute{2009, 4, 1, 8, 0}, "2009/04/01 09:30"},
        // a copy dated ahead stays ahead, up to about six months; beyond, it
        // is last year's
        DateCase{"Apr 2 00:05", Shift(0), CivilMinute{2009, 3, 31, 23, 59}, "2009/04/02 00:05"},
        DateCase{"Dec 11 10:00", Shift(0), CivilMinute{2026, 12, 9, 23, 24}, "2026/12/11 10:00"},
        DateCase{"Sep 1 10:00", Shift(0), CivilMinute{2009, 3, 31, 23, 59}, "2009/09/01 10:00"},
        DateCase{"Nov 1 10:00", Shift(0), CivilMinute{2009, 3, 31, 23, 59}, "2008/11/01 10:00"},
        DateCase{"Feb 29 10:00", Shift(0), CivilMinute{2009, 3, 15, 12, 0}, "2008/02/29 10:00"},
        DateCase{"Jan 1 00:05", Shift(0), CivilMinute{2026, 12, 31, 23, 50}, "2027/01/01 00:05"},
        DateCase{"Jan 2 00:05", Shift(0), CivilMinute{2026, 12, 31, 23, 50}, "2027/01/02 00:05"},
        DateCase{"Aug 2 00:05", Shift(0), CivilMinute{2026, 12, 31, 23, 50}, "2026/08/02 00:05"},
        DateCase{"Bad 1 01:00", Shift(0), kMarch2009, ""}));

// With the box's hours, a server date is taken as GMT and turned into local
// time by the zone's rules at that date: summer time and half-hour zones
// come out right whatever the season of today.
struct RulesCase {
  const char* tz;
  const char* text;
  CivilMinute now;
  const char* expected;
};

class RemoteDateByZoneRules : public ::testing::TestWithParam<RulesCase> {};

TEST_P(RemoteDateByZoneRules, FollowsSummerTimeAndHalfHours)
{
  const RulesCase& c = GetParam();
  {
    // The guard changes TZ only inside this block, and tzset makes the C library reread it before
    // FormatRemoteDate runs.
    EnvGuard tz("TZ", c.tz);
    tzset();
    // With the flag set and no minutes, the zone rules at the entry's own date apply, so Berlin's
    // Aug 1 12:34 becomes 14:34 even when now is December.
    EXPECT_EQ(FormatRemoteDate(c.text, ServerZone{true, 0}, c.now), c.expected) << c.tz << " " << c.text;
  }
  // Runs after the guard has restored TZ, so later tests convert with the original zone again.
  tzset();
}

// Two current minutes in opposite seasons show that the offset follows the entry's date, not
// today's.
constexpr CivilMinute kDecember2026{2026, 12, 12, 12, 0};
constexpr CivilMinute kAugust2026{2026, 8, 12, 12, 0};

// The St_Johns rows check a half-hour zone in both seasons: 12:34 GMT gives 10:04 in summer and
// 09:04 in winter.
INSTANTIATE_TEST_SUITE_P(
    Zones, RemoteDateByZoneRules,
    ::testing::Values(RulesCase{"Europe/Berlin", "Dec 1 12:34", kDecember2026, "2026/12/01 13:34"},
                      RulesCase{"Europe/Berlin", "Aug 1 12:34", kDecember2026, "2026/08/01 14:34"},
                      RulesCase{"Europe/Berlin", "Dec 1 12:34", kAugust2026, "2026/12/01 13:34"},
                      RulesCase{"America/New_York", "Jul 1 02:00", kDecember2026, "2026/06/30 22:00"},
                      RulesCase{"America/New_York", "Dec 1 02:00", kDecember2026, "2026/11/30 21:00"},
                      RulesCase{"America/St_Johns", "Jul 1 12:34", kDecember2026, "2026/07/01 10:04"},
                      RulesCase{"America/St_Johns", "Dec 1 12:34", kDecember2026, "2026/12/01 09:04"},
                      RulesCase{"Asia/Kolkata", "Dec 1 20:00", kDecember2026, "2026/12/02 01:30"},
                      RulesCase{"Asia/Kathmandu", "Dec 1 12:00", kDecember2026, "2026/12/01 17:45"},
                      RulesCase{"Australia/Adelaide", "Jan 5 12:00", kDecember2026, "2027/01/05 22:30"},
                      RulesCase{"Australia/Adelaide", "Jul 5 12:00", kDecember2026, "2026/07/05 21:30"},
                      RulesCase{"Asia/Tokyo", "Dec 31 2025", kDecember2026, "2026/01/01 08:59"},
                      // the server's year is GMT's: local New Year 00:30 in
                      // Berlin is still Dec 31 on the server
                      RulesCase{"Europe/Berlin", "Dec 31 23:10", CivilMinute{2027, 1, 1, 0, 30}, "2027/01/01 00:10"}));

// Expected text of the remote and the local formatter for the same byte count.
struct SizeCase {
  long long bytes;
  const char* remote;
  const char* local;
};

class SizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeText, KeepsThresholdsAndUnits)
{
  // Plain bytes are printed up to 1000, KB above 1000 and MB above 1,000,000, dividing by 1024, so
  // 1536 bytes is 1.5 KB remotely.
  EXPECT_EQ(RemoteSizeText(GetParam().bytes), GetParam().remote);
  // The local form rounds to a whole unit before printing one decimal: 1536/1024 = 1.5 gives 2.0
  // KB and 1000000/1024 = 976.56 gives 977.0 KB.
  EXPECT_EQ(LocalSizeText(GetParam().bytes), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, SizeText,
                         ::testing::Values(SizeCase{0, "0 bytes", "0 bytes"}, SizeCase{1000, "1000 bytes", "1000 bytes"},
                                           SizeCase{1001, "1.0 KB", "1.0 KB"}, SizeCase{1100, "1.1 KB", "1.0 KB"},
                                           SizeCase{1536, "1.5 KB", "2.0 KB"},
                                           SizeCase{1000000, "976.6 KB", "977.0 KB"},
                                           SizeCase{1000001, "1.0 MB", "1.0 MB"},
                                           SizeCase{5368709120LL, "5120.0 MB", "5120.0 MB"}));

} // namespace
