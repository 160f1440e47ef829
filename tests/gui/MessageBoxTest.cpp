#include "gui/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>
#include <optional>

#include "GuiTestSupport.h"
#include "gui/LocalText.h"
#include "gui/QtTranslation.h"

namespace corvanel::gui {
namespace {

using testing::Local;
using testing::MessageBoxAnswerer;
using testing::U;

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheFlagsLookAndAnswer_data();
  void showsTheFlagsLookAndAnswer();
  void standardButtonsFollowTheLocale_data();
  void standardButtonsFollowTheLocale();
};

void MessageBoxTest::showsTheFlagsLookAndAnswer_data() {
  QTest::addColumn<int>("flags");
  QTest::addColumn<bool>("titled");
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("defaultButton");
  QTest::addColumn<QString>("shownTitle");
  QTest::addColumn<int>("result");

  const int ok = QMessageBox::Ok;
  const int yes = QMessageBox::Yes;
  const int no = QMessageBox::No;
  const int escape = QMessageBox::Escape;
  const int yesNo = QMessageBox::Yes | QMessageBox::No;
  QTest::newRow("stop, empty title") << 16 << true << "" << ok << int(QMessageBox::Critical) << ok
                                     << ok << "" << int(MessageBoxResult::kOk);
  QTest::newRow("exclamation, no title") << 48 << false << "" << ok << int(QMessageBox::Warning)
                                         << ok << ok << U("信息：") << int(MessageBoxResult::kOk);
  QTest::newRow("yes/no answered yes")
      << 68 << false << "" << yes << int(QMessageBox::Information) << yesNo << yes << U("信息：")
      << int(MessageBoxResult::kYes);
  QTest::newRow("yes/no answered no")
      << 68 << true << U("更新") << no << int(QMessageBox::Information) << yesNo << yes << U("更新")
      << int(MessageBoxResult::kNo);
  // A box closed without a button (Escape, the close box) counts as No.
  QTest::newRow("yes/no closed") << 68 << false << "" << escape << int(QMessageBox::Information)
                                 << yesNo << yes << U("信息：") << int(MessageBoxResult::kNo);
}

void MessageBoxTest::showsTheFlagsLookAndAnswer() {
  QFETCH(int, flags);
  QFETCH(bool, titled);
  QFETCH(QString, title);
  QFETCH(int, press);
  QFETCH(int, icon);
  QFETCH(int, buttons);
  QFETCH(int, defaultButton);
  QFETCH(QString, shownTitle);
  QFETCH(int, result);

  const MessageBoxLook look = LookOf(static_cast<MessageBoxFlags>(flags));
  QCOMPARE(int(look.icon), icon);
  QCOMPARE(int(look.buttons), buttons);
  QCOMPARE(int(look.defaultButton), defaultButton);

  const text::Text message = Local("第一行\r\n第二行");
  const std::optional<text::Text> givenTitle =
      titled ? std::optional<text::Text>(ToLocal(title)) : std::nullopt;
  MessageBoxAnswerer answerer(static_cast<QMessageBox::StandardButton>(press));
  const MessageBoxResult answer =
      ShowMessageBox({message, static_cast<MessageBoxFlags>(flags), givenTitle});

  QCOMPARE(answerer.Seen().size(), std::size_t{1});
  const testing::SeenMessageBox& seen = answerer.Seen().front();
  QCOMPARE(seen.text, U("第一行\r\n第二行"));
  QCOMPARE(seen.title, shownTitle);
  QCOMPARE(int(seen.icon), icon);
  QCOMPARE(int(seen.buttons), buttons);
  QCOMPARE(int(seen.defaultButton), defaultButton);
  QVERIFY(!seen.hasOwner);
  QCOMPARE(seen.modality, Qt::ApplicationModal);
  QCOMPARE(int(answer), result);
  // A title bar with a close box only; an empty title is blank there, where
  // a desktop would put the program's name instead.
  QVERIFY(seen.flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!seen.flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!seen.flags.testFlag(Qt::WindowMaximizeButtonHint));
  QCOMPARE(seen.platformTitle.trimmed(), shownTitle);
  QVERIFY(!seen.platformTitle.isEmpty());
}

void MessageBoxTest::standardButtonsFollowTheLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("translated");
  QTest::addColumn<QString>("yes");
  QTest::addColumn<QString>("no");
  QTest::addColumn<QString>("ok");

  QTest::newRow("zh_CN") << "zh_CN" << true << U("是") << U("否") << U("确定");
  // English is Qt's own language: nothing to load, the texts stay.
  QTest::newRow("en_US") << "en_US" << false << "Yes"
                         << "No"
                         << "OK";
}

void MessageBoxTest::standardButtonsFollowTheLocale() {
  QFETCH(QString, locale);
  QFETCH(bool, translated);
  QFETCH(QString, yes);
  QFETCH(QString, no);
  QFETCH(QString, ok);

  QTranslator translator;
  QCOMPARE(InstallQtTranslation(translator, QLocale(locale)), translated);
  QMessageBox box(QMessageBox::Information, "", "",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
  // The caption without its keyboard mnemonic ("是(&Y)", "&Yes").
  const auto caption = [&box](QMessageBox::StandardButton which) {
    QString text = box.button(which)->text();
    text.remove(QRegularExpression(R"(\(&.\)|&)"));
    return text;
  };
  QCOMPARE(caption(QMessageBox::Yes), yes);
  QCOMPARE(caption(QMessageBox::No), no);
  QCOMPARE(caption(QMessageBox::Ok), ok);
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace corvanel::gui

CORVANEL_GUI_TEST_MAIN(corvanel::gui::MessageBoxTest)
#include "MessageBoxTest.moc"
