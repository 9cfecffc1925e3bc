// The manager tests' main: one QApplication for every test of the binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "manager/app/lsan_suppressions.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORMTHEME", "", 1);  // Qt's own dialogs, which the tests drive
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
