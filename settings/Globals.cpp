/*
 * Defines the shared settings globals and small helpers: the preference slots start zeroed, the
 * profile and type tables start empty, and gGetTimeZone fills gTzone from the machine's offset.
 */
#include "Globals.h"

#include "settings/ZoneText.h"

#include <ctime>

std::array<std::int32_t, PrefSlotCount> gPref{};
std::vector<FileTypeEntry> gFileType;
std::vector<Dataset> gDataset;
std::int32_t gTzone = 0;

std::int32_t gConvBI(bool value)
{
  return value ? 1 : 0;
}

bool gConvIB(std::int32_t value)
{
  // Any value of 1 or more reads as checked, so a slot holding 2 still shows a ticked box.
  return value >= 1;
}

void gExtractBodyAndExtn(const std::string& fullName, std::string& body, std::string& extn)
{
  const std::size_t dot = fullName.rfind('.');
  if (dot == std::string::npos) {
    body = fullName;
    return;
  }
  body = fullName.substr(0, dot);
  extn = fullName.substr(dot + 1);
}

std::int32_t gUruu(std::int32_t year)
{
  // Gregorian rule: 2024 gives 1, 1900 gives 0 (divisible by 100), 2000 gives 1 (divisible by
  // 400).
  return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

std::int32_t gDayCount(std::int32_t year, std::int32_t month)
{
  switch (month) {
  case 1: case 3: case 5: case 7: case 8: case 10: case 12:
    return 31;
  case 4: case 6: case 9: case 11:
    return 30;
  case 2:
    return 28 + gUruu(year);
  default:
    return 0;
  }
}

void gGetTimeZone()
{
  // Reloads the C library's zone data before the offset is taken.
  tzset();
  gTzone = MachineOffsetMinutes(std::time(nullptr));
}
