/*
 * Tests for the profile list window, driven through its buttons, list rows and pages, with the
 * stored file checked after quitting and reloaded on restart. Each test seeds `gDataset` (and
 * `gPref` where needed), or builds profiles through the form; `InitSetlist` rebuilds the rows and
 * `selectRow` changes the selection. Modal boxes take their answers and chosen folders from
 * `ModalRecorder` queues, so an answer must be pushed before the press that opens the box.
 * `connects` counts the connect sequences started, and `datasetBytes` returns the file written at
 * `Quit`.
 */
#include "ProfileFixture.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace {
// Builds a live profile whose host, user and remote directory come from the name. For example,
// "p0" gives "ftp.p0.example", "u-p0" and "/www/p0". Passive defaults to "yes", mode to "up" and
// hours to "0".
Dataset stored(const std::string& name, const std::string& path, const std::string& pass = "pw",
               const std::string& pasv = "yes", const std::string& mode = "up", const std::string& zone = "0")
{
  // Field order is flag, Name, Adrs, User, Pass, rDir, passive, Path, mode, Zone, matching the
  // aggregate order the other tests use.
  return {true, name, "ftp." + name + ".example", "u-" + name, pass, "/www/" + name, pasv, path, mode, zone};
}
} // namespace

// Covers the full life cycle: three profiles built through the form, one edited, one deleted, the
// file checked, then reloaded into a new window.
TEST_F(ProfileTest, CreatedEditedAndDeletedProfilesReachTheFileAndComeBack)
{
  const std::string a = sites_ / "a", b = sites_ / "b", c = sites_ / "c";
  for (const std::string& p : {a, b, c})
    mkdir(p.c_str(), 0700);
  // The `create` arguments are name, host, user, password, remote dir, passive, folder, mode
  // index, zone box and hours. After saving, the new profile's row is selected and page 1 shows
  // it.
  create({"一つ目", "ftp.one.example", "uno", "pw1", "/www", true, a, 0, false, ""});
  EXPECT_EQ(w->ListBox1.ListIndex(), 0);
  EXPECT_EQ(w->PagePanel1.Value(), 1);
  // Clearing the selection first keeps the next `create` from starting while a profile is shown.
  selectRow(-1);
  create({"two", "ftp.two.example", "dos", "", "", false, b, 1, true, "-5"});
  selectRow(-1);
  // The zone box is ticked with no hours, which is stored as "0" (see `three` below).
  create({"three", "ftp.three.example", "tres", "pw3", "/x", true, c, 0, true, ""});
  ASSERT_EQ(w->ListBox1.ListCount(), 3);
  EXPECT_EQ(w->ListBox1.ListIndex(), 2);

  // Edit the second, then delete the first.
  selectRow(1);
  w->BevelButton3.Push();
  EXPECT_EQ(w->PagePanel1.Value(), 2);
  w->EditField1.SetText("ftp.two.example.org");
  // Mode index 0 moves profile two from index 1 back to "up", which is why `two` below has mode
  // "up".
  w->PopupMenu1.SetListIndex(0);
  w->BevelButton5.Push();
  // Saving an edit selects the edited row again.
  EXPECT_EQ(w->ListBox1.ListIndex(), 1);
  selectRow(0);
  // Queues the answer for the confirmation box that the next press opens.
  ModalRecorder::PushButton(0); // "削除"
  w->BevelButton2.Push();
  ASSERT_EQ(w->ListBox1.ListCount(), 2);
  // Column 1 holds the profile's index in `gDataset`. The deleted profile 0 keeps its slot, so the
  // rows read "1" and "2".
  EXPECT_EQ(w->ListBox1.Cell(0, 1), "1");
  EXPECT_EQ(w->ListBox1.Cell(1, 1), "2");
  EXPECT_EQ(w->ListBox1.ListIndex(), -1);
  EXPECT_EQ(w->PagePanel1.Value(), 0);

  Quit();
  // The passive box left unticked is stored as "no", and the folder path gains a trailing "/".
  const Dataset two{true, "two", "ftp.two.example.org", "dos", "", "", "no", b + "/", "up", "-5"};
  const Dataset three{true, "three", "ftp.three.example", "tres", "pw3", "/x", "yes", c + "/", "up", "0"};
  // The leading int32 is one less than the number of profiles written: 1 for these two, -1 for
  // none. The flagged profile is not written.
  EXPECT_EQ(datasetBytes(), int32(1) + bytesOf(two) + bytesOf(three));

  // Clearing the globals first means that what appears after `Start` can only come from the file.
  resetGlobals();
  Start();
  ASSERT_EQ(w->ListBox1.ListCount(), 2);
  EXPECT_EQ(w->ListBox1.Cell(0, 0), "two");
  EXPECT_EQ(w->ListBox1.Cell(1, 0), "three");
  selectRow(0);
  EXPECT_EQ(w->EditField1.Text(), "ftp.two.example.org");
  EXPECT_EQ(w->EditField8.Text(), "-5");
  ASSERT_TRUE(w->pLocalFolder.has_value());
  EXPECT_EQ(w->pLocalFolder->AbsolutePath(), b + "/");
}

