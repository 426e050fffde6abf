#include <sys/prctl.h>

#include "my_application.h"

int main(int argc, char** argv) {
  // The session token and the installation password pass through this process: a crash must
  // not leave them in a core file, and no other process of the user may read its memory.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
