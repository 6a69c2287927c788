#include "ui/Unit1.h"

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

void TForm1::Button1Click(QObject*) {}

void TForm1::Button2Click(QObject*) {}

void TForm1::Button3Click(QObject*) {}

void TForm1::Button4Click(QObject*) {}

void TForm1::WMDropFiles(const QList<QUrl>&) {}

}  // namespace slimora