// Deleting the last live profile returns the window to its empty state and writes a header of -1
// with no records.
TEST_F(ProfileTest, DeletingEveryProfileWritesAnEmptyFile)
{
  gDataset = {stored("only", sites_.Path())};
  w->InitSetlist();
  selectRow(0);
  ModalRecorder::PushButton(0);
  w->BevelButton2.Push();
  EXPECT_EQ(w->ListBox1.ListCount(), 0);
  EXPECT_EQ(w->PagePanel1.Value(), 0);
  EXPECT_TRUE(w->BevelButton1.Enabled());
  EXPECT_FALSE(w->BevelButton2.Enabled());
  EXPECT_FALSE(w->Toolbar11.ToolItem1.Enabled());
  Quit();
  EXPECT_EQ(datasetBytes(), int32(-1));
}

// Answer 1 cancels the box. The box's texts, button list and parent window are checked, and the
// flag, selection and page stay as they were.
TEST_F(ProfileTest, CancelledDeletionChangesNothing)
{
  gDataset = {stored("keep", sites_.Path())};
  w->InitSetlist();
  selectRow(0);
  ModalRecorder::Clear();
  ModalRecorder::PushButton(1); // "キャンセル"
  w->BevelButton2.Push();
  ASSERT_EQ(ModalRecorder::Requests().size(), 1u);
  const ModalRequest& r = ModalRecorder::Requests()[0];
  EXPECT_EQ(r.message, "本当に削除しますか？");
  EXPECT_EQ(r.explanation, "この操作は取り消しができません。");
  EXPECT_EQ(r.buttons, (std::vector<std::string>{"削除", "キャンセル", ""}));
  EXPECT_EQ(r.parent, w);
  EXPECT_TRUE(gDataset[0].Eflg);
  EXPECT_EQ(w->ListBox1.ListIndex(), 0);
  EXPECT_EQ(w->PagePanel1.Value(), 1);
}

// Rows skip flagged profiles, so the row number and the profile index differ. Every action must go
// through the row's stored index.
TEST_F(ProfileTest, RowsCarryProfileIndexesAcrossADeletedProfile)
{
  gDataset = {stored("p0", sites_.Path()), stored("p1", sites_.Path()), stored("p2", sites_.Path())};
  // Profile 1 is flagged, so the rows hold profiles 0 and 2.
  gDataset[1].Eflg = false;
  w->InitSetlist();
  ASSERT_EQ(w->ListBox1.ListCount(), 2);
  selectRow(1);
  EXPECT_EQ(w->StaticText17.Text(), "p2");
  EXPECT_EQ(w->EditField7.Text(), "p2");

  // Saving an edit of profile 2 writes profile 2 and selects its row again.
  w->BevelButton3.Push();
  w->EditField7.SetText("p2 renamed");
  w->BevelButton5.Push();
  EXPECT_EQ(gDataset[2].Name, "p2 renamed");
  EXPECT_EQ(gDataset[1].Name, "p1");
  EXPECT_EQ(w->ListBox1.ListIndex(), 1);
  EXPECT_EQ(w->StaticText17.Text(), "p2 renamed");

  // A new profile goes after the deleted one and its row is selected.
  selectRow(-1);
  // New profiles are appended, so the new one becomes index 3 even though slot 1 is flagged.
  create({"p3", "h", "u", "x", "/", true, "", 0, false, ""});
  ASSERT_EQ(gDataset.size(), 4u);
  EXPECT_EQ(gDataset[3].Name, "p3");
  EXPECT_EQ(w->ListBox1.ListIndex(), 2);
  EXPECT_EQ(w->ListBox1.Cell(2, 1), "3");

  // "ー" on the second row flags profile 2, not profile 1.
  selectRow(1);
  ModalRecorder::PushButton(0);
  w->BevelButton2.Push();
  EXPECT_FALSE(gDataset[2].Eflg);
  EXPECT_TRUE(gDataset[3].Eflg);
  EXPECT_FALSE(gDataset[1].Eflg);
}

