// The time-zone hours of a profile, through the window against a server that
// lists its dates in GMT, before and after a restart on the same settings
// folder: a colleague's copy saved on the server 15 minutes after the local
// edit is kept, and an edit made 15 minutes after its upload is sent.
#include "../connection/WindowRoad.h"

#include "settings/Globals.h"

#include <clocale>
#include <ctime>

namespace {

enum class Hours {
  TickedNow,         // the box ticked today
  TickedOtherSeason, // the box ticked in the other half of the year
  Typed,             // typed into the field
};

struct ZoneRoadCase {
  const char* label;
  const char* tz;
  Hours hours;
  const char* typed = "";
  bool ticked = true;
  const char* locale = "";
};

// The machine's whole-hour offset in the other season, as the box filled
// it then.
std::string OtherSeasonHours()
{
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  for (const int month : {0, 6}) {
    std::tm mid{};
    mid.tm_year = today.tm_year;
    mid.tm_mon = month;
    mid.tm_mday = 15;
    mid.tm_hour = 12;
    mid.tm_isdst = -1;
    const std::time_t at = std::mktime(&mid);
    std::tm there{};
    localtime_r(&at, &there);
    if (there.tm_gmtoff != today.tm_gmtoff)
      return std::to_string(there.tm_gmtoff / 3600);
  }
  return {};
}

void SetMtime(const std::string& path, std::time_t at)
{
  const struct timespec times[2] = {{at, 0}, {at, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool Ticked(const Window1& w, const std::string& name)
{
  for (const auto& r : w.pSyncL)
    if (r.name == name)
      return r.check;
  ADD_FAILURE() << name << " is not in the local tree";
  return false;
}

class ZoneRoad : public ::testing::TestWithParam<ZoneRoadCase> {};

TEST_P(ZoneRoad, NewerServerCopyIsKeptAndALaterEditSentAcrossARestart)
{
  if (!RunInPrivateNetwork())
    return;
  const ZoneRoadCase& c = GetParam();
  const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
  if (*c.locale) {
    ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr) << c.locale << " is missing: run scripts/setup.sh --test";
  }
  TempDir settings;
  {
    EnvGuard tz("TZ", c.tz);
    EnvGuard config("XDG_CONFIG_HOME", settings / "config");
    tzset();
    std::string shown;
    {
      Road road(FtpServerKind::Pyftpdlib, true, false);
      Window1* w = road.w;
      w->BevelButton3.Push(); // 編集
      switch (c.hours) {
      case Hours::TickedNow:
        w->CheckBox4.SetValue(true);
        break;
      case Hours::TickedOtherSeason:
        w->CheckBox4.SetValue(true);
        w->EditField8.SetText(OtherSeasonHours());
        ASSERT_FALSE(w->EditField8.Text().empty()) << c.tz << " keeps one offset all year";
        break;
      case Hours::Typed:
        w->CheckBox4.SetValue(c.ticked);
        w->EditField8.SetText(c.typed);
        break;
      }
      w->BevelButton5.Push(); // 保存
      ASSERT_TRUE(ModalRecorder::Requests().empty()) << Requests();
      shown = w->EditField8.Text();

      // Listed without seconds: three hours back keeps clear of the
      // same-minute rule and of the present.
      const std::time_t base = std::time(nullptr) / 60 * 60 - 3 * 3600;
      const std::string site = road.server.Root() + "/site/";
      site::WriteAged(road.local / "colleague.txt", "mine", 0);
      SetMtime(road.local / "colleague.txt", base);
      road.server.WriteFile("site/colleague.txt", "theirs");
      SetMtime(site + "colleague.txt", base + 15 * 60);
      road.server.WriteFile("site/edited.txt", "uploaded");
      SetMtime(site + "edited.txt", base);
      site::WriteAged(road.local / "edited.txt", "edited", 0);
      SetMtime(road.local / "edited.txt", base + 15 * 60);

      ASSERT_TRUE(road.Connect()) << Requests();
      EXPECT_FALSE(Ticked(*w, "colleague.txt")) << "hours " << shown << "\n" << w->EditField5.Text();
      EXPECT_TRUE(Ticked(*w, "edited.txt")) << "hours " << shown << "\n" << w->EditField5.Text();

      // Quit and start again on the same settings folder.
      ModalRecorder::Clear();
      road.app->Quit();
      ProcessPendingEvents(50);
      road.app.reset();
      gDataset.clear();
      gFileType.clear();
      road.app = std::make_unique<App>();
      road.app->StartUp();
      w = road.w = &Window1::Instance();
      site::UseTypeTable();
      ASSERT_EQ(w->ListBox1.ListCount(), 1);
      w->ListBox1.SetListIndex(0);
      EXPECT_TRUE(w->CheckBox4.Value());
      EXPECT_EQ(w->EditField8.Text(), shown);
      EXPECT_EQ(w->StaticText25.Text(), shown + "H");

      ASSERT_TRUE(road.ConnectAndSync()) << Requests();
      EXPECT_EQ(road.server.ReadFile("site/colleague.txt"), "theirs") << "hours " << shown;
      EXPECT_EQ(road.server.ReadFile("site/edited.txt"), "edited") << "hours " << shown;
    }
  }
  tzset();
  std::setlocale(LC_ALL, localeBefore.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ZoneRoad,
    ::testing::Values(ZoneRoadCase{"KolkataTicked", "Asia/Kolkata", Hours::TickedNow},
                      ZoneRoadCase{"KolkataKeptByAnEarlierVersion", "Asia/Kolkata", Hours::Typed, "5"},
                      ZoneRoadCase{"StJohnsTicked", "America/St_Johns", Hours::TickedNow},
                      ZoneRoadCase{"StJohnsKeptByAnEarlierVersion", "America/St_Johns", Hours::Typed, "-4"},
                      ZoneRoadCase{"BerlinTickedInTheOtherSeason", "Europe/Berlin", Hours::TickedOtherSeason},
                      ZoneRoadCase{"NewYorkTickedInTheOtherSeason", "America/New_York", Hours::TickedOtherSeason},
                      ZoneRoadCase{"StJohnsTypedUnderADecimalComma", "America/St_Johns", Hours::Typed, "-3.5", true,
                                   "de_DE.UTF-8"},
                      ZoneRoadCase{"TokyoTypedWithTheBoxUnticked", "Asia/Tokyo", Hours::Typed, "9", false},
                      ZoneRoadCase{"TokyoTicked", "Asia/Tokyo", Hours::TickedNow}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
