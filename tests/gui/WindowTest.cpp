// The main window as its stored layout makes it, and how the program shows
// messages and failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "core/Failures.h"
#include "pane/PaneCodec.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "tests/gui/MainWindow.h"
#include "tests/gui/Modal.h"
#include "ui/Unit1.h"

namespace slimora {
namespace {

using platform::Application;

// A fresh window for each test, so handlers a test replaces and text it types do not reach the
// next one. Tests that send events or look at the focus call form_.ShowActive() first; those that
// only read the layout leave the window unshown.
class WindowTest : public ::testing::Test {
 protected:
  testing::MainWindow form_;
};

TEST_F(WindowTest, StoredLayoutAtTextHeight12) {
  // The family is looked up rather than named outright, because the name the font is listed under
  // depends on the locale. The asserts on the family and on the text height come first: the
  // numbers below hold only for a text height of 12.
  const QString standIn = platform::InstalledFamily(QStringLiteral("Ume P Gothic"));
  ASSERT_FALSE(standIn.isEmpty()) << "fonts-horai-umefont is not installed";
  EXPECT_EQ(form_->font().family(), standIn);
  ASSERT_EQ(platform::TextHeight(form_->font()), 12);
  EXPECT_EQ(form_->font().pixelSize(), 12);
  EXPECT_EQ(form_->size(), QSize(289, 278));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize()) << "fixed size";
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);

  // caption is null for the pane, which is no button. The loop casts to QPushButton only where a
  // caption is given, so a row for any other kind of control must leave it null.
  struct Row {
    QWidget* control;
    QRect geometry;
    const char* caption;
  };
  const Row rows[] = {
      {form_->Memo1, {0, 0, 289, 185}, nullptr},    {form_->Button1, {236, 188, 49, 17}, "Open"},
      {form_->Button2, {72, 224, 105, 17}, "過酷"}, {form_->Button3, {180, 224, 109, 17}, "普通"},
      {form_->Button4, {236, 260, 53, 17}, "保存"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control->objectName().toStdString());
    EXPECT_EQ(row.control->geometry(), row.geometry);
    if (row.caption) {
      EXPECT_EQ(static_cast<QPushButton*>(row.control)->text(), QString::fromUtf8(row.caption));
    }
  }
  // Labels keep their place and take the size of their caption.
  const std::pair<platform::TLabel*, const char*> labels[] = {
      {form_->Label1, "①Slimoraさせるファイルを指定してください。"},
      {form_->Label2, "②Slimoraの方法を選択してください。"},
      {form_->Label3, "③Slimora後の状態を確認してから公開してください。"},
  };
  // The tops belong to labels by index; all three labels start at the left edge.
  const int tops[] = {192, 208, 244};
  for (int i = 0; i < 3; ++i) {
    platform::TLabel* label = labels[i].first;
    EXPECT_EQ(label->Caption(), labels[i].second);
    EXPECT_EQ(label->pos(), QPoint(0, tops[i]));
    EXPECT_EQ(label->size(), label->sizeHint());
  }
  // Each label ends before the control at its right, or the window's edge.
  for (const auto& [label, caption] : labels) {
    // The limit starts at the window's width, 289, and shrinks to the left edge of any button that
    // starts no further left than the label and shares a row of pixels with it. Button1 covers y
    // 188 to 204, so it bounds Label1 at y 192 and the limit becomes 236. A Label2 one 12-pixel
    // line high covers 208 to 219, between Button1 and the buttons at 224, and keeps 289.
    int limit = form_->width();
    for (QWidget* control :
         {static_cast<QWidget*>(form_->Button1), static_cast<QWidget*>(form_->Button2),
          static_cast<QWidget*>(form_->Button3), static_cast<QWidget*>(form_->Button4)}) {
      const QRect at = control->geometry();
      if (at.left() >= label->x() && at.top() <= label->geometry().bottom() &&
          at.bottom() >= label->y()) {
        limit = std::min(limit, at.left());
      }
    }
    // QRect::right() is the last column inside the rectangle, so one is added to get the first
    // free column, which may coincide with the limit.
    EXPECT_LE(label->geometry().right() + 1, limit) << caption;
  }
  // The buttons stand above the labels: they come later among the children.
  const QObjectList& children = form_->children();
  EXPECT_GT(children.indexOf(form_->Button1), children.indexOf(form_->Label1));
}