// Expected view and edit state for one stored profile.
struct ViewCase {
  Dataset profile;
  // The password mask has one "*" per byte: "abc" gives three, and "秘密", six UTF-8 bytes, gives
  // six.
  std::string mask;
  bool passive;
  std::string mode;
  int modeIndex;
  bool zone;
  std::string hoursText;
  std::string hoursField;
  Dataset savedBack; // what "編集" then "保存" stores unchanged
};

// Names are picked by case index, so this array must list one name per case, in the same order as
// the `Values` below.
std::string viewCaseName(const ::testing::TestParamInfo<ViewCase>& info)
{
  static const char* const names[] = {"AsciiPasswordUploadOnly", "Utf8PasswordSyncWithZone",
                                      "UnknownFormsReadAsDefaults", "HalfHourZoneShownAsTheHoursUsed"};
  return names[info.index];
}

class ViewPage : public ProfileTest, public ::testing::WithParamInterface<ViewCase> {};

// Selecting shows the profile on both the view page and the edit form. Pressing edit and then save
// without changes must store the record given in `savedBack`.
TEST_P(ViewPage, SelectionShowsTheProfileOnBothPagesAndSavesItBackInItsForms)
{
  ViewCase p = GetParam();
  // `sites_` exists only per fixture, so the folder path is filled in here rather than in the case
  // table.
  p.profile.Path = sites_.Path();
  p.savedBack.Path = sites_.Path();
  gDataset = {p.profile};
  w->InitSetlist();
  selectRow(0);
  EXPECT_EQ(w->PagePanel1.Value(), 1);
  EXPECT_FALSE(w->BevelButton1.Enabled());
  EXPECT_TRUE(w->BevelButton2.Enabled());
  EXPECT_TRUE(w->Toolbar11.ToolItem1.Enabled());
  EXPECT_EQ(w->StaticText20.Text(), p.mask);
  EXPECT_EQ(w->EditField3.Text(), p.profile.Pass);
  EXPECT_EQ(w->EditField3.FieldKind(), EditField::Password);
  EXPECT_EQ(w->StaticText18.Text(), p.profile.Adrs);
  EXPECT_EQ(w->StaticText19.Text(), p.profile.User);
  EXPECT_EQ(w->StaticText21.Text(), p.profile.rDir);
  EXPECT_EQ(w->StaticText22.Text(), sites_.Path());
  EXPECT_EQ(w->EditField6.Text(), sites_.Path());
  EXPECT_EQ(w->CheckBox2.Value(), p.passive);
  EXPECT_EQ(w->CheckBox3.Value(), p.passive);
  EXPECT_EQ(w->StaticText24.Text(), p.mode);
  EXPECT_EQ(w->PopupMenu1.ListIndex(), p.modeIndex);
  EXPECT_EQ(w->CheckBox4.Value(), p.zone);
  EXPECT_EQ(w->CheckBox5.Value(), p.zone);
  EXPECT_EQ(w->StaticText25.Text(), p.hoursText);
  EXPECT_EQ(w->EditField8.Text(), p.hoursField);
  ASSERT_TRUE(w->pLocalFolder.has_value());
  // The folder exists, so selecting opens no box.
  EXPECT_TRUE(ModalRecorder::Requests().empty());

  w->BevelButton3.Push();
  w->BevelButton5.Push();
  EXPECT_EQ(gDataset[0], p.savedBack);
}

