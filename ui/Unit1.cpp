#include "ui/Unit1.h"

#include <algorithm>

#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/SpaceRuns.h"
#include "platform/Application.h"
#include "platform/Busy.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"

namespace slimora {

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : TForm(QStringLiteral(":/ui/Unit1.ui"),
            {
                {"Button1Click", [this](QObject* sender) { Button1Click(sender); }},
                {"Button2Click", [this](QObject* sender) { Button2Click(sender); }},
                {"Button3Click", [this](QObject* sender) { Button3Click(sender); }},
                {"Button4Click", [this](QObject* sender) { Button4Click(sender); }},
                {"FormCreate", [this](QObject* sender) { FormCreate(sender); }},
            }),
      Memo1(FindComponent<platform::TMemo>("Memo1")),
      OpenDialog1(FindComponent<platform::TOpenDialog>("OpenDialog1")),
      SaveDialog1(FindComponent<platform::TSaveDialog>("SaveDialog1")),
      Label1(FindComponent<platform::TLabel>("Label1")),
      Button1(FindComponent<platform::TButton>("Button1")),
      Label2(FindComponent<platform::TLabel>("Label2")),
      Button2(FindComponent<platform::TButton>("Button2")),
      Button3(FindComponent<platform::TButton>("Button3")),
      Label3(FindComponent<platform::TLabel>("Label3")),
      Button4(FindComponent<platform::TButton>("Button4")),
      holder_(*Memo1) {
  OnDropFiles = [this](const QList<QUrl>& files) { WMDropFiles(files); };
  // The choice of the last run, off when none can be read.
  Memo1->SetKeepHtmlSpaces(platform::TSettings().ReadBool(kKeepHtmlSpacesKey));
  Memo1->OnKeepHtmlSpacesClick = [this](QObject* sender) { Memo1KeepHtmlSpacesClick(sender); };
  // Open and 保存 by keyboard, also from inside the pane.
  AddShortcut(QKeySequence::Open, Button1);
  AddShortcut(QKeySequence::Save, Button4);
  Created();
}

DocumentText TForm1::Document() { return DocumentText(holder_); }

void TForm1::FormCreate(QObject*) { AcceptDropFiles(); }

// The pane's choice, for the next runs too. A settings file that cannot be
// written leaves it to this run: the slimmings still follow the item.
void TForm1::Memo1KeepHtmlSpacesClick(QObject*) {
  platform::TSettings().WriteBool(kKeepHtmlSpacesKey, Memo1->KeepsHtmlSpaces());
}

// Open: the file chosen in the open dialog goes into the pane, its path is
// shown and its backup written; a cancelled dialog changes nothing.
void TForm1::Button1Click(QObject*) {
  if (!OpenDialog1->Execute()) return;
  // A copy: the dialog's own name is set again on the way.
  const std::string fileName = OpenDialog1->FileName();
  OpenFile(fileName);
}

void TForm1::OpenFile(const std::string& fileName) {
  Document().LoadDocument(fileName);
  Loaded(fileName);
  Document().WriteBackup(fileName);
}

// Once a file's text is in the pane, the title and both dialogs name that
// file, also when its backup then fails: a save must never propose the file
// loaded before, which would get this text.
void TForm1::Loaded(const std::string& fileName) {
  OpenDialog1->SetFileName(fileName);
  SaveDialog1->SetFileName(fileName);
  SetCaption(kTitle + std::string(" - ") + fileName);
}

void TForm1::Button2Click(QObject*) { Slim(SlimmingStrength::Harsh); }

void TForm1::Button3Click(QObject*) { Slim(SlimmingStrength::Normal); }

// 過酷 and 普通: slims the whole text, keeping the spaces a browser shows or a
// script sees when the pane's item says so, and reports how much it shrank. The
// strength buttons stay off until the report is closed; a failed slimming
// gives the window back as it was.
void TForm1::Slim(SlimmingStrength strength) {
  Button3->SetEnabled(false);
  Button2->SetEnabled(false);
  struct StrengthButtons {
    TForm1* form;
    ~StrengthButtons() {
      form->Button3->SetEnabled(true);
      form->Button2->SetEnabled(true);
    }
  } enableAgain{this};
  const std::string titleBefore = Caption();
  SetCaption(kTitle + std::string(" - 処理中"));
  // The greyed buttons and the title are drawn before the work holds the
  // window; the busy cursor stays up until the report.
  platform::BusyCursor busy(this);
  SlimmingResult lengths{};
  try {
    DocumentText document = Document();
    lengths = SlimDocument(document, strength, Memo1->KeepsHtmlSpaces());
  } catch (...) {
    SetCaption(titleBefore);
    throw;
  }
  SetCaption(kTitle);
  busy.End();
  platform::ShowInformation(SavingsReport(lengths.before, lengths.after));
}

// 保存: writes the text under the name chosen in the save dialog, after asking
// whether an existing file of that name may be replaced.
void TForm1::Button4Click(QObject*) {
  if (!SaveDialog1->Execute()) return;
  const std::string fileName = SaveDialog1->FileName();
  if (FileExists(fileName) &&
      !platform::AskYesNo(this, "同名のファイルが存在します、上書きしますか？", "ファイルの保存")) {
    return;
  }
  Document().SaveDocument(fileName);
}

// A file dropped onto the window (the pane included) is loaded as Open loads
// one; only the first local file of a drop counts.
void TForm1::WMDropFiles(const QList<QUrl>& files) {
  const auto first =
      std::find_if(files.begin(), files.end(), [](const QUrl& url) { return url.isLocalFile(); });
  if (first == files.end()) return;
  OpenFile(platform::LocalFileBytes(*first));
}

// The command line's files go the way of a drop: load, title and dialogs,
// backup. The start-up block calls this once the window is shown, through the
// failure trap, so a file that cannot be read is reported over the window.
void TForm1::OpenFiles(const std::vector<std::string>& fileNames) {
  if (fileNames.empty()) return;
  OpenFile(fileNames.front());
}

}  // namespace slimora