TEST_F(WindowTest, LayoutScalesWithTheTextHeight) {
  // ScaleLayout changes the size passed to it as well as the controls of the form. Here the factor
  // is 24/12, so each number of the stored layout doubles.
  QSize client(289, 278);
  platform::ScaleLayout(form_.get(), client, 24, 12);
  EXPECT_EQ(client, QSize(578, 556));
  EXPECT_EQ(form_->Memo1->geometry(), QRect(0, 0, 578, 370));
  EXPECT_EQ(form_->Button2->geometry(), QRect(144, 448, 210, 34));

  // At 15/12 values round; edges that met before still meet.
  TForm1 other;
  QSize odd(289, 278);
  platform::ScaleLayout(&other, odd, 15, 12);
  EXPECT_EQ(odd, QSize(361, 348));
  EXPECT_EQ(other.Button3->geometry().right() + 1, odd.width());
  EXPECT_EQ(other.Memo1->geometry().right() + 1, odd.width());
  EXPECT_EQ(other.Button2->geometry(), QRect(90, 280, 131, 21));
}

// Qt 6 keeps the logical resolution at 96 and scales whole windows on dense
// screens, so the font rule is checked on its own, at 192 pixels per inch.
TEST(FontHeightTest, FollowsTheResolution) {
  // The stored height is negative and the result positive, scaled by the ratio of the two
  // resolutions: 12 * 120 / 96 = 15 and 12 * 144 / 96 = 18.
  EXPECT_EQ(platform::FontPixelHeight(-12, 96, 96), 12);
  EXPECT_EQ(platform::FontPixelHeight(-12, 192, 96), 24);
  EXPECT_EQ(platform::FontPixelHeight(-12, 120, 96), 15);
  EXPECT_EQ(platform::FontPixelHeight(-12, 144, 96), 18);
  QFont big(platform::InstalledFamily(QStringLiteral("Ume P Gothic")));
  big.setPixelSize(24);
  TForm1 form;
  QSize client(289, 278);
  // The measured text height of the font goes in as the numerator, so the doubling holds only if a
  // 24-pixel font of this family measures exactly 24.
  platform::ScaleLayout(&form, client, platform::TextHeight(big), 12);
  EXPECT_EQ(client, QSize(578, 556)) << "a 24-pixel line of the stand-in doubles the layout";
}

// Families are found by any of their names: Qt lists "梅Pゴシック" alone in a
// Japanese locale, "Ume P Gothic" alone elsewhere.
TEST(FontTest, FamiliesAreFoundByTheirNameInAnyLanguage) {
  const QString listed = platform::InstalledFamily(QStringLiteral("Ume P Gothic"));
  ASSERT_FALSE(listed.isEmpty());
  EXPECT_TRUE(QFontDatabase::families().contains(listed));
  EXPECT_EQ(platform::InstalledFamily(QStringLiteral("梅Pゴシック")), listed);
  // "Ume P Gothic S4" is a family of its own whose name begins like the other. It must be found,
  // and as itself: matching by the start of a name would confuse the two.
  EXPECT_EQ(platform::InstalledFamily(QStringLiteral("Ume P Gothic S4")).isEmpty(), false);
  EXPECT_NE(platform::InstalledFamily(QStringLiteral("Ume P Gothic S4")), listed);
  // A name that is not installed gives an empty string, which is how callers tell that they need a
  // substitute.
  EXPECT_EQ(platform::InstalledFamily(QStringLiteral("No Such Gothic")), QString());
  EXPECT_EQ(platform::InstalledFamily(QStringLiteral("ＭＳ Ｐゴシック")), QString())
      << "the stored face is not installed here";
  EXPECT_EQ(platform::ChooseFamily(QStringLiteral("ＭＳ Ｐゴシック"), 12, 12, {}), listed);

  // The locale the test was started in is in effect: a locale that is not
  // generated would leave the C one in place.
  const QByteArray lang = qgetenv("LC_ALL");
  if (!lang.isEmpty()) {
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), lang.toStdString())
        << "generate the locale: scripts/install-deps";
  }
}