// Only "yes" reads as passive and only "sync" as the second mode. "YES" and "Sync" fall back to
// not passive and upload only, and are saved back as "no" and "up". Hours of "0" leave the box
// unticked with empty texts; other hours tick it and show the value followed by "H".
INSTANTIATE_TEST_SUITE_P(
    Profiles, ViewPage,
    ::testing::Values(
        ViewCase{{true, "n", "a", "u", "abc", "/r", "yes", "", "up", "0"}, "***", true, "アップロードのみ", 0, false,
                 "", "", {true, "n", "a", "u", "abc", "/r", "yes", "", "up", "0"}},
        ViewCase{{true, "n", "a", "u", "秘密", "/r", "no", "", "sync", "9"}, "******", false,
                 "アップロード＆削除", 1, true, "9H", "9", {true, "n", "a", "u", "秘密", "/r", "no", "", "sync", "9"}},
        ViewCase{{true, "n", "a", "u", "", "/r", "YES", "", "Sync", "-3"}, "", false, "アップロードのみ", 0, true,
                 "-3H", "-3", {true, "n", "a", "u", "", "/r", "no", "", "up", "-3"}},
        // a shift to the minute, kept as typed into an earlier version
        ViewCase{{true, "n", "a", "u", "", "/r", "yes", "", "up", "-3:30"}, "", true, "アップロードのみ", 0, true,
                 "-3:30H", "-3:30", {true, "n", "a", "u", "", "/r", "yes", "", "up", "-3:30"}}),
    viewCaseName);

// The new form must not carry over anything from the profile just shown, which was non-passive,
// synced and had hours.
TEST_F(ProfileTest, NewProfileFormStartsFromTheDefaults)
{
  gDataset = {stored("full", sites_.Path(), "pw", "no", "sync", "4")};
  w->InitSetlist();
  selectRow(0);
  selectRow(-1);
  w->BevelButton1.Push();
  EXPECT_EQ(w->PagePanel1.Value(), 2);
  EXPECT_FALSE(w->BevelButton1.Enabled());
  EXPECT_FALSE(w->BevelButton2.Enabled());
  for (EditField* f : {&w->EditField7, &w->EditField1, &w->EditField2, &w->EditField3, &w->EditField4,
                       &w->EditField6, &w->EditField8})
    EXPECT_EQ(f->Text(), "") << f->Name();
  for (StaticText* t : {&w->StaticText17, &w->StaticText18, &w->StaticText19, &w->StaticText20, &w->StaticText21,
                        &w->StaticText22, &w->StaticText25})
    EXPECT_EQ(t->Text(), "") << t->Name();
  EXPECT_EQ(w->StaticText24.Text(), "アップロードのみ");
  EXPECT_TRUE(w->CheckBox2.Value());
  EXPECT_TRUE(w->CheckBox3.Value());
  EXPECT_FALSE(w->CheckBox4.Value());
  EXPECT_FALSE(w->CheckBox5.Value());
  EXPECT_EQ(w->PopupMenu1.ListIndex(), 0);

  // Saving the untouched form appends a profile with empty texts and the defaults "yes", "up" and
  // "0".
  w->BevelButton5.Push(); // the empty form is a profile too
  ASSERT_EQ(gDataset.size(), 2u);
  EXPECT_EQ(gDataset[1], (Dataset{true, "", "", "", "", "", "yes", "", "up", "0"}));
}

