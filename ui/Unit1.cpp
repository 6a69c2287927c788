#include "ui/Unit1.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>

#include "core/SpaceRuns.h"
#include "platform/Application.h"

namespace slimora {

TForm1* Form1 = nullptr;

const LeadByteSet& DocumentLeadBytes() {
  static const LeadByteSet leadBytes = LeadByteSet::CodePage932();
  return leadBytes;
}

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
      Button4(FindComponent<platform::TButton>("Button4")) {
  OnDropFiles = [this](const QList<QUrl>& files) { WMDropFiles(files); };
  Created();
}

DocumentText TForm1::Document() { return DocumentText(*Memo1, DocumentLeadBytes()); }

void TForm1::FormCreate(QObject*) { AcceptDropFiles(); }

// Open: load a file chosen in the open dialog, write its backup, show its path.
void TForm1::Button1Click(QObject*) {
  // 1. The dialog; cancelled, nothing changes.
  if (!OpenDialog1->Execute()) return;
  const std::string fileName = OpenDialog1->FileName();
  // 2. The file into the pane.
  Document().LoadDocument(fileName);
  // 3. Its backup.
  Document().WriteBackup(fileName);
  // 4. The loaded state of the title.
  SetCaption(kTitle + std::string(" - ") + fileName);
  // 5. The next save proposes the loaded file.
  SaveDialog1->SetFileName(fileName);
}

void TForm1::Button2Click(QObject*) { Slim(SlimmingStrength::Harsh); }

void TForm1::Button3Click(QObject*) { Slim(SlimmingStrength::Normal); }

// 過酷 and 普通: slim the whole text and report how much it shrank.
void TForm1::Slim(SlimmingStrength strength) {
  // 1. Both strength buttons off; 8 below, or a failure, turns them on again.
  Button3->SetEnabled(false);
  Button2->SetEnabled(false);
  struct StrengthButtons {
    TForm1* form;
    ~StrengthButtons() {
      form->Button3->SetEnabled(true);
      form->Button2->SetEnabled(true);
    }
  } enableAgain{this};
  // 2. The slimming state of the title; a failure before 6 restores the title.
  const std::string titleBefore = Caption();
  SetCaption(kTitle + std::string(" - 処理中"));
  SlimmingResult lengths{};
  try {
    // 3. to 5. Measure, slim, put the result in place, measure again.
    DocumentText document = Document();
    lengths = SlimDocument(document, strength, DocumentLeadBytes());
  } catch (...) {
    SetCaption(titleBefore);
    throw;
  }
  // 6. The slimmed state of the title.
  SetCaption(kTitle);
  // 7. The report; the command waits until it is closed.
  platform::ShowInformation(SavingsReport(lengths.before, lengths.after));
  // 8. The strength buttons on again (enableAgain).
}

// 保存: save the text under a name chosen in the save dialog.
void TForm1::Button4Click(QObject*) {
  // 1. The dialog; cancelled, nothing changes.
  if (!SaveDialog1->Execute()) return;
  const std::string fileName = SaveDialog1->FileName();
  // 2. The question, asked when a file of that name exists; No writes nothing.
  if (FileExists(fileName) &&
      !platform::AskYesNo(this, "同名のファイルが存在します、上書きしますか？", "ファイルの保存")) {
    return;
  }
  // 3. The text into the file.
  Document().SaveDocument(fileName);
}

// A file dropped onto the window (the pane included) is loaded like Open's.
void TForm1::WMDropFiles(const QList<QUrl>& files) {
  // 1. and 2. The first dropped file, with its whole path; a drop without
  // a local file does nothing.
  const auto first =
      std::find_if(files.begin(), files.end(), [](const QUrl& url) { return url.isLocalFile(); });
  if (first == files.end()) return;
  const std::string fileName = QFile::encodeName(first->toLocalFile()).toStdString();
  // 3. The file into the pane.
  Document().LoadDocument(fileName);
  // 5. and 6. Both dialogs propose it.
  OpenDialog1->SetFileName(fileName);
  SaveDialog1->SetFileName(fileName);
  // 7. Its backup.
  Document().WriteBackup(fileName);
  // 8. The loaded state of the title.
  SetCaption(kTitle + std::string(" - ") + fileName);
}

bool TForm1::FileExists(const std::string& fileName) {
  struct stat info {};
  return ::lstat(fileName.c_str(), &info) == 0;
}

}  // namespace slimora