// Without the stand-in, the face with text height 12 wins over one whose
// captions fit, and a face that fits wins among those of the same height.
TEST(FontTest, TheFallbackChoosesByHeightThenByWidth) {
  const std::vector<platform::StoredCaption> captions = {
      {QStringLiteral("①Slimoraさせるファイルを指定してください。"), 233},
      {QStringLiteral("②Slimoraの方法を選択してください。"), 197},
      {QStringLiteral("③Slimora後の状態を確認してから公開してください。"), 275},
  };
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and this
  // lambda returns the family. A missing font is reported by name and the rows still run, with an
  // empty family in its place.
  auto family = [](const char* name) {
    QString installed = platform::InstalledFamily(QString::fromUtf8(name));
    EXPECT_FALSE(installed.isEmpty()) << name << " is not installed";
    return installed;
  };
  const QString vl = family("VL PGothic"), ipa = family("IPAPGothic"),
                noto = family("Noto Sans CJK JP"), ume = family("Ume P Gothic"),
                umeMincho = family("Ume P Mincho");
  struct Row {
    QStringList candidates;
    QString chosen;
    const char* why;
  };
  // In each row with candidates the winner stands last, so taking the first of the list would
  // fail. Height is compared by distance: 13 is 1 away from 12 and 17 is 5 away, so IPAPGothic
  // beats Noto there.
  const Row rows[] = {
      {{noto, ipa, vl}, vl, "height 12 first, though its captions overrun"},
      {{noto, ipa}, ipa, "13 is closer to 12 than 17"},
      {{vl, ume}, ume, "both of height 12: the one whose captions fit"},
      {{umeMincho, ume}, ume, "a gothic before a mincho of the same metrics"},
      {{}, QString(), "nothing to choose from"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::ClosestFamily(row.candidates, 12, 12, captions), row.chosen) << row.why;
  }
}

TEST_F(WindowTest, DialogsHoldTheirStoredFileTypes) {
  struct Row {
    platform::TCommonDialog* dialog;
    std::vector<std::pair<const char*, QStringList>> types;
  };
  // The patterns are listed apart from the descriptions because a description only mentions them
  // for the reader: the order of its extensions and even their presence are free, as "BackUPFile"
  // shows.
  const Row rows[] = {
      {form_->OpenDialog1,
       {{"HTMLファイル（*.html,*.htm）", {"*.html", "*.htm"}},
        {"Textファイル（*.txt）", {"*.txt"}},
        {"ALL（*.*）", {"*.*"}},
        {"BackUPFile", {"*.BackUP"}}}},
      {form_->SaveDialog1,
       {{"HTML（*.htm,*.html）", {"*.htm", "*.html"}}, {"テキスト（*.txt）", {"*.txt"}}}},
  };
  for (const Row& row : rows) {
    const auto types = platform::ParseFilter(row.dialog->FilterText());
    // Fatal, because the loop below indexes both lists with the same number.
    ASSERT_EQ(types.size(), row.types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(types[i].description, QString::fromUtf8(row.types[i].first));
      EXPECT_EQ(types[i].patterns, row.types[i].second);
    }
    EXPECT_EQ(row.dialog->DefaultExtText(), QStringLiteral("html"));
    EXPECT_EQ(row.dialog->FilterIndex(), 1);
    EXPECT_EQ(row.dialog->FileName(), "");
    // The dialogs exist as soon as the form does, but must not appear with it.
    EXPECT_FALSE(row.dialog->isVisible());
  }
}

TEST_F(WindowTest, StartsWithTitleInitialTextAndCaret) {
  ASSERT_TRUE(form_.ShowActive());
  EXPECT_EQ(form_->Caption(), "Slimora");
  EXPECT_EQ(Application->Title(), "Slimora");
  // HeldText gives the pane's bytes with CR LF line ends, so the expected line is encoded to
  // Shift_JIS before it is compared.
  const std::string line = pane::PaneCodec::ShiftJis().Encode(
      QStringLiteral("Slimoraさせるファイルを読み込んでください。"));
  EXPECT_EQ(form_->Memo1->HeldText(), line + "\r\n");
  EXPECT_EQ(form_->Memo1->document()->lineCount(), 2) << "the line and an empty second line";
  EXPECT_EQ(QApplication::focusWidget(), form_->Memo1);
  EXPECT_EQ(form_->Memo1->textCursor().position(), 0);
  EXPECT_FALSE(form_->Memo1->textCursor().hasSelection());
  // The initial text must not count as an edit, or the first undo would empty the pane.
  EXPECT_FALSE(form_->Memo1->document()->isUndoAvailable());
  EXPECT_TRUE(form_->acceptDrops()) << "FormCreate registered the window for drops";
}

TEST_F(WindowTest, TabCyclesThePaneAndTheFourButtons) {
  ASSERT_TRUE(form_.ShowActive());
  // The focus starts in the pane, so the pane is the last stop of a full round.
  const std::vector<QWidget*> order = {form_->Button1, form_->Button2, form_->Button3,
                                       form_->Button4, form_->Memo1};
  for (QWidget* expected : order) {
    // The key goes to whatever has the focus, so each step starts where the last one ended. In the
    // pane, Tab must move the focus rather than insert a tab character.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }
  // Going back, the focus is already on the last entry, so the walk starts one before it: Button4,
  // 3, 2, 1. The extra Backtab after the loop checks the wrap from Button1 to the pane.
  for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), *it);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form_->Memo1);
}

