/*
 * Turns a profile's time-zone text into minutes east of GMT and back, and chooses how listed
 * server dates become local. ZoneMinutes first makes full-width input ASCII, trims blanks, then
 * reads a sign, up to three hour digits, and either ":MM" or a fraction that must be a whole
 * number of quarter hours, capped at 14 hours. ZoneIsMachines tests an offset against the
 * machine's own at three moments of this year, and ServerZoneOf uses it to choose machine rules or
 * a fixed shift.
 */
#include "settings/ZoneText.h"

#include <array>
#include <cstdlib>

namespace {

constexpr int kMostMinutes = 14 * 60;

// Digits, signs, the point, the comma and the colon as a Japanese input
// method types them (full width), and the minus sign, read as ASCII.
std::string AsciiNumberText(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  // Each mapped character uses three bytes and advances i by 3; any other byte is copied alone, so
  // other multi-byte text passes through unchanged.
  for (std::size_t i = 0; i < text.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (i + 2 < text.size() && b(0) == 0xEF && b(1) == 0xBC && b(2) >= 0x90 && b(2) <= 0x99) {
      out += static_cast<char>('0' + (b(2) - 0x90));
    } else if (i + 2 < text.size() && b(0) == 0xEF && b(1) == 0xBC &&
               (b(2) == 0x8D || b(2) == 0x8B || b(2) == 0x8E || b(2) == 0x8C || b(2) == 0x9A)) {
      out += b(2) == 0x8D ? '-' : b(2) == 0x8B ? '+' : b(2) == 0x8E ? '.' : b(2) == 0x8C ? ',' : ':';
    } else if (i + 2 < text.size() && b(0) == 0xE2 && b(1) == 0x88 && b(2) == 0x92) {
      out += '-';
    } else if (i + 2 < text.size() && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) {
      out += ' ';
    } else {
      out += text[i];
      ++i;
      continue;
    }
    i += 3;
  }
  return out;
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

int floorHours(int minutes)
{
  // Rounds toward minus infinity to a whole hour: 330 gives 300, and -210 gives -(269/60)*60 =
  // -240.
  return (minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60)) * 60;
}

} // namespace

std::optional<int> ZoneMinutes(const std::string& text)
{
  const std::string s = AsciiNumberText(text);
  std::size_t i = s.find_first_not_of(" \t");
  const std::size_t end = s.find_last_not_of(" \t");
  if (i == std::string::npos)
    return std::nullopt;
  const std::string_view t = std::string_view(s).substr(i, end - i + 1);
  i = 0;
  const bool west = t[0] == '-';
  if (t[0] == '-' || t[0] == '+')
    ++i;
  int hours = 0, digits = 0;
  // A third digit is accepted here, but the 14-hour cap below rejects anything it adds beyond 14.
  while (i < t.size() && isDigit(t[i]) && digits < 3) {
    hours = hours * 10 + (t[i++] - '0');
    ++digits;
  }
  if (digits == 0)
    return std::nullopt;
  int minutes = hours * 60;
  if (i < t.size() && t[i] == ':') {
    // Two digits of minutes, below an hour.
    if (t.size() != i + 3 || !isDigit(t[i + 1]) || !isDigit(t[i + 2]))
      return std::nullopt;
    const int m = (t[i + 1] - '0') * 10 + (t[i + 2] - '0');
    if (m >= 60)
      return std::nullopt;
    minutes += m;
    i = t.size();
  } else if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    // Quarter hours (".5", ".25", ".75"), whichever mark the locale uses.
    int frac = 0, scale = 1;
    // Reads at most two digits; a third is left unread, so the i != t.size() check below rejects
    // it.
    for (++i; i < t.size() && isDigit(t[i]) && scale < 100; ++i) {
      frac = frac * 10 + (t[i] - '0');
      scale *= 10;
    }
    // ".5" gives frac 5 and scale 10: 300 % 150 is 0, so 30 minutes are added. ".3" gives 180 %
    // 150 = 30, so it is rejected.
    if (scale == 1 || frac * 60 % (scale * 15) != 0)
      return std::nullopt;
    minutes += frac * 60 / scale;
  }
  if (i != t.size() || minutes > kMostMinutes)
    return std::nullopt;
  return west ? -minutes : minutes;
}

std::string ZoneText(int minutes)
{
  const int a = minutes < 0 ? -minutes : minutes;
  std::string out = minutes < 0 ? "-" : "";
  out += std::to_string(a / 60);
  if (a % 60 != 0)
    out += (a % 60 < 10 ? ":0" : ":") + std::to_string(a % 60);
  return out;
}

int MachineOffsetMinutes(std::time_t at)
{
  std::tm local{};
  if (!localtime_r(&at, &local))
    return 0;
  // tm_gmtoff is in seconds east. If localtime_r fails, the offset is 0.
  return static_cast<int>(local.tm_gmtoff / 60);
}

bool ZoneIsMachines(int minutes)
{
  // Rereads TZ so that a change made during this run is seen.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // Midwinter and midsummer of this year, either hemisphere, and today.
  std::array<std::time_t, 3> moments{now, now, now};
  for (int k = 0; k < 2; ++k) {
    std::tm mid{};
    mid.tm_year = today.tm_year;
    mid.tm_mon = k == 0 ? 0 : 6;
    mid.tm_mday = 15;
    mid.tm_hour = 12;
    // -1 lets mktime decide whether summer time applies on that date.
    mid.tm_isdst = -1;
    moments[static_cast<std::size_t>(k) + 1] = std::mktime(&mid);
  }
  for (const std::time_t at : moments) {
    const int offset = MachineOffsetMinutes(at);
    if (minutes == offset || minutes == floorHours(offset))
      return true;
  }
  return false;
}

std::optional<ServerZone> ServerZoneOf(const std::string& text)
{
  // A blank text gives the default zone: no machine rules, no shift.
  if (text.find_first_not_of(" \t") == std::string::npos)
    return ServerZone{};
  const std::optional<int> minutes = ZoneMinutes(text);
  if (!minutes)
    return std::nullopt;
  if (ZoneIsMachines(*minutes))
    return ServerZone{true, 0};
  return ServerZone{false, *minutes};
}
