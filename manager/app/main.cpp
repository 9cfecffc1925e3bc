// DVManager: looks after the one DVService installed beside it.
#include <QApplication>

#include "manager/app/lsan_suppressions.h"
#include "manager/manager_form.h"
#include "manager/manager_windows.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TManagerWindows windows;
  windows.ManagerForm->show();
  return app.exec();
}
