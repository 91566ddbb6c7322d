// The main window's side of the connection: its close events, the toolbar,
// the dialogs, and the hooks that tie the connection and the run to its
// controls.

#include "app/Window1.h"

#include "connection/PassDlg.h"
#include "connection/SelectTypeDlg.h"
#include "connection/SyncListDlg.h"

bool Window1::Event_CancelClose(bool /*appQuitting*/)
{
  // True refuses the close; Application::Quit stops on a refusal unless the system is ending the
  // program, in which case it closes anyway.
  return ConnectionCancelClose();
}

void Window1::Event_Close()
{
  ConnectionClose();
}

void Window1::Toolbar11_Action(ToolItem& item)
{
  // The tool item's name picks the action; a name not listed here does nothing.
  const std::string& name = item.Name;
  if (name == "ToolItem1") {
    MakeConnection();
  } else if (name == "ToolItem2") {
    CloseConnection();
  } else if (name == "ToolItem4") {
    // When a run or the connection is busy, SyncUpload does not start and shows a box saying why.
    SyncUpload();
  } else if (name == "ToolItem6") {
    // ConnShowDisconnected turns this item back on and ConnShowConnected turns it off.
    Toolbar11.ToolItem6.SetEnabled(false);
    ClearLog();
  } else if (name == "ToolItem8") {
    ShowMapDlg();
  } else if (name == "ToolItem10") {
    ShowPrefDlg();
  }
}

std::string Window1::GenSelectDlg(const std::string& name)
{
  SelectTypeDlg dialog;
  dialog.SetTitle(name);
  dialog.ShowModal();
  // The answer is copied before Close; the sync run reads "" as the dialog closed without a
  // button.
  const std::string answer = dialog.pRetString;
  dialog.Close();
  return answer;
}

bool Window1::SyncListConfirm(const std::string& heading, const std::vector<std::string>& rows)
{
  // The dialog is one shared instance, so its rows are cleared before this plan's rows are added.
  SyncListDlg& dialog = SyncListDlg::Instance();
  dialog.Listbox1.DeleteAllRows();
  for (const std::string& row : rows)
    dialog.Listbox1.AddRow(row);
  dialog.StaticText1.SetText(heading);
  dialog.ShowModalWithin(*this);
  // Read before Close; true lets the run go ahead, false makes SyncUpload and SyncRemove end it.
  const bool answer = dialog.pReturn;
  dialog.Close();
  return answer;
}

bool Window1::ConnAskPassword(std::string& password)
{
  PassDlg& dialog = PassDlg::Instance();
  dialog.ShowModal();
  const bool answer = dialog.pReturn;
  // The field is copied whatever the answer, so the caller must check the returned flag before
  // using it.
  password = dialog.EditField1.Text();
  dialog.Close();
  return answer;
}

std::string Window1::ConnHost() const
{
  return EditField1.Text();
}

std::string Window1::ConnUser() const
{
  return EditField2.Text();
}

std::string Window1::ConnPassword() const
{
  return EditField3.Text();
}

bool Window1::ConnPassive() const
{
  return CheckBox2.Value();
}

std::optional<FolderItem> Window1::ConnLocalFolder() const
{
  return LocalFolderNamed(EditField6.Text());
}

void Window1::ConnUseLocalFolder(const FolderItem& folder)
{
  pLocalFolder = folder;
}

void Window1::ConnClearResults()
{
  EditField5.SetText("");
  ClearVal();
}

void Window1::ConnShowConnected()
{
  Toolbar11.ToolItem2.SetEnabled(true);
  Toolbar11.ToolItem4.SetEnabled(true);
  Toolbar11.ToolItem6.SetEnabled(false);
  ListBox1.SetEnabled(false);
  BevelButton2.SetEnabled(false);
  BevelButton3.SetEnabled(false);
  SetEditPageEnabled(false);
}

void Window1::ConnShowDisconnected()
{
  Toolbar11.ToolItem2.SetEnabled(false);
  Toolbar11.ToolItem4.SetEnabled(false);
  Toolbar11.ToolItem6.SetEnabled(true);
  ListBox1.SetEnabled(true);
  // Only with a row selected; otherwise the button stays as ConnShowConnected left it.
  if (ListBox1.ListIndex() >= 0)
    BevelButton2.SetEnabled(true);
  BevelButton3.SetEnabled(true);
  SetEditPageEnabled(true);
}

void Window1::ConnLog(const std::string& line)
{
  updateStatus(line);
}

void Window1::ConnProgressMaximum(int maximum)
{
  ProgressBar1.SetMaximum(maximum);
}

void Window1::ConnProgressValue(int value)
{
  ProgressBar1.SetValue(value);
}

void Window1::ConnSizeText(const std::string& text)
{
  tBytesText.SetText(text);
}

void Window1::ConnRateText(const std::string& text)
{
  bpsText.SetText(text);
}

bool Window1::SyncUploadAndDelete() const
{
  // With this on and an empty upload plan, SyncUpload goes on to SyncRemove instead of ending the
  // run.
  return PopupMenu1.ListIndex() == 1;
}

std::string Window1::TreesRemoteFolderText() const
{
  return EditField4.Text();
}

std::string Window1::TreesZoneText() const
{
  return EditField8.Text();
}

const FolderItem* Window1::TreesLocalFolder() const
{
  // Null when no folder is set; RefuseRemovalForEmptyFolder then names an empty path.
  return pLocalFolder ? &*pLocalFolder : nullptr;
}
