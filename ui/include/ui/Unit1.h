// The program's one window, Form1, built from its stored layout (Unit1.ui).
#pragma once

#include <QList>
#include <QUrl>
#include <string>
#include <vector>

#include "core/DocumentText.h"
#include "core/SpaceRuns.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Memo.h"
#include "ui/MemoHolder.h"

namespace slimora {

class TForm1 : public platform::TForm {
  Q_OBJECT

 public:
  TForm1();

  // The ten components, in the order of Unit1.ui.
  platform::TMemo* Memo1;
  platform::TOpenDialog* OpenDialog1;
  platform::TSaveDialog* SaveDialog1;
  platform::TLabel* Label1;
  platform::TButton* Button1;
  platform::TLabel* Label2;
  platform::TButton* Button2;
  platform::TButton* Button3;
  platform::TLabel* Label3;
  platform::TButton* Button4;

  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void Button3Click(QObject* Sender);
  void Button4Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  void Memo1KeepHtmlSpacesClick(QObject* Sender);

  // Files dropped onto the window.
  void WMDropFiles(const QList<QUrl>& files);

  // Files named on the command line, as their bytes: the first is loaded as
  // a dropped one is.
  void OpenFiles(const std::vector<std::string>& fileNames);

 private:
  // The application title, the start of every state of the window title.
  static constexpr const char* kTitle = "Slimora";
  // Where the settings keep the pane's choice "HTMLの表示に関わる空白を残す",
  // the one setting of the program.
  static constexpr const char* kKeepHtmlSpacesKey = "Slimming/KeepHtmlSpaces";

  // The document, held by Memo1, in the encoding Memo1 reads it in.
  DocumentText Document();
  void Slim(SlimmingStrength strength);
  // Open, a drop and the command line alike: the file's text into the pane,
  // the window's steps after that load, then the file's backup.
  void OpenFile(const std::string& fileName);
  // The window's steps after a load has put the file's text into the pane.
  void Loaded(const std::string& fileName);

  MemoHolder holder_;
};

// The main window, from just before its construction until the program ends.
extern TForm1* Form1;

}  // namespace slimora