// With TZ at Tokyo, ticking the box fills the local offset "9" and unticking clears it. A ticked
// box with empty hours is stored as "0", which shows unticked after the save.
TEST_F(ProfileTest, TimeZoneBoxFillsTheLocalOffsetAndAnEmptyFieldSavesNone)
{
  {
    // `EnvGuard` restores TZ when this block ends.
    EnvGuard tz("TZ", "Asia/Tokyo");
    w->BevelButton1.Push();
    w->CheckBox4.SetValue(true);
    EXPECT_EQ(w->EditField8.Text(), "9");
    w->CheckBox4.SetValue(false);
    EXPECT_EQ(w->EditField8.Text(), "");
    w->CheckBox4.SetValue(true);
    w->EditField8.SetText("");
    w->EditField7.SetText("tz");
    w->BevelButton5.Push();
    EXPECT_EQ(gDataset.back().Zone, "0");
    EXPECT_FALSE(w->CheckBox4.Value());
    EXPECT_FALSE(w->CheckBox5.Value());
  }
  // Re-reads TZ after the guard restores it, so later tests see the machine's zone again.
  tzset();
}

// The box fills the machine's offset in force now, to the minute; ticked
// with it, the profile keeps the box ticked across 保存 and a restart, in
// another season too (Berlin ticked in summer shows winter's "1"). In London
// in winter the offset is 0, which the file cannot keep as "0" (no box).
struct BoxCase {
  const char* tz;
  // For a non-empty value, that value is loaded as the stored hours. The selection is expected to
  // show the present offset instead.
  const char* stored; // what an earlier version kept; empty: the box ticked now
};