TEST_F(WindowTest, EnterBreaksTheLineInThePaneAndClicksAFocusedButton) {
  ASSERT_TRUE(form_.ShowActive());
  int clicks = 0;
  // Replacing the handler keeps the button's own action from running, so a click does nothing but
  // count.
  form_->Button1->OnClick = [&](QObject*) { ++clicks; };
  QTest::keyClick(form_->Memo1, Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  // The caret starts at position 0, so the new line break is the first two bytes of the text. The
  // count of 0 above shows that no button took the key from the pane.
  EXPECT_EQ(form_->Memo1->HeldText().substr(0, 2), "\r\n");
  form_->Button1->setFocus();
  QTest::keyClick(form_->Button1, Qt::Key_Return);
  QTest::keyClick(form_->Button1, Qt::Key_Space);
  // Enter animates its click: it comes once the button is drawn up again.
  static_cast<void>(QTest::qWaitFor([&] { return clicks == 2; }));
  EXPECT_EQ(clicks, 2);
}

// The rule looks at the last character alone: above 0x2E a full stop is added, otherwise the text
// stays. ":" is 0x3A and gets one; "!" (0x21), ")" (0x29), "," (0x2C) and "-" (0x2D) do not. A
// double-byte character counts as above, so even the Japanese full stop gets a "." after it. An
// empty message stays empty.
TEST(FullStopTest, AppendedAfterCharactersAbovePeriod) {
  const std::pair<const char*, const char*> rows[] = {
      {"ファイル a は開けません", "ファイル a は開けません."},  // double-byte character
      {"成功しました。", "成功しました。."},
      {"abc", "abc."},
      {"1", "1."},
      {"a:", "a:."},
      {"a>", "a>."},
      {"a/", "a/."},  // 0x2F, the first byte above "."
      {"done.", "done."},
      {"stop!", "stop!"},
      {"(a)", "(a)"},
      {"a-", "a-"},
      {"a,", "a,"},
      {"a ", "a "},
      {"", ""},
  };
  for (const auto& [message, shown] : rows)
    EXPECT_EQ(platform::WithFullStop(message), shown) << message;
}

TEST_F(WindowTest, FailureEscapingAHandlerIsReportedAndTheWindowGoesOn) {
  ASSERT_TRUE(form_.ShowActive());
  // The exception carries only the path; the sentence around it and the final full stop are
  // expected in the box's text below.
  form_->Button2->OnClick = [](QObject*) { throw EFOpenError("/web/page.html"); };
  int clicks = 0;
  form_->Button3->OnClick = [&](QObject*) { ++clicks; };
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  // Armed before the click, because the click does not return until the box is closed. The
  // callback reads the box and then closes it with Return; fired tells afterwards whether a box
  // came at all.
  auto fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  EXPECT_TRUE(*fired);
  EXPECT_EQ(text, QStringLiteral("ファイル /web/page.html は開けません."));
  EXPECT_EQ(title, QStringLiteral("Slimora"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
  // A click on another button shows that events still reach their handlers after the failure.
  QTest::mouseClick(form_->Button3, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(testing::VisibleTopLevels(), 1);
}

TEST_F(WindowTest, InformationClosesByOkEnterEscapeAndCloseBox) {
  ASSERT_TRUE(form_.ShowActive());
  // Each way of closing must end the call that shows the box; one that did not would leave
  // ShowInformation waiting.
  const std::vector<std::function<void(QMessageBox*)>> closers = {
      [](QMessageBox* box) { QTest::mouseClick(box->buttons().front(), Qt::LeftButton); },
      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
      [](QMessageBox* box) { box->close(); },
  };
  for (const auto& close : closers) {
    QString title, button;
    // Starts as an icon the box must not have, so the NoIcon expected below can only come from the
    // box itself.
    QMessageBox::Icon icon = QMessageBox::Critical;
    auto fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      icon = box->icon();
      button = box->buttons().front()->text();
      EXPECT_EQ(box->buttons().size(), 1);
      // The box is closed last, after everything has been read from it.
      close(box);
    });
    platform::ShowInformation("18Byteの減量に成功しました。");
    EXPECT_TRUE(*fired);
    EXPECT_EQ(title, QStringLiteral("Slimora"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(button, QStringLiteral("OK"));
  }
  EXPECT_EQ(testing::VisibleTopLevels(), 1);
}

// The style of a desktop whose theme puts icons on the buttons of dialogs,
// as GTK's and KDE's themes do, for as long as it lives.
class IconButtonsStyle : public QProxyStyle {
 public:
  // The proxy takes ownership of the style created here. It is a new object made by name, because
  // the application deletes its current style when another is set.
  explicit IconButtonsStyle(const QString& base) : QProxyStyle(QStyleFactory::create(base)) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // This one hint is forced; every other goes to the base style, so the boxes otherwise look as
    // they would without the proxy.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// Sets the style for one scope and puts the former one back, also when an ASSERT leaves the test
// early. Only the name is kept, read before setStyle replaces the old object, and the destructor
// builds a new style from it.
class DesktopStyle {
 public:
  DesktopStyle() : before_(QApplication::style()->name()) {
    QApplication::setStyle(new IconButtonsStyle(before_));
  }
  ~DesktopStyle() { QApplication::setStyle(QStyleFactory::create(before_)); }

 private:
  QString before_;
};

// What a box looked like while it was shown.
struct BoxLook {
  bool buttonIcons = false;
  // Signed distance in pixels from the middle of the box to the middle of its first button;
  // negative means left of the middle.
  int buttonCentreOffset = 0;
  Qt::WindowFlags flags;
  QSize size, textSize;
  bool fixedSize = false;
};

BoxLook Look(QMessageBox* box) {
  BoxLook look;
  for (QAbstractButton* button : box->buttons()) look.buttonIcons |= !button->icon().isNull();
  const QAbstractButton* first = box->buttons().front();
  // The button's coordinates are relative to itself, so its centre is mapped into the box before
  // the two are compared.
  look.buttonCentreOffset =
      first->mapTo(box, first->rect().center()).x() - box->rect().center().x();
  look.flags = box->windowFlags();
  look.size = box->size();
  // The text is reached through the object name Qt gives the label inside a QMessageBox. Its size
  // hint is the room the text needs, whatever size the label was given.
  look.textSize = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->sizeHint();
  look.fixedSize = box->minimumSize() == box->maximumSize();
  return look;
}

TEST_F(WindowTest, BoxesCarryNoButtonIconsAndTheInformationIsCentredOnItsText) {
  ASSERT_TRUE(form_.ShowActive());
  // Set before any box is created, so each is built while the style asks for icons; under a style
  // without them the icon check would prove nothing.
  DesktopStyle desktop;
  BoxLook information, failure, question;
  auto fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    information = Look(box);
    box->accept();
  });
  platform::ShowInformation("18Byteの減量に成功しました。");
  ASSERT_TRUE(*fired);
  // Each box gets its own callback and flag. The assert after each call makes sure its BoxLook was
  // filled, as an untouched one would pass the icon check.
  fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    failure = Look(box);
    box->accept();
  });
  platform::ReportFailure(EFOpenError("/web/page.html"));
  ASSERT_TRUE(*fired);
  fired = testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
    question = Look(box);
    box->done(QMessageBox::No);
  });
  platform::AskYesNo(form_.get(), "同名のファイルが存在します、上書きしますか？", "ファイルの保存");
  ASSERT_TRUE(*fired);

  for (const BoxLook* look : {&information, &failure, &question}) {
    EXPECT_FALSE(look->buttonIcons) << "icons on the buttons";
    // Only a close box in the title bar.
    EXPECT_TRUE(look->flags & Qt::WindowCloseButtonHint);
    // With this hint Qt leaves out the default title bar buttons, so only those asked for by name
    // appear.
    EXPECT_TRUE(look->flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(look->flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(look->fixedSize);
  }
  // One OK in the middle, in a box just large enough for its text.
  EXPECT_LE(std::abs(information.buttonCentreOffset), 1);
  EXPECT_GE(information.size.width(), information.textSize.width());
  EXPECT_LE(information.size.width(), information.textSize.width() + 60);
  EXPECT_LE(information.size.height(), information.textSize.height() + 80);
}

TEST_F(WindowTest, FilesDroppedOnThePaneReachTheWindow) {
  ASSERT_TRUE(form_.ShowActive());
  QList<QUrl> received;
  // The form's own handler is replaced, so the file, which need not exist, is not loaded and the
  // pane's text can be compared before and after.
  form_->OnDropFiles = [&](const QList<QUrl>& urls) { received = urls; };
  const std::string before = form_->Memo1->HeldText();
  // The events below only point to this object, so it must outlive both.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/web/page.html"))});
  // Qt delivers drags over a scroll area to its viewport, so the events are sent there rather than
  // to the pane itself.
  QWidget* target = form_->Memo1->viewport();
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received.front().toLocalFile(), QStringLiteral("/web/page.html"));
  EXPECT_EQ(form_->Memo1->HeldText(), before) << "not pasted as text";
}

}  // namespace
}  // namespace slimora
