#pragma once
// The time-zone text of a profile: what the タイムゾーン補正 box fills in,
// or hours typed by hand for a server that lists another zone's time.

#include <ctime>
#include <optional>
#include <string>

// Minutes east of GMT of a text "H", "+H", "-H", "H:MM", "H.5" or "H,5"
// (blanks around it, full-width digits and signs allowed), read the same in
// every locale; nullopt for anything else or beyond 14 hours either way.
std::optional<int> ZoneMinutes(const std::string& text);

// The text of an offset as the box fills it: "9", "0", "5:30", "-3:30".
std::string ZoneText(int minutes);

// The machine's offset from GMT at a moment, in minutes east.
int MachineOffsetMinutes(std::time_t at);

// The offset is the machine's own in either season of this year, as the box
// fills it now or as earlier versions did (whole hours rounded down: 5 for
// 5:30, -4 for -3:30).
bool ZoneIsMachines(int minutes);

// How listed server dates become local ones: by the machine's zone rules at
// each date (a text the box filled), or by a fixed shift.
struct ServerZone {
  bool machineRules = false;
  int minutes = 0; // the fixed shift, east positive
};

// The zone of a profile's text: an empty text is no shift; nullopt when
// the text cannot be read.
std::optional<ServerZone> ServerZoneOf(const std::string& text);