class TimeZoneBox : public ProfileTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(TimeZoneBox, FillsTheOffsetToTheMinuteAndStaysTickedAcrossARestart)
{
  const BoxCase& c = GetParam();
  {
    EnvGuard tz("TZ", c.tz);
    // Without `tzset` here, `localtime_r` could still use the previous zone.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // `tm_gmtoff` is in seconds east of UTC, so this gives minutes.
    const long east = local.tm_gmtoff / 60;
    // Formats minutes as the form does. For example, -150 gives "-2:30" (the sign, then 150/60 =
    // 2, then ":" and 30), and 345 gives "5:45". Both sides use the current season, so the test
    // holds all year.
    const std::string present = (east < 0 ? "-" : "") + std::to_string(std::labs(east) / 60) +
                                (east % 60 != 0 ? ":" + std::to_string(std::labs(east) % 60) : std::string());
    if (*c.stored) {
      gDataset = {stored("tz", sites_.Path(), "pw", "yes", "up", c.stored)};
      w->InitSetlist();
      selectRow(0);
      EXPECT_EQ(w->EditField8.Text(), present);
      w->BevelButton3.Push();
    } else {
      w->BevelButton1.Push();
      w->EditField7.SetText("tz");
      w->CheckBox4.SetValue(true);
      EXPECT_EQ(w->EditField8.Text(), present);
    }
    // Saving and restarting must keep the box ticked with the present offset, on both the form and
    // the view page.
    w->BevelButton5.Push();
    Restart();
    ASSERT_EQ(w->ListBox1.ListCount(), 1);
    selectRow(0);
    EXPECT_TRUE(w->CheckBox4.Value());
    EXPECT_TRUE(w->CheckBox5.Value());
    EXPECT_EQ(w->EditField8.Text(), present);
    EXPECT_EQ(w->StaticText25.Text(), present + "H");
  }
  tzset();
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeZoneBox,
                         ::testing::Values(BoxCase{"Asia/Tokyo", ""}, BoxCase{"Asia/Kolkata", ""},
                                           BoxCase{"America/St_Johns", ""}, BoxCase{"Asia/Kathmandu", ""},
                                           BoxCase{"Europe/London", ""}, BoxCase{"Europe/London", "1"},
                                           BoxCase{"Europe/Berlin", "1"}, BoxCase{"Europe/Berlin", "2"},
                                           BoxCase{"Asia/Kolkata", "5"}, BoxCase{"America/St_Johns", "-4"},
                                           BoxCase{"America/St_Johns", "-3"}, BoxCase{"America/St_Johns", "-2:30"}),
                         [](const auto& info) {
                           std::string name = info.param.tz;
                           name += *info.param.stored ? std::string("Kept") + info.param.stored : "Ticked";
                           // Test names may hold only letters, digits and "_". For example,
                           // "America/St_Johns" with "-2:30" becomes "America_St_JohnsKept_2_30".
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// Hours that cannot be read are refused at 保存 with a box naming the field;
// the profile keeps the hours it had, on disk too.
class UnreadableZone : public ProfileTest, public ::testing::WithParamInterface<const char*> {};

// Each text is refused the same way whether the box is ticked or not. The form stays open with the
// text, and the stored "-5" survives a restart.
TEST_P(UnreadableZone, IsRefusedAtSaveAndTheProfileKeepsItsHours)
{
  gDataset = {stored("tz", sites_.Path(), "pw", "yes", "up", "-5")};
  w->InitSetlist();
  selectRow(0);
  w->BevelButton3.Push();
  for (const bool ticked : {true, false}) {
    ModalRecorder::Clear();
    w->CheckBox4.SetValue(ticked);
    w->EditField8.SetText(GetParam());
    w->BevelButton5.Push();
    ASSERT_EQ(ModalRecorder::Requests().size(), 1u);
    EXPECT_EQ(ModalRecorder::Requests()[0].message,
              "「タイムゾーン補正」の時間が読めません。「9」「-5」「5:30」「-3.5」のように、14時間以内で入力して下さい。");
    EXPECT_EQ(w->EditField8.Text(), GetParam());
    EXPECT_EQ(w->PagePanel1.Value(), 2);
    EXPECT_EQ(gDataset[0].Zone, "-5");
  }
  Restart();
  selectRow(0);
  EXPECT_EQ(gDataset[0].Zone, "-5");
  EXPECT_TRUE(w->CheckBox4.Value());
  EXPECT_EQ(w->EditField8.Text(), "-5");
}

// The texts contain characters not allowed in test names, so the cases are named by index.
INSTANTIATE_TEST_SUITE_P(Texts, UnreadableZone, ::testing::Values("abc", "99", "1e3", "0x10", "-14:30", "5:3"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Hours typed with the box unticked are what the compare goes by, so 保存
// keeps them (the box then shows ticked); a shift of 0 too.
class TypedHours : public ProfileTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// Each accepted typed form is saved in a normalized spelling and shows the box ticked after a
// restart.
TEST_P(TypedHours, AreKeptWithTheBoxUntickedAcrossARestart)
{
  const auto& [typed, kept] = GetParam();
  w->BevelButton1.Push();
  w->EditField7.SetText("typed");
  // The folder queued here answers the chooser, so the profile has an existing folder.
  ModalRecorder::PushPath(sites_.Path());
  w->BevelButton4.Push();
  // Drops the chooser's request, so the empty check below covers only the save.
  ModalRecorder::Clear();
  w->CheckBox4.SetValue(false);
  w->EditField8.SetText(typed);
  w->BevelButton5.Push();
  EXPECT_TRUE(ModalRecorder::Requests().empty());
  EXPECT_EQ(gDataset[0].Zone, kept);
  Restart();
  selectRow(0);
  EXPECT_EQ(gDataset[0].Zone, kept);
  EXPECT_TRUE(w->CheckBox4.Value());
  // A stored "+0" shows as "0" in the field.
  EXPECT_EQ(w->EditField8.Text(), std::string(kept) == "+0" ? "0" : kept);
}

// A decimal ".5" becomes ":30", a leading "+" is dropped, "0" is kept as "+0", and full-width
// minus, digits and comma read like "-3.5".
INSTANTIATE_TEST_SUITE_P(Texts, TypedHours,
                         ::testing::Values(std::pair{"-3.5", "-3:30"}, std::pair{"+5", "5"}, std::pair{"0", "+0"},
                                           std::pair{"－３，５", "-3:30"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// One form field to check against the limit: the key names the test, `field` points at the
// window's edit field, `label` is quoted in the refusal, and `zone` ticks the zone box first.
struct LongField {
  const char* key;
  EditField Window1::*field;
  std::string label;
  bool zone;
};

class TooLong : public ProfileTest, public ::testing::WithParamInterface<LongField> {};

TEST_P(TooLong, FieldBeyond255BytesIsRefusedAndTheFormKeepsIt)
{
  const LongField& p = GetParam();
  w->BevelButton1.Push();
  w->EditField7.SetText("name");
  ModalRecorder::PushPath(sites_.Path());
  w->BevelButton4.Push();
  ModalRecorder::Clear();
  if (p.zone)
    w->CheckBox4.SetValue(true);
  EditField& field = w->*p.field;
  // 85 three-byte characters are 255 bytes: that still fits.
  std::string fits;
  for (int i = 0; i < 85; ++i)
    fits += "あ";
  field.SetText(fits);
  w->BevelButton5.Push();
  // At 255 bytes the save succeeds and creates the profile that the second half edits.
  ASSERT_EQ(gDataset.size(), 1u);
  EXPECT_TRUE(ModalRecorder::Requests().empty());

  selectRow(0);
  w->BevelButton3.Push();
  // At 256 bytes the save is refused, with a box that quotes the field's label.
  const std::string tooLong = fits + "x";
  field.SetText(tooLong);
  w->BevelButton5.Push();
  ASSERT_EQ(ModalRecorder::Requests().size(), 1u);
  EXPECT_EQ(ModalRecorder::Requests()[0].message, "「" + p.label + "」が長すぎます。255バイト以内で入力して下さい。");
  EXPECT_EQ(ModalRecorder::Requests()[0].buttons[0], "OK");
  EXPECT_EQ(field.Text(), tooLong);
  EXPECT_EQ(w->PagePanel1.Value(), 2);
  ASSERT_EQ(gDataset.size(), 1u);
  Quit();
  // The refused text must not reach the file, even after quitting.
  EXPECT_EQ(datasetBytes().find(tooLong), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fields, TooLong,
                         ::testing::Values(LongField{"Name", &Window1::EditField7, "セット名", false},
                                           LongField{"Adrs", &Window1::EditField1, "アドレス", false},
                                           LongField{"User", &Window1::EditField2, "ユーザ", false},
                                           LongField{"Pass", &Window1::EditField3, "パスワード", false},
                                           LongField{"rDir", &Window1::EditField4, "ディレクトリ", false}),
                         [](const auto& info) { return std::string(info.param.key); });

// The local folder path is not held to the 255-byte limit of the form's text fields.
TEST_F(ProfileTest, LongLocalFolderPathIsKeptWhole)
{
  std::string deep = sites_.Path();
  while (deep.size() < 300) {
    deep += "/folder-with-a-long-name";
    mkdir(deep.c_str(), 0700);
  }
  create({"deep", "h", "u", "p", "/", true, deep, 0, false, ""});
  // The chooser inside `create` is the only box expected, so no length refusal was raised.
  EXPECT_TRUE(ModalRecorder::Requests().size() == 1u); // the folder chooser only
  Quit();
  // The path is stored as an int32 length followed by the bytes. The length is one more than the
  // built path because of the trailing "/" added on save.
  EXPECT_NE(datasetBytes().find(int32(static_cast<std::int32_t>(deep.size() + 1)) + deep + "/"), std::string::npos);
}

// A missing directory, an empty path and a plain file each raise the same box on every selection.
// The profile is still shown, and the connect item stays enabled.
TEST_F(ProfileTest, MissingLocalFolderIsReportedOnEverySelectionAndTheProfileStillShows)
{
  gDataset = {stored("gone", sites_ / "missing"), stored("empty", ""), stored("file", sites_ / "f")};
  sites_.Write("f", "x");
  w->InitSetlist();
  // Row 0 is selected twice, and each selection is preceded by deselecting, to show the box comes
  // back on each new selection.
  for (int row : {0, 1, 2, 0}) {
    ModalRecorder::Clear();
    selectRow(-1);
    selectRow(row);
    ASSERT_EQ(ModalRecorder::Requests().size(), 1u) << row;
    EXPECT_EQ(ModalRecorder::Requests()[0].message, "ローカルフォルダが見つかりません。再指定して下さい。");
    EXPECT_EQ(ModalRecorder::Requests()[0].explanation, "");
    EXPECT_EQ(ModalRecorder::Requests()[0].parent, w);
    EXPECT_EQ(w->PagePanel1.Value(), 1);
    EXPECT_TRUE(w->Toolbar11.ToolItem1.Enabled());
    // The missing folder is kept for the connect sequence's own check; an
    // empty path names no folder at all.
    EXPECT_EQ(w->pLocalFolder.has_value(), row != 1);
  }
  // The last pass selected row 0, so the kept folder is its missing path.
  EXPECT_EQ(w->pLocalFolder->AbsolutePath(), sites_ / "missing");
}

// The chosen folder only changes the field. The path is normalized ("/./" dropped, trailing "/"
// kept), `pLocalFolder` keeps the saved folder, and an empty answer from the chooser leaves the
// field as it was.
TEST_F(ProfileTest, ChosenFolderGoesIntoTheFieldOnlyAndCancelKeepsIt)
{
  gDataset = {stored("s", sites_.Path())};
  w->InitSetlist();
  selectRow(0);
  w->BevelButton3.Push();
  const std::string other = sites_ / "other";
  mkdir(other.c_str(), 0700);
  ModalRecorder::PushPath(other + "/./");
  w->BevelButton4.Push();
  EXPECT_EQ(ModalRecorder::Requests().back().kind, ModalKind::SelectFolder);
  EXPECT_EQ(w->EditField6.Text(), other + "/");
  EXPECT_EQ(w->pLocalFolder->AbsolutePath(), sites_.Path() + "/");
  ModalRecorder::PushPath("");
  w->BevelButton4.Push();
  EXPECT_EQ(w->EditField6.Text(), other + "/");
}

class ConnectOnSelect : public ProfileTest, public ::testing::WithParamInterface<int> {};

// Only a `PrefConnectOnSelect` value of exactly 1 starts a connect on selection. 0, 2 and -1 start
// none.
TEST_P(ConnectOnSelect, SelectingConnectsOnlyWhenTheSlotIsOne)
{
  const int slot = GetParam();
  const int expected = slot == 1 ? 1 : 0;
  gPref[PrefConnectOnSelect] = slot;
  gDataset = {stored("s", sites_.Path())};
  w->InitSetlist();
  selectRow(0);
  EXPECT_EQ(connects, expected);
  // The re-selection after "保存" counts as a selection too.
  w->BevelButton3.Push();
  w->BevelButton5.Push();
  // Deselecting afterwards adds no connect.
  EXPECT_EQ(connects, 2 * expected);
  selectRow(-1);
  EXPECT_EQ(connects, 2 * expected);
}

INSTANTIATE_TEST_SUITE_P(Slot9, ConnectOnSelect, ::testing::Values(0, 1, 2, -1), [](const auto& info) {
  // "-" is not allowed in test names, so -1 becomes "minus1".
  return (info.param < 0 ? "minus" : "") + std::to_string(info.param < 0 ? -info.param : info.param);
});

// A double click with no row selected starts nothing.
TEST_F(ProfileTest, DoubleClickConnectsOnlyWithASelectedProfile)
{
  gDataset = {stored("s", sites_.Path())};
  w->InitSetlist();
  w->ListBox1.DoubleClick();
  EXPECT_EQ(connects, 0);
  selectRow(0);
  w->ListBox1.DoubleClick();
  EXPECT_EQ(connects, 1);
}

// With `pMode` at 1, selecting another row and deselecting are both ignored. The shown profile,
// page, connect item and connect count stay as they were.
TEST_F(ProfileTest, SelectionIsIgnoredWhileConnected)
{
  gPref[PrefConnectOnSelect] = 1;
  gDataset = {stored("s", sites_.Path()), stored("t", sites_.Path())};
  w->InitSetlist();
  selectRow(0);
  w->pMode = 1;
  selectRow(1);
  EXPECT_EQ(w->StaticText17.Text(), "s");
  EXPECT_EQ(connects, 1);
  selectRow(-1);
  EXPECT_EQ(w->PagePanel1.Value(), 1);
  EXPECT_TRUE(w->Toolbar11.ToolItem1.Enabled());
}
