// DVManager: looks after the one DVService installed beside it.
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#include "manager/app/lsan_suppressions.h"
#include "manager/manager_form.h"
#include "manager/manager_windows.h"

int main(int argc, char** argv) {
  // Without root the manager still shows the machine's service: it reads
  // the machine's store (what of it can be read), not a store of the user's
  // own that no service of this machine uses.
  if (::geteuid() != 0) ::setenv("DV_REGISTRY_ROOT", "/var/lib/dorvik7/registry", /*overwrite=*/0);
  QApplication app(argc, argv);
  TManagerWindows windows;
  windows.ManagerForm->show();
  return app.exec();
}
