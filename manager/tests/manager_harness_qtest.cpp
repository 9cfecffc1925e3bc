// The harness itself: a dialog that no step moves on fails the test with its
// title instead of hanging the suite, and a file dialog is filled whatever
// has the focus when its step runs.
#include <gtest/gtest-spi.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/manager_harness.h"

TEST_F(ManagerTest, ADialogNothingAnswersFailsTheTestInsteadOfHanging) {
  DialogDeadline = 1;
  for (bool withStep : {false, true}) {
    SCOPED_TRACE(withStep ? "a step that never finds its state" : "no step");
    if (withStep) Then([](QWidget*) { return false; });
    QDialog dialog;
    dialog.setWindowTitle("Left open");
    EXPECT_NONFATAL_FAILURE(dialog.exec(), "the dialog \"Left open\" (QDialog) stayed open 1 s");
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(ManagerTest, AFileDialogIsFilledWhileItsNameBoxHasTheFocus) {
  TManagerForm& f = Open();
  const std::string out = tmp_ + "/focused.json";
  bool focused = false;
  Then([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    if (!dlg) return false;
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    dlg->activateWindow();
    name->setFocus();
    // The state the step waits for: the box has the focus.
    focused = name->hasFocus();
    return focused;
  });
  ThenFileDialog(QString::fromStdString(out));
  QTest::mouseClick(Child<QPushButton>(&f, "ExportBtn"), Qt::LeftButton);
  EXPECT_TRUE(focused);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "Manager settings exported to " + out);
}
